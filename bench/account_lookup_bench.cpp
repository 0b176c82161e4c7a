// User lookups by name and by uid over 10,000 local users, through the user
// cache (`ORVAUserGet`, `ORVAUserGetByUid`: lock, open and check, read) and
// through the C library's "files" source on the same account files
// (`getpwnam_r`, `getpwuid_r`), in the same run. Random names and uids with a
// fixed seed, spread over the whole file. Aim: the cache at most as slow as
// the files source (ratio <= 1.0). Also printed: the first open (the build of
// the 10,000 users), and the parts of a lookup (lock alone; lock, open and
// check, close) to show where the time goes.
//
// Group enumeration: `ORVAGroupEnum` with mask 1 over 20,000 local groups
// against a bare walk of the same name file through the wrappers with the
// same lock, open and close, in the same run. Aim: within 1.5x.
//
// The account files, the cache and the locks live at their fixed paths: the
// benchmark runs in a private mount namespace with throwaway overlays on /etc
// and /usr and a fresh /tmp (root needed; without it the benchmark says so
// and does nothing).
#include <fcntl.h>
#include <pwd.h>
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
#include "orva/group.h"
#include "orva/group_lookup.h"
#include "orva/lock.h"
#include "orva/user.h"

namespace {

using orvabench::WriteAll;

constexpr int kUsers = 10000;
constexpr int kLookups = 4096;
constexpr int kGroups = 20000;

std::vector<std::string> s_names;  // looked-up names, random over the file
std::vector<uint32_t> s_uids;      // looked-up uids, random over the file
double s_msFirstOpen = 0;

bool Isolate()
{
    return orvabench::Isolate("account", "256m", "256m");
}

// The five account files of 10,000 users (root first), the name-service
// order, and the random names and uids.
bool Lay()
{
    std::string passwd = "root:x:0:0:root:/root:/bin/sh\n";
    std::string shadow = "root:*:20000:0:99999:7:::\n";
    std::string orvauser;
    std::string smb;
    std::string apps;
    for (int i = 0; i < kUsers; i++) {
        const std::string name = "user" + std::to_string(i);
        const std::string uid = std::to_string(1026 + i);
        passwd += name + ":x:" + uid + ":100:User number " + std::to_string(i) + ":/var/services/homes/" + name +
                  ":/sbin/nologin\n";
        shadow += name + ":$1$abcdefgh$Wq1Yx9dYv0D4Q3r2NIR8p.:20000:0:99999:7:::\n";
        orvauser += name + ":0:\n";
        smb += name + ":" + uid +
               ":NO PASSWORDXXXXXXXXXXXXXXXXXXXXX:8846F7EAEE8FB117AD06BDD830B7586C:[U          ]:LCT-5F5E1000:\n";
        apps += name + "\n";
    }
    mkdir("/usr/orva", 0755);
    mkdir("/usr/orva/etc", 0755);
    mkdir("/usr/orva/etc/private", 0700);
    if (!WriteAll("/etc/passwd", passwd, 0644) || !WriteAll("/etc/shadow", shadow, 0600) ||
        !WriteAll("/etc/orvauser.conf", orvauser, 0644) ||
        !WriteAll("/usr/orva/etc/private/smbpasswd", smb, 0600) ||
        !WriteAll("/etc/orvaappprivilege.conf", apps, 0644) ||
        !WriteAll("/etc/nsswitch.conf", "passwd: files\ngroup: files\nshadow: files\n", 0644)) {
        return false;
    }
    std::string group = "#$_@GID__INDEX@_$" + std::to_string(65536 + kGroups) + "$\nroot:x:0:\nusers:x:100:\n";
    for (int i = 0; i < kGroups; i++) {
        group += "group" + std::to_string(i) + ":x:" + std::to_string(65536 + i) + ":user" + std::to_string(i) +
                 "\n";
    }
    if (!WriteAll("/etc/group", group, 0644) || !WriteAll("/etc/group_desc", "", 0644)) {
        return false;
    }
    std::mt19937 rng(30);
    std::uniform_int_distribution<int> pick(0, kUsers - 1);
    for (int i = 0; i < kLookups; i++) {
        const int n = pick(rng);
        s_names.push_back("user" + std::to_string(n));
        s_uids.push_back(static_cast<uint32_t>(1026 + pick(rng)));
    }
    return true;
}

// The first open builds the cache from the files.
bool FirstOpen()
{
    const auto start = std::chrono::steady_clock::now();
    ORVAUSERDB *pDb = ORVAUserDBOpen();
    s_msFirstOpen = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (pDb == nullptr) {
        return false;
    }
    ORVAUserDBClose(pDb);
    ORVAGROUPDB *pGroupDb = ORVAGroupDBOpen();
    if (pGroupDb == nullptr) {
        return false;
    }
    ORVAGroupDBClose(pGroupDb);
    return true;
}

void BM_UserGet(benchmark::State &state)
{
    size_t i = 0;
    for (auto _ : state) {
        ORVAUSER *pUser = nullptr;
        if (ORVAUserGet(s_names[i++ % s_names.size()].c_str(), &pUser) != 0) {
            state.SkipWithError("ORVAUserGet failed");
            break;
        }
        ORVAUserFree(pUser);
    }
}
BENCHMARK(BM_UserGet)->Repetitions(3)->ReportAggregatesOnly(true);

void BM_Getpwnam(benchmark::State &state)
{
    std::vector<char> buf(4096);
    size_t i = 0;
    for (auto _ : state) {
        struct passwd pw;
        struct passwd *pPw = nullptr;
        if (getpwnam_r(s_names[i++ % s_names.size()].c_str(), &pw, buf.data(), buf.size(), &pPw) != 0 ||
            pPw == nullptr) {
            state.SkipWithError("getpwnam_r failed");
            break;
        }
        benchmark::DoNotOptimize(pPw->pw_uid);
    }
}
BENCHMARK(BM_Getpwnam)->Repetitions(3)->ReportAggregatesOnly(true);

void BM_UserGetByUid(benchmark::State &state)
{
    size_t i = 0;
    for (auto _ : state) {
        ORVAUSER *pUser = nullptr;
        if (ORVAUserGetByUid(s_uids[i++ % s_uids.size()], &pUser) != 0) {
            state.SkipWithError("ORVAUserGetByUid failed");
            break;
        }
        ORVAUserFree(pUser);
    }
}
BENCHMARK(BM_UserGetByUid)->Repetitions(3)->ReportAggregatesOnly(true);

void BM_Getpwuid(benchmark::State &state)
{
    std::vector<char> buf(4096);
    size_t i = 0;
    for (auto _ : state) {
        struct passwd pw;
        struct passwd *pPw = nullptr;
        if (getpwuid_r(s_uids[i++ % s_uids.size()], &pw, buf.data(), buf.size(), &pPw) != 0 || pPw == nullptr) {
            state.SkipWithError("getpwuid_r failed");
            break;
        }
        benchmark::DoNotOptimize(pPw->pw_uid);
    }
}
BENCHMARK(BM_Getpwuid)->Repetitions(3)->ReportAggregatesOnly(true);

// The parts of a lookup: the shared lock alone, then lock with open and
// check and close (no read).
void BM_PartLock(benchmark::State &state)
{
    for (auto _ : state) {
        if (OLIBCFileLock(ORVA_LOCK_PW | ORVA_LOCK_SH | ORVA_LOCK_NB, 5) != 0 || OLIBCFileUnlock(ORVA_LOCK_PW) != 0) {
            state.SkipWithError("lock failed");
            break;
        }
    }
}
BENCHMARK(BM_PartLock)->Repetitions(3)->ReportAggregatesOnly(true);

void BM_PartLockOpenCheck(benchmark::State &state)
{
    for (auto _ : state) {
        if (OLIBCFileLock(ORVA_LOCK_PW | ORVA_LOCK_SH | ORVA_LOCK_NB, 5) != 0) {
            state.SkipWithError("lock failed");
            break;
        }
        ORVAUSERDB *pDb = ORVAUserDBOpen();
        ORVAUserDBClose(pDb);
        OLIBCFileUnlock(ORVA_LOCK_PW);
        if (pDb == nullptr) {
            state.SkipWithError("open failed");
            break;
        }
    }
}
BENCHMARK(BM_PartLockOpenCheck)->Repetitions(3)->ReportAggregatesOnly(true);

void BM_GroupEnum(benchmark::State &state)
{
    for (auto _ : state) {
        OLIBSZLIST *pList = OLIBCSzListAlloc(512);
        const int n = ORVAGroupEnum(&pList, ORVA_ACCOUNT_KIND_LOCAL);
        OLIBCSzListFree(pList);
        if (n != kGroups + 1) {
            state.SkipWithError("ORVAGroupEnum failed");
            break;
        }
    }
}
BENCHMARK(BM_GroupEnum)->Repetitions(3)->ReportAggregatesOnly(true);

// The same lock, open and close, and a cursor walk of the name file.
void BM_GroupBareWalk(benchmark::State &state)
{
    for (auto _ : state) {
        if (OLIBCFileLock(ORVA_LOCK_PW | ORVA_LOCK_GR | ORVA_LOCK_SH | ORVA_LOCK_NB, 5) != 0) {
            state.SkipWithError("lock failed");
            break;
        }
        ORVAGROUPDB *pDb = ORVAGroupDBOpen();
        int n = 0;
        if (pDb != nullptr) {
            void *pKey = nullptr;
            size_t cbKey = 0;
            void *pValue = nullptr;
            size_t cbValue = 0;
            OLIBCBdbCursorSetType(pDb->pGRPName, OLIB_BDB_CURSOR_FIRST);
            while (OLIBCBdbCursorGet(pDb->pGRPName, 1, &pKey, &cbKey, &pValue, &cbValue) == 0) {
                n++;
                OLIBCBdbCursorSetType(pDb->pGRPName, OLIB_BDB_CURSOR_NEXT);
            }
            OLIBCBdbCursorSetType(pDb->pGRPName, OLIB_BDB_CURSOR_NEXT);
            OLIBCBdbFree(pKey);
            OLIBCBdbFree(pValue);
            ORVAGroupDBClose(pDb);
        }
        OLIBCFileUnlock(ORVA_LOCK_PW | ORVA_LOCK_GR);
        if (n != kGroups + 2) {
            state.SkipWithError("walk failed");
            break;
        }
    }
}
BENCHMARK(BM_GroupBareWalk)->Repetitions(3)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char **argv)
{
    if (!Isolate()) {
        perror("account_lookup_bench: needs root for a private mount namespace; skipped");
        return 0;
    }
    if (!Lay() || !FirstOpen()) {
        fprintf(stderr, "account_lookup_bench: fixture failed (0x%04X)\n", OLIBCErrGet());
        return 1;
    }
    printf("first open (build of %d users): %.1f ms\n", kUsers, s_msFirstOpen);
    return orvabench::RunWithRatios(argc, argv,
                                    {{"BM_UserGet", "BM_Getpwnam", 1.0},
                                     {"BM_UserGetByUid", "BM_Getpwuid", 1.0},
                                     {"BM_PartLockOpenCheck", "BM_UserGet", 0},
                                     {"BM_PartLock", "BM_UserGet", 0},
                                     {"BM_GroupEnum", "BM_GroupBareWalk", 1.5}});
}
