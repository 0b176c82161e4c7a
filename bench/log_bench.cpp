// Export of a full class-1 event log (131072 bytes, about 2,000 records of 50
// events) with a realistic events file (300 sections, about 200 KB), against
// a bare walk of the same log in the same run: the same reads and one fixed
// line per record. Aim: the export within 2x the bare walk.
//
// The events file lives at its fixed path under /usr: the benchmark runs in
// a private mount namespace with throwaway overlays on /usr and /etc (root
// needed; without it the benchmark says so and does nothing).
#include <endian.h>
#include <fcntl.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_isolate.h"
#include "orva/base.h"

namespace {

// Both files lie under /usr, so they may be created only after Isolate has put the throwaway
// overlay there.
constexpr const char *kLog = "/usr/orva/bench.log";
constexpr const char *kOut = "/usr/orva/bench.out";
constexpr uint32_t kLogSize = 131072;

// Appends the low 16 bits, high byte first, and drops the rest. Be32 builds on it: 16 becomes the
// bytes 00 00 00 10.
void Be16(std::string *s, uint32_t v)
{
    s->push_back(static_cast<char>((v >> 8) & 0xFF));
    s->push_back(static_cast<char>(v & 0xFF));
}
void Be32(std::string *s, uint32_t v)
{
    Be16(s, v >> 16);
    Be16(s, v & 0xFFFF);
}

bool WriteAll(const std::string &path, const std::string &bytes)
{
    FILE *fp = fopen(path.c_str(), "w");
    bool fOk = fp != nullptr && fwrite(bytes.data(), 1, bytes.size(), fp) == bytes.size();
    // fclose stands before fOk so that the file is closed even after a short write; its result
    // counts because buffered bytes may fail to reach the file only then.
    return fp != nullptr && fclose(fp) == 0 && fOk;
}

bool Isolate()
{
    return orvabench::Isolate("log", "64m", "64m");
}

uint32_t IdOf(int k)
{
    // 50 events spread over 50 of the 300 sections.
    return ((0x100u + static_cast<uint32_t>(k) * 6u) << 20) | (0x600u + static_cast<uint32_t>(k % 7));
}

bool Lay()
{
    // Parents come before children. The results are not checked, since the folders may already
    // exist; a folder that is really missing makes WriteAll fail below.
    mkdir("/usr/orva", 0755);
    mkdir("/usr/orva/orvasdk", 0755);
    mkdir("/usr/orva/orvasdk/texts", 0755);
    mkdir("/usr/orva/orvasdk/texts/enu", 0755);
    std::string events = "[11000000]\n11000000=Other\n11000001=Information\n11000002=Warning\n11000003=Error\n";
    for (uint32_t s = 0; s < 300; s++) {
        uint32_t section = (0x100u + s) << 20;
        // Reached at s = 16; this section was already written by hand above, with the level words
        // in place of event texts.
        if (section == 0x11000000u) {
            continue;
        }
        char sz[64];
        snprintf(sz, sizeof(sz), "[%X]\n", section);
        events += sz;
        for (uint32_t k = 0; k < 20; k++) {
            snprintf(sz, sizeof(sz), "%X=", section | (0x600u + k));
            events += sz;
            events += "The volume @1 on disk @2 was changed by @3\n";
        }
    }
    std::string log = "ORVA";
    log.append(4, '\0');
    std::string area;
    for (int i = 0;; i++) {
        std::string a1 = "Volume_" + std::to_string(i % 13), a2 = "sd" + std::string(1, 'a' + i % 8), a3 = "admin";
        std::string prog = "storaged", user = "SYSTEM";
        std::string rec;
        // The record length counts its own two bytes: 24 bytes of fixed fields plus the texts.
        // With Volume_0 that is 24 + 8 + 6 + 8 + 3 + 5 = 54.
        uint32_t cb = static_cast<uint32_t>(24 + prog.size() + user.size() + a1.size() + a2.size() + a3.size());
        // Counts the 16-byte header and leaves at least two bytes free, so the resize below only
        // pads with zeros and cuts no record.
        if (16 + area.size() + cb + 2 > kLogSize) {
            break;
        }
        Be16(&rec, cb);
        Be16(&rec, 1 + i % 3);
        Be32(&rec, 1600000000u + static_cast<uint32_t>(i) * 60);
        Be16(&rec, static_cast<uint32_t>(prog.size()));
        Be16(&rec, static_cast<uint32_t>(user.size()));
        Be32(&rec, IdOf(i % 50));
        for (const std::string *a : {&a1, &a2, &a3}) {
            Be16(&rec, static_cast<uint32_t>(a->size()));
        }
        Be16(&rec, 0);
        area += rec + prog + user + a1 + a2 + a3;
    }
    // Completes the header: the offset of the first record at byte 8 and the offset just past the
    // last one at byte 12, where BM_BareWalk reads them.
    Be32(&log, 16);
    Be32(&log, 16 + static_cast<uint32_t>(area.size()));
    log += area;
    log.resize(kLogSize, '\0');
    return WriteAll("/usr/orva/orvasdk/texts/enu/events", events) && WriteAll(kLog, log) &&
           WriteAll("/etc/orvalog.conf", std::string("syslogfile=\"") + kLog + "\"\n");
}

void BM_Export(benchmark::State &state)
{
    for (auto _ : state) {
        // The call names the log by class number, not by path; the setting Lay writes to
        // /etc/orvalog.conf points at kLog.
        if (ORVALogGet1(1, kOut, "enu") != 0) {
            state.SkipWithError("ORVALogGet1 failed");
            break;
        }
    }
}
BENCHMARK(BM_Export)->Unit(benchmark::kMillisecond);

// The same open, lock and reads of the log, one fixed line per record.
void BM_BareWalk(benchmark::State &state)
{
    static unsigned char buf[65536];
    for (auto _ : state) {
        int fdOut = open(kOut, O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
        FILE *fpOut = fdopen(fdOut, "w");
        int fd = open(kLog, O_RDONLY | O_CLOEXEC);
        flock(fd, LOCK_EX | LOCK_NB);
        uint32_t start, end;
        pread(fd, &start, 4, 8);
        pread(fd, &end, 4, 12);
        uint32_t pos = be32toh(start);
        end = be32toh(end);
        size_t n = 0;
        uint16_t cb;
        // Stops at the end offset, on a short read, or on a length below 2, which would make cb -
        // 2u wrap around. The largest 16-bit length leaves 65533 bytes to read, which fits buf.
        while (pos < end && pread(fd, &cb, 2, pos) == 2 && (cb = be16toh(cb)) >= 2) {
            if (pread(fd, buf, cb - 2u, pos + 2) != cb - 2) {
                break;
            }
            fprintf(fpOut, "%d\t%s\t%s\t%s\t%s\t%s\n", 1, "Information", "2020/09/13 21:26:40", "storaged", "SYSTEM",
                    "The volume Volume_1 on disk sda was changed by admin");
            // The length includes its own field, so a 54-byte record at 16 is followed by one at
            // 70.
            pos += cb;
            n++;
        }
        // Flushes the lines inside the timed iteration and also closes fdOut, which fdopen handed
        // over to the stream.
        fclose(fpOut);
        flock(fd, LOCK_UN);
        close(fd);
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_BareWalk)->Unit(benchmark::kMillisecond);

// Prints as the console reporter does and keeps the real time per benchmark name for the ratio in
// main. A later run of the same name replaces the earlier one.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> realTime;
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs) {
            // The time is in the benchmark's own unit, so the ratio holds only while both
            // benchmarks are registered with the same unit.
            realTime[r.benchmark_name()] = r.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char **argv)
{
    // Must come before Lay, which writes to fixed paths under /usr and /etc. The exit code is 0
    // because a run without root counts as skipped, not failed.
    if (!Isolate()) {
        perror("log_bench: needs root for a private mount namespace; skipped");
        return 0;
    }
    if (!Lay()) {
        perror("log_bench: fixture");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto e = reporter.realTime.find("BM_Export");
    auto b = reporter.realTime.find("BM_BareWalk");
    // Either entry is absent when a benchmark filter leaves it out; then no ratio is printed. The
    // ratio is for reading and does not change the exit code.
    if (e != reporter.realTime.end() && b != reporter.realTime.end() && b->second > 0) {
        printf("export / bare walk: %.2f (aim: within 2x)\n", e->second / b->second);
    }
    benchmark::Shutdown();
    return 0;
}
