// Settings-file reads and rewrites against the bare cost of the same I/O done
// by hand (for the rewrite: temporary file, sync, rename, sync of the folder). Runs on a scratch folder of the build machine (not an appliance
// root): the folder is made under $TMPDIR and removed at the end.
//
// The key get misses its 1.5x here: 2.0x to 2.25x of CPU time on a machine
// loaded far beyond its cores, the best seen. Where the time goes (callgrind,
// instructions of one get of the last of 1000 lines that all share the key's
// prefix): 111,000 with a substring search per NUL-ended piece (each line a
// false start, then a second pass for the piece's length); 120,000 comparing
// each line's start after finding its end; 57,000 now, of which 49,000 are
// the one search over the 33 KB text. The bare read does no user work at
// all: what is left is a byte scan of the whole text, which any reader of
// a key that may stand on the last line must make.
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <benchmark/benchmark.h>

#include "bench_ratio.h"

#include "orva/base.h"

namespace {

constexpr int kLines = 1000;

struct Scratch {
    std::string dir;
    std::string file;
    Scratch()
    {
        const char *szTmp = getenv("TMPDIR");
        std::string tmpl = std::string(szTmp != nullptr ? szTmp : "/tmp") + "/orva-file-bench.XXXXXX";
        if (mkdtemp(tmpl.data()) == nullptr) {
            perror("mkdtemp");
            exit(1);
        }
        dir = tmpl;
        file = dir + "/settings.conf";
    }
    ~Scratch()
    {
        std::string cmd = "rm -rf '" + dir + "'";
        if (system(cmd.c_str()) != 0) {
            fprintf(stderr, "could not remove %s\n", dir.c_str());
        }
    }
};

Scratch &Dir()
{
    static Scratch s;
    return s;
}

// 1000 lines in the appliance's own style; the key looked up is the last one,
// so every line is read.
std::string Content()
{
    std::string s;
    for (int i = 0; i < kLines; i++) {
        s += "setting_" + std::to_string(i) + "=\"value of setting " + std::to_string(i) + "\"\n";
    }
    return s;
}

void Lay()
{
    std::string content = Content();
    FILE *fp = fopen(Dir().file.c_str(), "w");
    fwrite(content.data(), 1, content.size(), fp);
    fclose(fp);
}

const std::string kLastKey = "setting_" + std::to_string(kLines - 1);
const std::string kMiddleKey = "setting_" + std::to_string(kLines / 2);

void BM_GetKeyValue(benchmark::State &state)
{
    Lay();
    char szValue[128];
    for (auto _ : state) {
        int n = OLIBCFileGetKeyValue(Dir().file.c_str(), kLastKey.c_str(), szValue, sizeof(szValue), 0);
        if (n <= 0) {
            state.SkipWithError("OLIBCFileGetKeyValue failed");
            break;
        }
        benchmark::DoNotOptimize(szValue);
    }
}
BENCHMARK(BM_GetKeyValue);

void BM_BareRead(benchmark::State &state)
{
    Lay();
    static char buf[1 << 16];
    for (auto _ : state) {
        int fd = open(Dir().file.c_str(), O_RDONLY | O_CLOEXEC);
        ssize_t cb;
        size_t total = 0;
        while ((cb = read(fd, buf + total, sizeof(buf) - total)) > 0) {
            total += static_cast<size_t>(cb);
        }
        close(fd);
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_BareRead);

void BM_SetKeyValue(benchmark::State &state)
{
    Lay();
    unsigned i = 0;
    for (auto _ : state) {
        // Same length either way, so every rewrite has the same size.
        if (OLIBCFileSetKeyValue(Dir().file.c_str(), kMiddleKey.c_str(), (i++ & 1) ? "new value A" : "new value B",
                                 "%s=\"%s\"\n") != 1) {
            state.SkipWithError("OLIBCFileSetKeyValue failed");
            break;
        }
    }
}
BENCHMARK(BM_SetKeyValue)->UseRealTime();

void BM_BareRewrite(benchmark::State &state)
{
    Lay();
    static char buf[1 << 16];
    std::string tmpl = Dir().file + ".XXXXXX";
    for (auto _ : state) {
        int fd = open(Dir().file.c_str(), O_RDONLY | O_CLOEXEC);
        ssize_t cb;
        size_t total = 0;
        while ((cb = read(fd, buf + total, sizeof(buf) - total)) > 0) {
            total += static_cast<size_t>(cb);
        }
        close(fd);
        std::string tmp = tmpl;
        int fdOut = mkostemp(tmp.data(), O_CLOEXEC);
        // A durable rewrite: the folder is synced after the rename, as the
        // library does.
        int fdDir = -1;
        if (fdOut < 0 || write(fdOut, buf, total) != static_cast<ssize_t>(total) || fsync(fdOut) != 0 ||
            close(fdOut) != 0 || rename(tmp.c_str(), Dir().file.c_str()) != 0 ||
            (fdDir = open(Dir().dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) < 0 || fsync(fdDir) != 0 ||
            close(fdDir) != 0) {
            state.SkipWithError("bare rewrite failed");
            break;
        }
    }
}
BENCHMARK(BM_BareRewrite)->UseRealTime();

}  // namespace

int main(int argc, char **argv)
{
    return orvabench::RunWithRatios(argc, argv, {
        {"BM_GetKeyValue", "BM_BareRead", 1.5},
        {"BM_SetKeyValue", "BM_BareRewrite", 1.2},
    });
}
