// The auto-block list of 100,000 records, as the login services meet it.
// Search: pass 4 for an absent address (`AutoBlockIMmapProcess`: open, lock,
// windows read into the thread's buffer) against a bare open, shared lock,
// `pread` and compare of the same file, in the same run; aim within 1.3x.
// Addition: `ORVAAutoBlockIPAdd` of an address already listed (the list
// keeps its size; no notice) against a bare copy of the file with fsync and
// rename; aim within 1.5x. Login storm (below): time per failed login
// against a bare scan and append of a copy of the list; aim within 2x.
// Also: the same search through a bare mapping, to show what mapping the
// file costs (20x to 50x the read here: the reason passes that only read
// no longer map).
//
// The list and the settings live at their fixed paths under /etc: the
// benchmark runs in a private mount namespace with a throwaway overlay on
// /etc and a fresh /tmp (root needed; without it the benchmark says so and
// does nothing).
#include <fcntl.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_isolate.h"
#include "bench_ratio.h"

#include "orva/autoblock.h"
#include "orva/base.h"

namespace {

constexpr int kRecords = 100000;
constexpr const char *kListed = "10.0.0.1";
constexpr const char *kAbsent = "172.16.9.9";

bool Isolate()
{
    return orvabench::Isolate("autoblock", "256m", "64m");
}

bool WriteAll(const char *szPath, const std::string &bytes)
{
    const int fd = open(szPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    const bool fOk = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    return close(fd) == 0 && fOk;
}

std::string ListBytes()
{
    const uint32_t t = static_cast<uint32_t>(time(nullptr)) - 100;
    std::string bytes;
    bytes.reserve(size_t{kRecords} * 44);
    for (int i = 0; i < kRecords; i++) {
        AUTOBLOCK_DENY_REC rec = {};
        AutoBlockRecTimeSet(&rec, t);
        snprintf(rec.szIp, sizeof(rec.szIp), "10.%d.%d.%d", i >> 16, (i >> 8) & 255, (i & 255) + 1);
        bytes.append(reinterpret_cast<const char *>(&rec), sizeof(rec));
    }
    return bytes;
}

bool Lay()
{
    return WriteAll(ORVA_AUTOBLOCK_LIST, ListBytes()) &&
           WriteAll("/etc/orvainfo.conf", "autoblock_attempts=\"10\"\nautoblock_attempt_min=\"10\"\n"
                                          "autoblock_expriedday=\"0\"\n");
}

int32_t ListSize()
{
    struct stat st;
    return stat(ORVA_AUTOBLOCK_LIST, &st) == 0 ? static_cast<int32_t>(st.st_size) : 0;
}

void BM_FindAbsent(benchmark::State &state)
{
    AUTOBLOCK_MMAP_CTX ctx = {};
    ctx.prot = PROT_READ;
    ctx.flags = MAP_SHARED;
    ctx.mode = AUTOBLOCK_PASS_FIND;
    ctx.lockOp = LOCK_SH | LOCK_NB;
    ctx.openFlags = O_RDONLY;
    ctx.szPath = ORVA_AUTOBLOCK_LIST;
    for (auto _ : state) {
        ctx.cbFile = ListSize();
        ctx.tNow = static_cast<uint32_t>(time(nullptr));
        if (AutoBlockIMmapProcess(&ctx, -1, const_cast<char *>(kAbsent)) != 0) {
            state.SkipWithError("search failed");
            break;
        }
    }
}
BENCHMARK(BM_FindAbsent)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

void BM_BarePreadFind(benchmark::State &state)
{
    std::vector<char> buf(AUTOBLOCK_WINDOW);
    const size_t cbIp = strlen(kAbsent);
    for (auto _ : state) {
        const int32_t cbFile = ListSize();
        int fd = open(ORVA_AUTOBLOCK_LIST, O_RDONLY | O_CLOEXEC);
        if (fd < 0 || flock(fd, LOCK_SH | LOCK_NB) != 0) {
            state.SkipWithError("open failed");
            break;
        }
        bool fFound = false;
        for (off_t off = 0; off < cbFile && !fFound; off += AUTOBLOCK_WINDOW) {
            ssize_t cb = pread(fd, buf.data(), buf.size(), off);
            for (ssize_t i = 0; i + 44 <= cb; i += 44) {
                const auto *pRec = reinterpret_cast<const AUTOBLOCK_DENY_REC *>(buf.data() + i);
                if (pRec->uTimeBE != 0 && memcmp(pRec->szIp, kAbsent, cbIp + 1) == 0) {
                    fFound = true;
                    break;
                }
            }
        }
        flock(fd, LOCK_UN);
        close(fd);
        benchmark::DoNotOptimize(fFound);
    }
}
BENCHMARK(BM_BarePreadFind)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

// The same search through bare windows of a mapping: what mapping the file
// costs by itself on this machine.
void BM_BareMmapFind(benchmark::State &state)
{
    const size_t cbIp = strlen(kAbsent);
    for (auto _ : state) {
        const int32_t cbFile = ListSize();
        int fd = open(ORVA_AUTOBLOCK_LIST, O_RDONLY | O_CLOEXEC);
        if (fd < 0 || flock(fd, LOCK_SH | LOCK_NB) != 0) {
            state.SkipWithError("open failed");
            break;
        }
        bool fFound = false;
        for (off_t off = 0; off < cbFile && !fFound; off += AUTOBLOCK_WINDOW) {
            size_t cb = static_cast<size_t>(std::min<off_t>(AUTOBLOCK_WINDOW, cbFile - off));
            void *p = mmap(nullptr, cb, PROT_READ, MAP_SHARED, fd, off);
            if (p == MAP_FAILED) {
                break;
            }
            for (size_t i = 0; i + 44 <= cb; i += 44) {
                const auto *pRec = reinterpret_cast<const AUTOBLOCK_DENY_REC *>(static_cast<char *>(p) + i);
                if (pRec->uTimeBE != 0 && memcmp(pRec->szIp, kAbsent, cbIp + 1) == 0) {
                    fFound = true;
                    break;
                }
            }
            munmap(p, cb);
        }
        flock(fd, LOCK_UN);
        close(fd);
        benchmark::DoNotOptimize(fFound);
    }
}
BENCHMARK(BM_BareMmapFind)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

void BM_AddListed(benchmark::State &state)
{
    for (auto _ : state) {
        if (ORVAAutoBlockIPAdd(kListed) != 0) {
            state.SkipWithError("addition failed");
            break;
        }
    }
    if (ListSize() != kRecords * 44) {
        state.SkipWithError("the list changed its size");
    }
}
BENCHMARK(BM_AddListed)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

void BM_BareCopy(benchmark::State &state)
{
    std::vector<char> buf(AUTOBLOCK_WINDOW);
    for (auto _ : state) {
        int fd = open(ORVA_AUTOBLOCK_LIST, O_RDONLY | O_CLOEXEC);
        char szTmp[] = "/etc/orvaIPs.deny.XXXXXX";
        int fdOut = mkstemp(szTmp);
        if (fd < 0 || fdOut < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0) {
            state.SkipWithError("open failed");
            break;
        }
        for (off_t off = 0;; off += static_cast<off_t>(buf.size())) {
            ssize_t cb = pread(fd, buf.data(), buf.size(), off);
            if (cb <= 0 || write(fdOut, buf.data(), static_cast<size_t>(cb)) != cb) {
                break;
            }
        }
        if (fchmod(fdOut, 0644) != 0 || fsync(fdOut) != 0 || close(fdOut) != 0 ||
            rename(szTmp, ORVA_AUTOBLOCK_LIST) != 0) {
            state.SkipWithError("copy failed");
            break;
        }
        close(fd);
    }
}
BENCHMARK(BM_BareCopy)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

// The login storm: 10,000 failed logins from 1,000 addresses, in turn, each
// failing until it is blocked (the tenth failure, as set), against a list
// that starts with 100,000 records. Each failed login does what a login
// service does: a search for the client in the list (pass 4, read-only
// shared mapping, shared lock, the expiry of the settings), and at the
// address's last allowed failure its addition. The service counts the
// failures itself; the settings are read once, as on its start. Time per
// failed login.
constexpr int kStormAddresses = 1000;
constexpr int kStormLogins = 10000;
constexpr const char *kBareList = "/etc/orvaIPs.deny.bare";

std::string StormIp(int i)
{
    return "192.168." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1);
}

void BM_LoginStorm(benchmark::State &state)
{
    const std::string bytes = ListBytes();
    ORVAAUTOBLOCKCONF conf = {};
    if (!WriteAll(ORVA_AUTOBLOCK_LIST, bytes) || ORVAAutoBlockConfGet(&conf) != 0 || conf.nAttempts != 10) {
        state.SkipWithError("fixture failed");
        return;
    }
    std::vector<std::string> ips;
    for (int i = 0; i < kStormAddresses; i++) {
        ips.push_back(StormIp(i));
    }
    std::vector<int> fails(kStormAddresses, 0);
    int nLogin = 0;
    for (auto _ : state) {
        const int a = nLogin++ % kStormAddresses;
        AUTOBLOCK_MMAP_CTX ctx = {};
        ctx.prot = PROT_READ;
        ctx.flags = MAP_SHARED;
        ctx.mode = AUTOBLOCK_PASS_FIND;
        ctx.lockOp = LOCK_SH | LOCK_NB;
        ctx.openFlags = O_RDONLY;
        ctx.szPath = ORVA_AUTOBLOCK_LIST;
        ctx.cbFile = ListSize();
        ctx.tNow = static_cast<uint32_t>(time(nullptr));
        ctx.tExpire = static_cast<uint32_t>(conf.nExpiredDay) * 86400u;
        const int found = AutoBlockIMmapProcess(&ctx, -1, const_cast<char *>(ips[a].c_str()));
        if (found != 0) {
            state.SkipWithError(found < 0 ? "search failed" : "a client failed after its block");
            break;
        }
        if (++fails[a] >= conf.nAttempts && ORVAAutoBlockIPAdd(ips[a].c_str()) != 0) {
            state.SkipWithError("addition failed");
            break;
        }
    }
    if (ListSize() != (kRecords + kStormAddresses) * 44) {
        state.SkipWithError("the storm did not block every address once");
    }
}
BENCHMARK(BM_LoginStorm)
    ->Iterations(kStormLogins)
    ->Repetitions(5)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->ReportAggregatesOnly(true);

// Per failed login: a bare open, shared lock and pread scan of a copy of the
// list, then an append of a record to it under an exclusive lock.
void BM_BareStorm(benchmark::State &state)
{
    if (!WriteAll(kBareList, ListBytes())) {
        state.SkipWithError("fixture failed");
        return;
    }
    std::vector<char> buf(AUTOBLOCK_WINDOW);
    int nLogin = 0;
    for (auto _ : state) {
        const std::string ip = StormIp(nLogin++ % kStormAddresses);
        int fd = open(kBareList, O_RDWR | O_APPEND | O_CLOEXEC);
        struct stat st;
        if (fd < 0 || flock(fd, LOCK_SH | LOCK_NB) != 0 || fstat(fd, &st) != 0) {
            state.SkipWithError("open failed");
            break;
        }
        bool fFound = false;
        for (off_t off = 0; off < st.st_size && !fFound; off += AUTOBLOCK_WINDOW) {
            ssize_t cb = pread(fd, buf.data(), buf.size(), off);
            for (ssize_t i = 0; i + 44 <= cb; i += 44) {
                const auto *pRec = reinterpret_cast<const AUTOBLOCK_DENY_REC *>(buf.data() + i);
                if (pRec->uTimeBE != 0 && memcmp(pRec->szIp, ip.c_str(), ip.size() + 1) == 0) {
                    fFound = true;
                    break;
                }
            }
        }
        AUTOBLOCK_DENY_REC rec = {};
        AutoBlockRecTimeSet(&rec, static_cast<uint32_t>(time(nullptr)));
        memcpy(rec.szIp, ip.c_str(), ip.size());
        if (flock(fd, LOCK_EX | LOCK_NB) != 0 || write(fd, &rec, sizeof(rec)) != sizeof(rec)) {
            state.SkipWithError("append failed");
            break;
        }
        flock(fd, LOCK_UN);
        close(fd);
        benchmark::DoNotOptimize(fFound);
    }
}
BENCHMARK(BM_BareStorm)
    ->Iterations(kStormLogins)
    ->Repetitions(5)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char **argv)
{
    if (!Isolate()) {
        perror("autoblock_bench: needs root for a private mount namespace; skipped");
        return 0;
    }
    if (!Lay()) {
        fprintf(stderr, "autoblock_bench: fixture failed\n");
        return 1;
    }
    return orvabench::RunWithRatios(argc, argv,
                                    {{"BM_FindAbsent", "BM_BarePreadFind", 1.3},
                                     {"BM_FindAbsent", "BM_BareMmapFind", 0},
                                     {"BM_BareMmapFind", "BM_BarePreadFind", 0},
                                     {"BM_AddListed", "BM_BareCopy", 1.5},
                                     {"BM_LoginStorm", "BM_BareStorm", 2.0}});
}
