// Writing and verifying a 16 MiB flash partition, with the stand-in flash a
// regular file on tmpfs, against the bare cost of the same bytes: one dd
// copy and one cmp. Runs on a scratch folder of the build machine (not an
// appliance root), made under /dev/shm (or $TMPDIR) and removed at the end.
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <benchmark/benchmark.h>

#include "novator/updt.h"

namespace {

constexpr int64_t kPartition = 16 << 20;

struct Scratch {
    std::string dir;
    std::string image;
    std::string partition;
    Scratch()
    {
        struct stat st;
        const char *szTmp = getenv("TMPDIR");
        std::string base = stat("/dev/shm", &st) == 0 ? "/dev/shm" : (szTmp != nullptr ? szTmp : "/tmp");
        std::string tmpl = base + "/orva-flash-bench.XXXXXX";
        if (mkdtemp(tmpl.data()) == nullptr) {
            perror("mkdtemp");
            exit(1);
        }
        dir = tmpl;
        image = dir + "/zImage";
        partition = dir + "/mtd1";
        std::string bytes(static_cast<size_t>(kPartition), '\0');
        uint32_t x = 2463534242u;
        for (char &c : bytes) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            c = static_cast<char>(x);
        }
        if (!Write(image, bytes) || !Write(partition, std::string(static_cast<size_t>(kPartition), '\xff'))) {
            perror("scratch files");
            exit(1);
        }
    }
    ~Scratch()
    {
        std::string cmd = "rm -rf '" + dir + "'";
        if (system(cmd.c_str()) != 0) {
            fprintf(stderr, "could not remove %s\n", dir.c_str());
        }
    }
    static bool Write(const std::string &path, const std::string &bytes)
    {
        FILE *fp = fopen(path.c_str(), "w");
        bool fOk = fp != nullptr && fwrite(bytes.data(), 1, bytes.size(), fp) == bytes.size();
        return fp != nullptr && fclose(fp) == 0 && fOk;
    }
};

Scratch &Dir()
{
    static Scratch s;
    return s;
}

void BM_WriteAndVerify(benchmark::State &state)
{
    const Scratch &s = Dir();
    for (auto _ : state) {
        if (UPDTCopyFile(s.image.c_str(), s.partition.c_str(), kPartition, 16384) != 0 ||
            UPDTVerifyFile(s.image.c_str(), s.partition.c_str(), kPartition, 8192) != 0) {
            state.SkipWithError("write and verify failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * kPartition);
}
BENCHMARK(BM_WriteAndVerify)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_BareDdAndCmp(benchmark::State &state)
{
    const Scratch &s = Dir();
    std::string cmd = "/bin/dd if='" + s.image + "' of='" + s.partition + "' bs=16384 conv=notrunc status=none && " +
                      "/usr/bin/cmp -s '" + s.image + "' '" + s.partition + "'";
    for (auto _ : state) {
        if (system(cmd.c_str()) != 0) {
            state.SkipWithError("dd and cmp failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * kPartition);
}
BENCHMARK(BM_BareDdAndCmp)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
