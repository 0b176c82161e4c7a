// Share look-ups over 500 shares: `ORVAShareGet` by name (random names) and
// `ORVAShareGetByAttrStr` for a path inside the last share in key order,
// each against the database wrappers' bare open, read and close of the same
// file in the same run (a get of the upper-cased key; a cursor walk of every
// record). What the look-ups add is the lock, the staleness check and the
// unpack: the path look-up runs for every file change the index queue and
// the media indexer see. Aims: by name within 1.5x, by path within 2x.
//
// smb.conf, the accounts, the share database and the locks live at their
// fixed paths: the benchmark runs in a private mount namespace with
// throwaway overlays on /etc and /usr and a fresh /tmp (root needed; without
// it the benchmark says so and does nothing).
//
// The get by name sits at its 1.5x with nothing to spare: 1.13x to 1.57x of
// CPU time over six runs (medians of five, machine loaded far beyond its
// cores; 1.36x the median of the runs, once over the aim), 1.63x and 1.93x at
// the last measures. Callgrind, instructions of one call: the bare get 41,500
// (open 24,000, get 8,000, close 9,300); the share get 58,100 (1.40x): the
// same open and close, the check of the open 10,100 (two more database reads,
// of the mark left by a rebuild in another process and of the sync time
// stored against smb.conf's, and three stats), the share lock 2,000 and its
// two flocks, the get with the upper-casing of the name and the unpack 9,700.
// Each of these is a step the look-up must take, and the bare get leaves out
// the lock, the check and the upper-casing (14,000 instructions, 0.34x of it,
// before their system calls). The database open and close
// (80% of the bare get) could only be saved by a handle kept open between
// calls, which may serve records another process has rewritten since.
#include <fcntl.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_isolate.h"
#include "bench_ratio.h"

#include "orva/base.h"
#include "orva/lock.h"
#include "orva/share.h"
#include "orva/unicode.h"

