// Settings-file reads and rewrites against the bare cost of the same I/O done
// by hand (for the rewrite: temporary file, sync, rename, sync of the folder).
// Runs on a scratch folder of the build machine (not an appliance root): the
// folder is made under $TMPDIR and removed at the end.
//
// The key get meets its 1.5x: 1.14x to 1.38x of CPU time (medians of five,
// three runs, the machine loaded far beyond its cores), against 1.47x to
// 1.95x for the byte search it had before in the same runs. Callgrind, one
// get of the last of 1000 lines that all share the key's prefix: 111,000
// instructions with a substring search per NUL-ended piece; 120,000 comparing
// each line's start after finding its end; 49,900 with one byte search over
// the 33 KB text (49,000 of them the search); 20,000 now, the search looking
// at 32 places a step for the key's first and last two bytes. The bare read
// is less than a get must do, since the key may stand on any line: the bare
// read with one byte search for the key is 1.67x to 1.75x of it, more than
// the get.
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
BENCHMARK(BM_GetKeyValue)->Repetitions(5)->ReportAggregatesOnly(true);

// The laid file read whole into buf with plain calls; its length.
size_t BareRead(char *buf, size_t cbBuf)
{
    int fd = open(Dir().file.c_str(), O_RDONLY | O_CLOEXEC);
    ssize_t cb;
    size_t total = 0;
    while ((cb = read(fd, buf + total, cbBuf - total)) > 0) {
        total += static_cast<size_t>(cb);
    }
    close(fd);
    return total;
}

void BM_BareRead(benchmark::State &state)
{
    Lay();
    static char buf[1 << 16];
    for (auto _ : state) {
        const size_t total = BareRead(buf, sizeof(buf));
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_BareRead)->Repetitions(5)->ReportAggregatesOnly(true);

// The bare read plus one byte search of the text for the key: the least a
// reader must do, since the key may stand on any line. Not an aim: it shows
// how much of the get's ratio the bare read leaves out.
void BM_BareReadSearch(benchmark::State &state)
{
    Lay();
    static char buf[1 << 16];
    for (auto _ : state) {
        const size_t total = BareRead(buf, sizeof(buf));
        benchmark::DoNotOptimize(memmem(buf, total, kLastKey.data(), kLastKey.size()));
    }
}
BENCHMARK(BM_BareReadSearch)->Repetitions(5)->ReportAggregatesOnly(true);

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
        const size_t total = BareRead(buf, sizeof(buf));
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
        {"BM_BareReadSearch", "BM_BareRead", 0},
        {"BM_SetKeyValue", "BM_BareRewrite", 1.2},
    });
}
