// Counting the files and bytes below a folder for a backup against a bare
// physical nftw walk summing lstat sizes, on the same tree of 100,000 files
// in 1,000 folders made once under $TMPDIR (removed at the end).
#include <fcntl.h>
#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <benchmark/benchmark.h>

#include "bench_ratio.h"

#include "orva/bkpwork.h"

namespace {

// Times a library count of files and bytes against a plain tree walk. Both benchmarks take the
// folder from TheTree(), which lays it on the first call, before any timed loop, and both must
// arrive at the full number of files or they report an error. The walk gathers its totals in two
// globals that its callback Sum updates.
constexpr int kFolders = 1000;
constexpr int kFilesPerFolder = 100;

struct Tree {
    std::string dir;
    Tree()
    {
        const char *szTmp = getenv("TMPDIR");
        std::string tmpl = std::string(szTmp != nullptr ? szTmp : "/tmp") + "/orva-bkp-count-bench.XXXXXX";
        if (mkdtemp(tmpl.data()) == nullptr) {
            perror("mkdtemp");
            exit(1);
        }
        dir = tmpl;
        // Ten folders of a hundred folders each, a hundred files in each of
        // the latter: two levels, as backup sources usually are.
        for (int f = 0; f < kFolders; f++) {
            std::string top = dir + "/t" + std::to_string(f / 100);
            // Only the first of each hundred folders creates its parent (f = 200 makes t2, f = 201
            // to 299 find it there), so the result is ignored; a parent that is really absent
            // makes the next mkdir fail.
            mkdir(top.c_str(), 0755);
            std::string sub = top + "/f" + std::to_string(f);
            if (mkdir(sub.c_str(), 0755) != 0) {
                perror("mkdir");
                exit(1);
            }
            for (int i = 0; i < kFilesPerFolder; i++) {
                std::string file = sub + "/file" + std::to_string(i);
                int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
                // Sizes run from 0 to 9 bytes, which gives 450 bytes per folder and 450,000 in the
                // whole tree.
                if (fd < 0 || write(fd, "0123456789", static_cast<size_t>(i % 10)) < 0 || close(fd) != 0) {
                    perror("file");
                    exit(1);
                }
            }
        }
    }
    ~Tree()
    {
        std::string cmd = "rm -rf '" + dir + "'";
        if (system(cmd.c_str()) != 0) {
            fprintf(stderr, "could not remove %s\n", dir.c_str());
        }
    }
};

Tree &TheTree()
{
    static Tree t;
    return t;
}

void BM_BkpGetFileNumberAndSize(benchmark::State &state)
{
    const std::string &dir = TheTree().dir;
    for (auto _ : state) {
        uint64_t cFiles = 0;
        uint64_t cbBytes = 0;
        if (ORVABkpGetFileNumberAndSize(dir.c_str(), &cFiles, &cbBytes, nullptr) != 0 ||
            cFiles != static_cast<uint64_t>(kFolders) * kFilesPerFolder) {
            // Recorder leaves out a run with an error, so the ratio then prints as not measured.
            // SkipWithError does not leave the loop by itself, hence the break.
            state.SkipWithError("count failed");
            break;
        }
        benchmark::DoNotOptimize(cbBytes);
    }
}
BENCHMARK(BM_BkpGetFileNumberAndSize)->Unit(benchmark::kMillisecond)->UseRealTime();

// Globals, because nftw has no argument for passing caller data to its callback. They are reset
// before each walk; otherwise the second would end at 200,000 files and fail the check.
uint64_t g_cFiles;
uint64_t g_cbBytes;

int Sum(const char *, const struct stat *pSt, int type, struct FTW *)
{
    // FTW_F also covers devices, pipes and sockets, so the mode is tested too. Returning anything
    // but 0 would stop the walk.
    if (type == FTW_F && S_ISREG(pSt->st_mode)) {
        g_cFiles++;
        g_cbBytes += static_cast<uint64_t>(pSt->st_size);
    }
    return 0;
}

void BM_BareNftw(benchmark::State &state)
{
    const std::string &dir = TheTree().dir;
    for (auto _ : state) {
        g_cFiles = 0;
        g_cbBytes = 0;
        if (nftw(dir.c_str(), Sum, 64, FTW_PHYS) != 0 || g_cFiles != static_cast<uint64_t>(kFolders) * kFilesPerFolder) {
            state.SkipWithError("nftw failed");
            break;
        }
        benchmark::DoNotOptimize(g_cbBytes);
    }
}
BENCHMARK(BM_BareNftw)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char **argv)
{
    return orvabench::RunWithRatios(argc, argv, {
        {"BM_BkpGetFileNumberAndSize", "BM_BareNftw", 1.3},
    });
}
