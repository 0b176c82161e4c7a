// `ORVAEACopy` over 10,000 files without attribute data (types given,
// notices off), as the base library's copy calls it for every file it
// copies, against a bare lstat of the source and open and close of the
// destination of the same files, in the same run. Aim: at most 4x.
//
// Runs chrooted into a throwaway overlay of "/" in a private mount namespace
// (root needed; without it the benchmark says so and does nothing); the
// files are on the fresh "/tmp" tmpfs.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <benchmark/benchmark.h>

#include "bench_isolate.h"
#include "bench_ratio.h"

#include "orva/ea.h"

namespace {

constexpr int kFiles = 10000;
constexpr int kNative = 2;

std::string SrcOf(int i)
{
    return "/tmp/s/file-" + std::to_string(i) + ".txt";
}

std::string DstOf(int i)
{
    return "/tmp/t/file-" + std::to_string(i) + ".txt";
}

bool Lay()
{
    if (mkdir("/tmp/s", 0755) != 0 || mkdir("/tmp/t", 0755) != 0) {
        return false;
    }
    for (int i = 0; i < kFiles; i++) {
        for (const std::string &path : {SrcOf(i), DstOf(i)}) {
            const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (fd < 0 || write(fd, "data\n", 5) != 5 || close(fd) != 0) {
                return false;
            }
        }
    }
    return true;
}

void BM_EACopy(benchmark::State &state)
{
    int i = 0;
    for (auto _ : state) {
        if (ORVAEACopy(SrcOf(i).c_str(), DstOf(i).c_str(), 0, 1, kNative, kNative, 0, 0) != 0) {
            state.SkipWithError("ORVAEACopy failed");
        }
        i = (i + 1) % kFiles;
    }
    struct stat st;
    if (lstat("/tmp/t/@eaDir", &st) == 0) {
        state.SkipWithError("an \"@eaDir\" was made for files without attribute data");
    }
}
BENCHMARK(BM_EACopy)->Iterations(kFiles)->Repetitions(3)->UseRealTime()->ReportAggregatesOnly(true);

void BM_BareLstatOpen(benchmark::State &state)
{
    int i = 0;
    for (auto _ : state) {
        struct stat st;
        const int fd = lstat(SrcOf(i).c_str(), &st) == 0 ? open(DstOf(i).c_str(), O_RDONLY | O_CLOEXEC) : -1;
        if (fd < 0 || close(fd) != 0) {
            state.SkipWithError("bare lstat, open, close failed");
        }
        i = (i + 1) % kFiles;
    }
}
BENCHMARK(BM_BareLstatOpen)->Iterations(kFiles)->Repetitions(3)->UseRealTime()->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char **argv)
{
    if (!orvabench::Isolate("eacopy", "64m", "256m")) {
        perror("ea_copy_bench: needs root for a private mount namespace; skipped");
        return 0;
    }
    if (!Lay()) {
        fprintf(stderr, "ea_copy_bench: fixture failed (errno %d)\n", errno);
        return 1;
    }
    return orvabench::RunWithRatios(argc, argv, {{"BM_EACopy", "BM_BareLstatOpen", 4.0}});
}
