// Auto-block list under concurrent writers: additions, clears in place and
// searches in separate processes at once.
#include <fcntl.h>
#include <glob.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "autoblock_list.h"
#include "orva/autoblock.h"
#include "sandbox/after_call_harness.h"
#include "sandbox/harness.h"
#include "sandbox/sleep_harness.h"

using namespace orvatest;
using abtest::kList;

namespace {

constexpr int kAdders = 8;
// Eight adders of four addresses each at once lose dozens of records without
// the list's lock, and their whole work stays short beside the clearer's
// retries.
constexpr int kPerAdder = 4;
constexpr int kSeeded = 25;
// The second round works on a list that already holds cleared records and
// the first round's additions.
constexpr int kRounds = 2;
// The list's temporary copies.
constexpr const char *kCopies = "/etc/orvaIPs.deny?*";

std::string Added(int round, int adder, int i)
{
    return "10." + std::to_string(round) + "." + std::to_string(adder) + "." + std::to_string(i);
}
std::string Seeded(int round, int i) { return "192.168." + std::to_string(round) + "." + std::to_string(i); }

// The child's exit status is the number of its failed calls. It starts
// when the parent closes the write end of go.
pid_t Spawn(const int go[2], const std::function<int()> &work)
{
    pid_t pid = fork();
    if (pid == 0) {
        close(go[1]);
        char c;
        (void)!read(go[0], &c, 1);
        _exit(std::min(work(), 100));
    }
    return pid;
}

AUTOBLOCK_MMAP_CTX Pass(int mode)
{
    struct stat st;
    AUTOBLOCK_MMAP_CTX ctx = {};
    ctx.prot = mode == AUTOBLOCK_PASS_CLEAR ? PROT_READ | PROT_WRITE : PROT_READ;
    ctx.flags = MAP_SHARED;
    ctx.mode = mode;
    ctx.lockOp = (mode == AUTOBLOCK_PASS_CLEAR ? LOCK_EX : LOCK_SH) | LOCK_NB;
    ctx.openFlags = mode == AUTOBLOCK_PASS_CLEAR ? O_RDWR : O_RDONLY;
    // The size as a login service takes it: before the open, maybe stale.
    ctx.cbFile = stat(kList, &st) == 0 && st.st_size > 0 ? static_cast<int32_t>(st.st_size) : 44;
    ctx.tNow = static_cast<uint32_t>(time(nullptr));
    ctx.szPath = kList;
    return ctx;
}

TEST(AutoBlockConcurrency, AddersClearerAndSearcher)
{
    WriteFile("/etc/orvainfo.conf", "autoblock_expriedday=\"0\"\n");
    // A caller that finds the list locked retries at a quarter of its
    // second: thirty retries still wait 7.5 s, many times the work of the
    // other callers of a round together beside a build at full load.
    SleepShorten(kShortSecondMs);
    const uint32_t tSeed = static_cast<uint32_t>(time(nullptr)) - 5;
    std::vector<abtest::Rec> seeded;
    for (int round = 0; round < kRounds; round++) {
        for (int i = 0; i < kSeeded; i++) {
            seeded.push_back({tSeed, Seeded(round, i)});
        }
    }
    abtest::Lay(seeded);

    for (int round = 0; round < kRounds; round++) {
        SCOPED_TRACE("round " + std::to_string(round));
        // The clearer starts right before the first addition puts its copy
        // in place: a clear that did not wait for the lock would land on the
        // old list and be undone by the rename. Forked before go is made:
        // holding its write end, it would keep the others from starting.
        Gated clearer([&] {
            int nFailed = 0;
            for (int i = 0; i < kSeeded; i++) {
                AUTOBLOCK_MMAP_CTX ctx = Pass(AUTOBLOCK_PASS_CLEAR);
                std::string ip = Seeded(round, i);
                nFailed += AutoBlockIMmapProcess(&ctx, -1, const_cast<char *>(ip.c_str())) == 0 ? 0 : 1;
            }
            return nFailed;
        });
        ReleaseAfterCall("rename", kCopies, 1, clearer);
        int go[2];
        ASSERT_EQ(0, pipe(go));
        std::vector<pid_t> pids;
        for (int a = 0; a < kAdders; a++) {
            pids.push_back(Spawn(go, [&, a] {
                int nFailed = 0;
                for (int i = 0; i < kPerAdder; i++) {
                    nFailed += ORVAAutoBlockIPAdd(Added(round, a, i).c_str()) == 0 ? 0 : 1;
                }
                return nFailed;
            }));
        }
        pids.push_back(Spawn(go, [&] {
            int nFailed = 0;
            for (int i = 0; i < kSeeded; i++) {
                AUTOBLOCK_MMAP_CTX ctx = Pass(AUTOBLOCK_PASS_FIND);
                std::string ip = Added(round, i % kAdders, i % kPerAdder);
                nFailed += AutoBlockIMmapProcess(&ctx, -1, const_cast<char *>(ip.c_str())) >= 0 ? 0 : 1;
            }
            return nFailed;
        }));
        close(go[0]);
        close(go[1]);
        for (pid_t pid : pids) {
            ASSERT_GT(pid, 0);
            int ws = 0;
            ASSERT_EQ(pid, waitpid(pid, &ws, 0));
            EXPECT_TRUE(WIFEXITED(ws)) << "signal " << (WIFSIGNALED(ws) ? WTERMSIG(ws) : 0);
            EXPECT_EQ(0, WIFEXITED(ws) ? WEXITSTATUS(ws) : -1);
        }
        EXPECT_TRUE(AfterCallActed());
        EXPECT_EQ(0, clearer.Result());

        std::string bytes = ReadFile(kList);
        EXPECT_EQ(0u, bytes.size() % 44);
        std::vector<std::string> live;
        for (const abtest::Rec &r : abtest::Parse(bytes)) {
            if (r.t != 0 && !r.ip.empty()) {
                live.push_back(r.ip);
            }
        }
        for (int r = 0; r <= round; r++) {
            for (int a = 0; a < kAdders; a++) {
                for (int i = 0; i < kPerAdder; i++) {
                    EXPECT_EQ(1, std::count(live.begin(), live.end(), Added(r, a, i))) << Added(r, a, i);
                }
            }
            for (int i = 0; i < kSeeded; i++) {
                EXPECT_EQ(0, std::count(live.begin(), live.end(), Seeded(r, i))) << Seeded(r, i);
            }
        }
        glob_t g;
        EXPECT_EQ(GLOB_NOMATCH, glob(kCopies, 0, nullptr, &g));
        globfree(&g);
    }
}

}  // namespace
