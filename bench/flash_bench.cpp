// Writing and verifying a 16 MiB flash partition, with the stand-in flash a
// regular file on tmpfs, against the bare cost of the same bytes: pwrite of
// the image in the same blocks and pread of both back with a compare (the
// limit of this machine), and one dd copy plus one cmp. Runs on a scratch folder of the build machine (not an
// appliance root), made under /dev/shm (or $TMPDIR) and removed at the end.
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <benchmark/benchmark.h>

#include "bench_ratio.h"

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

// The same I/O as the write and verify, with nothing around it: the image
// read and written in 16384-byte blocks, then both read back in 8192-byte
// blocks and compared.
bool BarePass(int fdImage, int fdPart)
{
    static char rgBuf[16384];
    static char rgBack[8192];
    for (int64_t off = 0; off < kPartition; off += sizeof(rgBuf)) {
        if (pread(fdImage, rgBuf, sizeof(rgBuf), off) != static_cast<ssize_t>(sizeof(rgBuf)) ||
            pwrite(fdPart, rgBuf, sizeof(rgBuf), off) != static_cast<ssize_t>(sizeof(rgBuf))) {
            return false;
        }
    }
    for (int64_t off = 0; off < kPartition; off += sizeof(rgBack)) {
        if (pread(fdImage, rgBuf, sizeof(rgBack), off) != static_cast<ssize_t>(sizeof(rgBack)) ||
            pread(fdPart, rgBack, sizeof(rgBack), off) != static_cast<ssize_t>(sizeof(rgBack)) ||
            memcmp(rgBuf, rgBack, sizeof(rgBack)) != 0) {
            return false;
        }
    }
    return true;
}

void BM_BarePwritePread(benchmark::State &state)
{
    const Scratch &s = Dir();
    int fdImage = open(s.image.c_str(), O_RDONLY | O_CLOEXEC);
    int fdPart = open(s.partition.c_str(), O_RDWR | O_CLOEXEC);
    for (auto _ : state) {
        if (fdImage < 0 || fdPart < 0 || !BarePass(fdImage, fdPart)) {
            state.SkipWithError("bare pwrite and pread failed");
            break;
        }
    }
    close(fdImage);
    close(fdPart);
    state.SetBytesProcessed(state.iterations() * kPartition);
}
BENCHMARK(BM_BarePwritePread)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    return orvabench::RunWithRatios(argc, argv, {
        {"BM_WriteAndVerify", "BM_BarePwritePread", 1.1},
        {"BM_WriteAndVerify", "BM_BareDdAndCmp", 1.3},
    });
}
