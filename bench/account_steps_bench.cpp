// Two configuration steps over 10,000 local users, each against a bare
// baseline measured in the same run:
// - `RemoveDocbayPriv` with every user holding the old web file manager id,
//   against one bare rewrite of the five account files a dump writes (read,
//   write beside, sync, rename). Aim: 2x.
// - `UpdateRenewUidGid` with no reserved id (nothing stored), against a bare
//   `getpwent` walk of the same files. Aim: 2x.
// Before each timed run of the first the privilege file is laid again and
// the user cache rebuilt, untimed.
//
// Measured on an 8-core development machine (Release, the machine quiet
// but for a test run pinned to other cores), medians of real time of the
// calmest runs:
//   RemoveDocbayPriv 72 ms / bare rewrite 1.29 ms = 56x (aim missed; it
//     was 5887 ms, 2857x, with one OLIBUserPrivilegeGet per user, each
//     locking, opening and checking the cache, then 90 ms while the
//     scrambler made its block tables for every stored list). All lists
//     are read under one lock and one open and stored with one dump. What
//     is left: the dump about three fifths (five files made from the cache:
//     four keyed reads per user and a walk of the privilege lists), the
//     stores of 10,000 lists and their reads the rest. Each record read
//     costs the database library 0.5-0.7 us, by key or by walk alike (a
//     dump made from walks of the four files instead of the keyed reads was
//     slower): the 50,000 reads of one dump alone take some twenty bare
//     rewrites, so the aim cannot be met while the lists live in the cache
//     and the files are made from it.
//   UpdateRenewUidGid 4.25 ms / getpwent walk 0.93 ms = 4.6x (aim missed;
//     it was 23-25 ms, then 8.3 ms with the names and the ids read by two
//     walks of the cache's name file, now one). What is left is that walk,
//     nine tenths of the time: each record read through the database's
//     1.85 interface (over half: a cursor duplicated and cleaned up inside
//     the database library for every record, every btree page read into
//     the process's own pool), every value unscrambled (a tenth) and
//     copied out, against a parse of the text file.
//
// The account files, the cache and the locks live at their fixed paths: the
// benchmark runs in a private mount namespace under a throwaway overlay
// (root needed; without it the benchmark says so and does nothing).
#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_isolate.h"
#include "bench_ratio.h"

#include "novator/steps.h"
#include "novator/updt.h"
#include "orva/base.h"
#include "orva/file.h"
#include "orva/user.h"

namespace {

using orvabench::WriteAll;

constexpr int kUsers = 10000;
const char *const kFiles[] = {"/etc/passwd", "/etc/shadow", "/etc/orvauser.conf", "/usr/orva/etc/private/smbpasswd",
                              "/etc/orvaappprivilege.conf"};
std::string s_apps;

bool Lay()
{
    std::string passwd = "root:x:0:0:root:/root:/bin/sh\n";
    std::string shadow = "root:*:20000:0:99999:7:::\n";
    std::string orvauser = "#$_@UID__INDEX@_$" + std::to_string(1026 + kUsers) + "$\n";
    std::string smb;
    for (int i = 0; i < kUsers; i++) {
        const std::string name = "user" + std::to_string(i);
        const std::string uid = std::to_string(1026 + i);
        passwd += name + ":x:" + uid + ":100::/var/services/homes/" + name + ":/sbin/nologin\n";
        shadow += name + ":$1$abcdefgh$Wq1Yx9dYv0D4Q3r2NIR8p.:20000:0:99999:7:::\n";
        orvauser += name + ":11:\n";
        smb += name + ":" + uid +
               ":NO PASSWORDXXXXXXXXXXXXXXXXXXXXX:8846F7EAEE8FB117AD06BDD830B7586C:[U          ]:LCT-5F5E1000:\n";
        s_apps += name + ":ORVA.Docbay:ORVA.FTP\n";
    }
    mkdir("/usr/orva", 0755);
    mkdir("/usr/orva/etc", 0755);
    mkdir("/usr/orva/etc/private", 0700);
    return WriteAll("/etc/passwd", passwd, 0644) && WriteAll("/etc/shadow", shadow, 0600) &&
           WriteAll("/etc/orvauser.conf", orvauser, 0644) &&
           WriteAll("/usr/orva/etc/private/smbpasswd", smb, 0600) &&
           WriteAll("/etc/orvaappprivilege.conf", s_apps, 0644) &&
           WriteAll("/etc/group", "#$_@GID__INDEX@_$65536$\nroot:x:0:\nusers:x:100:\n", 0644) &&
           WriteAll("/etc/group_desc", "", 0644) &&
           WriteAll("/etc/nsswitch.conf", "passwd: files\ngroup: files\nshadow: files\n", 0644);
}

// The privilege file with the old id for everyone, and a current cache.
bool Relay()
{
    if (!WriteAll("/etc/orvaappprivilege.conf", s_apps, 0644)) {
        return false;
    }
    // Rebuilt whatever the times say: a file laid again within the second
    // of the last dump keeps the time the cache was stamped with.
    return ORVAUserDBRebuild() == 0;
}

void BM_RemoveDocbayPriv(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        const bool fLaid = Relay();
        state.ResumeTiming();
        if (!fLaid || RemoveDocbayPriv() != 0) {
            state.SkipWithError("RemoveDocbayPriv failed");
            break;
        }
    }
}
BENCHMARK(BM_RemoveDocbayPriv)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)->ReportAggregatesOnly(true);

