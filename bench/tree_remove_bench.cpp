// The tree removal behind remade fixed names (a few descriptors, down one
// folder at a time and back up through "..") against nftw(3) removing the
// same tree with a descriptor per level, on trees of every shape: a chain,
// one wide folder, a bushy tree. Time per entry must stay flat as the tree
// grows. Runs on a scratch folder under $TMPDIR (removed at the end).
//
// On tmpfs (8 cores): a chain of 200 and 800 folders 33k and 35k entries/s
// (nftw 36k and 23k), one folder of 5000 and 20000 files 130k and 157k/s
// (nftw 104k and 103k), bushy trees of 2,600 and 10,400 entries 167k and
// 154k/s (nftw 125k and 110k): flat per entry, never slower than nftw but
// on the shortest chain. With each name paid for by its folder's file
// system and the walk begun once the file clock has ticked (one touch on
// tmpfs), on a machine shared with other builds: chains 36k and 34k/s (nftw
// 26k and 15k), one folder 154k and 124k/s (nftw 87k and 90k), bushy trees
// 121k and 136k/s (nftw 95k and 87k). With each folder counted by a listing
// of its own when first met (no sizes asked), on a machine loaded with
// other builds: chains 8.9k and 8.8k/s (nftw 4.7k and 3.9k), one folder 114k
// and 96k/s (nftw 84k and 77k), bushy trees 87k and 78k/s (nftw 53k and 53k).
#include <fcntl.h>
#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <benchmark/benchmark.h>

#include "orva/ownfile.h"

namespace {

std::string Scratch()
{
    static std::string dir = [] {
        const char *szTmp = getenv("TMPDIR");
        std::string tmpl = std::string(szTmp != nullptr ? szTmp : "/tmp") + "/orva-tree-bench.XXXXXX";
        if (mkdtemp(tmpl.data()) == nullptr) {
            perror("mkdtemp");
            exit(1);
        }
        return tmpl;
    }();
    return dir;
}

// depth folders in a chain, each holding `files` files and `fan` folders of
// which only the first goes on (the others hold `files` files each).
void Lay(const std::string &top, int depth, int fan, int files)
{
    int fd = mkdir(top.c_str(), 0755) == 0 ? open(top.c_str(), O_RDONLY | O_DIRECTORY) : -1;
    for (int d = 0; fd >= 0 && d < depth; d++) {
        for (int f = 0; f < files; f++) {
            close(openat(fd, ("f" + std::to_string(f)).c_str(), O_WRONLY | O_CREAT, 0644));
        }
        for (int s = 1; s < fan; s++) {
            const std::string name = "s" + std::to_string(s);
            mkdirat(fd, name.c_str(), 0755);
            const int fdSub = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
            for (int f = 0; f < files; f++) {
                close(openat(fdSub, ("f" + std::to_string(f)).c_str(), O_WRONLY | O_CREAT, 0644));
            }
            close(fdSub);
        }
        const int fdNext = d + 1 < depth && mkdirat(fd, "dddd", 0755) == 0 ? openat(fd, "dddd", O_RDONLY | O_DIRECTORY)
                                                                           : -1;
        close(fd);
        fd = fdNext;
    }
}

int RemoveOne(const char *szPath, const struct stat *, int flag, struct FTW *)
{
    return flag == FTW_DP ? rmdir(szPath) : unlink(szPath);
}

template <bool fOurs> void BM_Remove(benchmark::State &state)
{
    const int depth = static_cast<int>(state.range(0));
    const int fan = static_cast<int>(state.range(1));
    const int files = static_cast<int>(state.range(2));
    const std::string top = Scratch() + "/tree";
    for (auto _ : state) {
        state.PauseTiming();
        Lay(top, depth, fan, files);
        state.ResumeTiming();
        const int ret = fOurs ? OLIBCFileRemoveTree(top.c_str())
                              : nftw(top.c_str(), RemoveOne, 64, FTW_DEPTH | FTW_PHYS);
        if (ret != 0 || access(top.c_str(), F_OK) == 0) {
            state.SkipWithError("not removed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(depth) * (1 + files + (fan - 1) * (1 + files)));
}

// Chains (path within PATH_MAX for nftw), one wide folder, bushy trees.
void Shapes(benchmark::internal::Benchmark *b)
{
    b->Args({200, 1, 0})->Args({800, 1, 0});
    b->Args({1, 1, 5000})->Args({1, 1, 20000});
    b->Args({4, 30, 20})->Args({16, 30, 20});
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK_TEMPLATE(BM_Remove, true)->Apply(Shapes);
BENCHMARK_TEMPLATE(BM_Remove, false)->Apply(Shapes);

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    rmdir(Scratch().c_str());
    return 0;
}