namespace {

using orvabench::WriteAll;

constexpr int kShares = 500;
constexpr int kLookups = 4096;
const char kLastPath[] = "/volume1/share499/2020/summer/a.jpg";

std::vector<std::string> s_names;  // looked-up names, random over the shares
std::vector<std::string> s_keys;   // their upper-cased keys (with the NUL)
double s_msFirstOpen = 0;

bool Isolate()
{
    return orvabench::Isolate("share", "64m", "64m");
}

// A few accounts (the share lists are checked against them), the factory
// settings and smb.conf with 500 shares that name them.
bool Lay()
{
    mkdir("/usr/orva", 0755);
    mkdir("/usr/orva/etc", 0755);
    mkdir("/usr/orva/etc/private", 0700);
    mkdir("/etc.defaults", 0755);
    if (!WriteAll("/etc/passwd", "root:x:0:0:root:/root:/bin/sh\nalice:x:1026:100::/:/sbin/nologin\n", 0644) ||
        !WriteAll("/etc/shadow", "root:*:20000:0:99999:7:::\nalice:*:20000:0:99999:7:::\n", 0600) ||
        !WriteAll("/etc/orvauser.conf", "alice:0:\n", 0644) ||
        !WriteAll("/usr/orva/etc/private/smbpasswd", "", 0600) ||
        !WriteAll("/etc/orvaappprivilege.conf", "", 0644) ||
        !WriteAll("/etc/group", "root:x:0:\nusers:x:100:alice\nadministrators:x:101:\n", 0644) ||
        !WriteAll("/etc/group_desc", "", 0644) ||
        !WriteAll("/etc/nsswitch.conf", "passwd: files\ngroup: files\nshadow: files\n", 0644) ||
        !WriteAll("/etc.defaults/orvainfo.conf", "maxdisks=\"4\"\n", 0644)) {
        return false;
    }
    std::string conf = "[global]\n\tworkgroup=WORK\n";
    for (int i = 0; i < kShares; i++) {
        char szName[16];
        snprintf(szName, sizeof(szName), "share%03d", i);
        conf += std::string("[") + szName + "]\n\tcomment=\"Share number " + std::to_string(i) +
                "\"\n\tpath=/volume1/" + szName +
                "\n\tinvalid users=nobody,nobody\n\tvalid users=nobody,alice,nobody\n\tguest ok=yes\n"
                "\tbrowseable=yes\n\tfileindex=no\n\tmediaindex=no\n\tenable recycle bin=yes\n"
                "\tread list=nobody,nobody\n\twrite list=nobody,alice,nobody\n\twriteable=yes\n";
    }
    if (!WriteAll(ORVA_SMB_CONF, conf, 0644)) {
        return false;
    }
    std::mt19937 rng(42);
    std::uniform_int_distribution<int> pick(0, kShares - 1);
    for (int i = 0; i < kLookups; i++) {
        char szName[16];
        snprintf(szName, sizeof(szName), "share%03d", pick(rng));
        char szKey[OLIB_BDB_KEY_NAME_SIZE];
        if (OLIBCUnicodeUTF8StrUpper(szName, szKey, sizeof(szKey)) < 0) {
            return false;
        }
        s_names.push_back(szName);
        s_keys.push_back(std::string(szKey, strlen(szKey) + 1));
    }
    return true;
}

// The first open builds the database from smb.conf.
bool FirstOpen()
{
    const auto start = std::chrono::steady_clock::now();
    ORVASHAREDB *pDb = ORVAShareDBOpen();
    s_msFirstOpen = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (pDb == nullptr) {
        return false;
    }
    ORVAShareDBClose(pDb);
    ORVASHARE *pShare = nullptr;
    const bool fOk = ORVAShareGetByAttrStr(kLastPath, ORVA_SHARE_ATTR_PATH, &pShare) == 0 &&
                     strcmp(pShare->szName, "share499") == 0;
    ORVAShareFree(pShare);
    return fOk;
}

void BM_ShareGet(benchmark::State &state)
{
    size_t i = 0;
    for (auto _ : state) {
        ORVASHARE *pShare = nullptr;
        if (ORVAShareGet(s_names[i++ % s_names.size()].c_str(), &pShare) != 0) {
            state.SkipWithError("ORVAShareGet failed");
            break;
        }
        ORVAShareFree(pShare);
    }
}
BENCHMARK(BM_ShareGet)->Repetitions(5)->ReportAggregatesOnly(true);

// The wrappers alone: open, get of the key, close.
void BM_BareGet(benchmark::State &state)
{
    size_t i = 0;
    for (auto _ : state) {
        OLIBBDB *pDb = OLIBCBdbOpen(ORVA_SHAREDB_PATH, O_RDWR, 0);
        void *pValue = nullptr;
        size_t cbValue = 0;
        const std::string &key = s_keys[i++ % s_keys.size()];
        const int ret = pDb != nullptr ? OLIBCBdbGet(pDb, key.data(), key.size(), &pValue, &cbValue) : -1;
        benchmark::DoNotOptimize(cbValue);
        OLIBCBdbFree(pValue);
        if (pDb != nullptr) {
            OLIBCBdbClose(pDb);
        }
        if (ret != 0) {
            state.SkipWithError("bare get failed");
            break;
        }
    }
}
BENCHMARK(BM_BareGet)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_ShareGetByPath(benchmark::State &state)
{
    ORVASHARE *pShare = nullptr;
    for (auto _ : state) {
        if (ORVAShareGetByAttrStr(kLastPath, ORVA_SHARE_ATTR_PATH, &pShare) != 0) {
            state.SkipWithError("ORVAShareGetByAttrStr failed");
            break;
        }
        ORVAShareFree(pShare);
        pShare = nullptr;
    }
}
BENCHMARK(BM_ShareGetByPath)->Repetitions(5)->ReportAggregatesOnly(true);

// The wrappers alone: open, a cursor walk of every record, close.
void BM_BareWalk(benchmark::State &state)
{
    for (auto _ : state) {
        OLIBBDB *pDb = OLIBCBdbOpen(ORVA_SHAREDB_PATH, O_RDWR, 0);
        int n = 0;
        if (pDb != nullptr) {
            void *pKey = nullptr;
            size_t cbKey = 0;
            void *pValue = nullptr;
            size_t cbValue = 0;
            OLIBCBdbCursorSetType(pDb, OLIB_BDB_CURSOR_FIRST);
            while (OLIBCBdbCursorGet(pDb, 1, &pKey, &cbKey, &pValue, &cbValue) == 0) {
                n++;
            }
            OLIBCBdbFree(pKey);
            OLIBCBdbFree(pValue);
            OLIBCBdbClose(pDb);
        }
        if (n != kShares) {
            state.SkipWithError("bare walk failed");
            break;
        }
    }
}
BENCHMARK(BM_BareWalk)->Repetitions(5)->ReportAggregatesOnly(true);

// The parts of a look-up: the shared lock alone; lock, open with its
// staleness check, close (no read).
void BM_PartLock(benchmark::State &state)
{
    for (auto _ : state) {
        if (OLIBCFileLock(ORVA_LOCK_SMB | ORVA_LOCK_SH | ORVA_LOCK_NB, 5) != 0 || OLIBCFileUnlock(ORVA_LOCK_SMB) != 0) {
            state.SkipWithError("lock failed");
            break;
        }
    }
}
BENCHMARK(BM_PartLock)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_PartLockOpenCheck(benchmark::State &state)
{
    for (auto _ : state) {
        if (OLIBCFileLock(ORVA_LOCK_SMB | ORVA_LOCK_SH | ORVA_LOCK_NB, 5) != 0) {
            state.SkipWithError("lock failed");
            break;
        }
        ORVASHAREDB *pDb = ORVAShareDBOpen();
        if (pDb != nullptr) {
            ORVAShareDBClose(pDb);
        }
        OLIBCFileUnlock(ORVA_LOCK_SMB);
        if (pDb == nullptr) {
            state.SkipWithError("open failed");
            break;
        }
    }
}
BENCHMARK(BM_PartLockOpenCheck)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char **argv)
{
    if (!Isolate()) {
        perror("share_lookup_bench: needs root for a private mount namespace; skipped");
        return 0;
    }
    if (!Lay() || !FirstOpen()) {
        fprintf(stderr, "share_lookup_bench: fixture failed (0x%04X)\n", OLIBCErrGet());
        return 1;
    }
    printf("first open (build of %d shares): %.1f ms\n", kShares, s_msFirstOpen);
    return orvabench::RunWithRatios(argc, argv,
                                    {{"BM_ShareGet", "BM_BareGet", 1.5},
                                     {"BM_ShareGetByPath", "BM_BareWalk", 2.0},
                                     {"BM_PartLock", "BM_BareGet", 0},
                                     {"BM_PartLockOpenCheck", "BM_BareGet", 0}});
}
