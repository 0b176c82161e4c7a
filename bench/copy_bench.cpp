// Folder and file copies against "/bin/cp -a" of the same source in the
// same run and file system (a fresh "/tmp" tmpfs inside a throwaway root):
// 10,000 files of 1 to 64 KiB in 100 folders, and one file of 1 GiB
// (ORVA_COPY_BENCH_MB sets another size), and a deep tree of 2,000 folders
// ten levels down (200 chains, a small file at each level). Median of five;
// aim at most 1.1x. The wide tree's move to another file system (a tmpfs
// of its own) is measured too.
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_isolate.h"
#include "bench_ratio.h"

#include "orva/copy.h"

namespace {

const char kTree[] = "/tmp/bench/tree";
const char kBig[] = "/tmp/bench/big";
const char kDeep[] = "/tmp/bench/deep";

bool Run(const std::vector<const char *> &argv)
{
    pid_t pid = fork();
    if (pid == 0) {
        execv(argv[0], const_cast<char *const *>(argv.data()));
        _exit(127);
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void Remove(const char *szPath)
{
    Run({"/bin/rm", "-rf", szPath, nullptr});
}

bool WriteBytes(const std::string &path, size_t cb, unsigned seed)
{
    std::string s(cb, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < cb; ++i) {
        x = x * 1103515245u + 12345u;
        s[i] = static_cast<char>(x >> 16);
    }
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    bool ok = fd >= 0 && write(fd, s.data(), cb) == static_cast<ssize_t>(cb);
    return close(fd) == 0 && ok;
}

bool Lay()
{
    mkdir("/tmp/bench", 0755);
    mkdir(kTree, 0755);
    for (int d = 0; d < 100; ++d) {
        std::string dir = std::string(kTree) + "/d" + std::to_string(d);
        if (mkdir(dir.c_str(), 0755) != 0) {
            return false;
        }
        for (int f = 0; f < 100; ++f) {
            size_t cb = 1024 + static_cast<size_t>((d * 100 + f) * 7919 % (63 * 1024));
            if (!WriteBytes(dir + "/f" + std::to_string(f), cb, static_cast<unsigned>(d * 100 + f))) {
                return false;
            }
        }
    }
    mkdir(kDeep, 0755);
    for (int c = 0; c < 200; ++c) {
        std::string dir = std::string(kDeep) + "/c" + std::to_string(c);
        for (int level = 0; level < 10; ++level) {
            if (level > 0) {
                dir += "/l" + std::to_string(level);
            }
            if (mkdir(dir.c_str(), 0755) != 0 || !WriteBytes(dir + "/f", 2048, static_cast<unsigned>(c * 10 + level))) {
                return false;
            }
        }
    }
    const char *szMb = getenv("ORVA_COPY_BENCH_MB");
    const size_t cMb = szMb != nullptr ? strtoul(szMb, nullptr, 10) : 1024;
    int fd = open(kBig, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::string chunk(1048576, 'x');
    for (size_t i = 0; i < cMb && fd >= 0; ++i) {
        chunk[i % chunk.size()] = static_cast<char>(i);
        if (write(fd, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size())) {
            close(fd);
            return false;
        }
    }
    return fd >= 0 && close(fd) == 0;
}

// The library's tree copy and "cp -a" of the same source: the wide tree
// and the deep one.
void BM_CopyDirectory(benchmark::State &state, const char *szTree)
{
    for (auto _ : state) {
        if (ORVACopyDirectory(szTree, "/tmp/bench/out", nullptr) != 0) {
            state.SkipWithError("ORVACopyDirectory failed");
        }
        state.PauseTiming();
        Remove("/tmp/bench/out");
        state.ResumeTiming();
    }
}
BENCHMARK_CAPTURE(BM_CopyDirectory, tree, kTree)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true)->UseRealTime();
BENCHMARK_CAPTURE(BM_CopyDirectory, deep, kDeep)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true)->UseRealTime();

void BM_CpDirectory(benchmark::State &state, const char *szTree)
{
    for (auto _ : state) {
        if (!Run({"/bin/cp", "-a", szTree, "/tmp/bench/out", nullptr})) {
            state.SkipWithError("cp failed");
        }
        state.PauseTiming();
        Remove("/tmp/bench/out");
        state.ResumeTiming();
    }
}
BENCHMARK_CAPTURE(BM_CpDirectory, tree, kTree)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true)->UseRealTime();
BENCHMARK_CAPTURE(BM_CpDirectory, deep, kDeep)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true)->UseRealTime();

// The wide tree moved to another file system: copied file by file, each
// source removed once its copy is whole. The source is laid anew (untimed)
// before each move.
const char kMoveSrc[] = "/tmp/bench/msrc";
const char kVol2[] = "/tmp/bench/vol2";

void BM_MoveDirectory(benchmark::State &state)
{
    ORVACOPYOPT opt;
    memset(&opt, 0, sizeof(opt));
    opt.fMove = 1;
    for (auto _ : state) {
        state.PauseTiming();
        if (!Run({"/bin/cp", "-a", kTree, kMoveSrc, nullptr})) {
            state.SkipWithError("cp failed");
        }
        state.ResumeTiming();
        if (ORVACopyDirectory(kMoveSrc, "/tmp/bench/vol2/out", &opt) != 0) {
            state.SkipWithError("ORVACopyDirectory failed");
        }
        state.PauseTiming();
        Remove("/tmp/bench/vol2/out");
        Remove(kMoveSrc);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MoveDirectory)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true)->UseRealTime();

void BM_CopyFile(benchmark::State &state)
{
    for (auto _ : state) {
        if (ORVACopyFile(kBig, "/tmp/bench/big.out", nullptr) != 0) {
            state.SkipWithError("ORVACopyFile failed");
        }
        state.PauseTiming();
        unlink("/tmp/bench/big.out");
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CopyFile)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true)->UseRealTime();

void BM_CpFile(benchmark::State &state)
{
    for (auto _ : state) {
        if (!Run({"/bin/cp", "-a", kBig, "/tmp/bench/big.out", nullptr})) {
            state.SkipWithError("cp failed");
        }
        state.PauseTiming();
        unlink("/tmp/bench/big.out");
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CpFile)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true)->UseRealTime();

}  // namespace

int main(int argc, char **argv)
{
    if (!orvabench::Isolate("copy", "64m", "3g")) {
        perror("copy_bench: needs root for a private mount namespace; skipped");
        return 0;
    }
    if (!Lay() || mkdir(kVol2, 0755) != 0 || mount("tmpfs", kVol2, "tmpfs", 0, "size=1g") != 0) {
        fprintf(stderr, "copy_bench: fixture failed\n");
        return 1;
    }
    return orvabench::RunWithRatios(argc, argv,
                                    {{"BM_CopyDirectory/tree", "BM_CpDirectory/tree", 1.1},
                                     {"BM_CopyDirectory/deep", "BM_CpDirectory/deep", 1.1},
                                     {"BM_CopyFile", "BM_CpFile", 1.1}});
}