void BM_BareDumpRewrite(benchmark::State &state)
{
    std::vector<char> buf(1 << 16);
    for (auto _ : state) {
        for (const char *szFile : kFiles) {
            FILE *fpIn = fopen(szFile, "re");
            OLIBFILEREWRITE rw;
            if (fpIn == nullptr || OLIBCFileRewriteBegin(&rw, szFile, fpIn) != 0) {
                state.SkipWithError("begin failed");
                return;
            }
            size_t n = 0;
            while ((n = fread(buf.data(), 1, buf.size(), rw.fpIn)) > 0) {
                fwrite(buf.data(), 1, n, rw.fpOut);
            }
            if (OLIBCFileRewriteCommit(&rw) != 0) {
                state.SkipWithError("commit failed");
                return;
            }
        }
    }
}
BENCHMARK(BM_BareDumpRewrite)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

void BM_RenewUidGid(benchmark::State &state)
{
    for (auto _ : state) {
        if (UpdateRenewUidGid() != 0) {
            state.SkipWithError("UpdateRenewUidGid failed");
            break;
        }
    }
}
BENCHMARK(BM_RenewUidGid)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

void BM_GetpwentWalk(benchmark::State &state)
{
    std::vector<char> buf(4096);
    for (auto _ : state) {
        struct passwd pw;
        struct passwd *pPw = nullptr;
        int n = 0;
        setpwent();
        while (getpwent_r(&pw, buf.data(), buf.size(), &pPw) == 0 && pPw != nullptr) {
            n++;
        }
        endpwent();
        if (n != kUsers + 1) {
            state.SkipWithError("walk failed");
            break;
        }
    }
}
BENCHMARK(BM_GetpwentWalk)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char **argv)
{
    if (!orvabench::Isolate("account-steps", "512m", "512m")) {
        perror("account_steps_bench: needs root for a private mount namespace; skipped");
        return 0;
    }
    // The steps log at error priority; the host's syslog is not the place.
    setlogmask(LOG_MASK(LOG_EMERG));
    if (!Lay() || !Relay()) {
        fprintf(stderr, "account_steps_bench: fixture failed (0x%04X)\n", OLIBCErrGet());
        return 1;
    }
    return orvabench::RunWithRatios(argc, argv,
                                    {{"BM_RemoveDocbayPriv", "BM_BareDumpRewrite", 2.0},
                                     {"BM_RenewUidGid", "BM_GetpwentWalk", 2.0}});
}
