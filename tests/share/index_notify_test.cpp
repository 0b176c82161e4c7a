#include <signal.h>
#include <stdint.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "index_test_util.h"
#include "orva/error.h"
#include "sandbox/planted_harness.h"
#include "sandbox/rename_probe_harness.h"
#include "sandbox/sleep_harness.h"

using namespace indextest;

namespace {

// The request as the daemon must see it: typed here byte by byte.
std::string Request(int32_t op, const std::string &name)
{
    std::string bytes(500, '\0');
    memcpy(&bytes[0], &op, 4);
    memcpy(&bytes[4], name.data(), name.size());
    return bytes;
}

TEST(FIndexNotify, RequestIsFiveHundredZeroFilledBytes)
{
    SetUpIndex();
    IndexDaemon daemon(IndexDaemon::kAnswer, 0);
    const std::string longName(600, 'L');
    EXPECT_EQ(ORVAFIndexNotify("docs", 0), 0);
    EXPECT_EQ(ORVAFIndexNotify(nullptr, 1), 0);
    EXPECT_EQ(ORVAFIndexNotify(longName.c_str(), 0x01020304), 0);
    const std::vector<std::string> requests = daemon.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0], Request(0, "docs"));
    EXPECT_EQ(requests[1], Request(1, ""));
    EXPECT_EQ(requests[2], Request(0x01020304, std::string(492, 'L')));
}

TEST(FIndexNotify, RefusalKeepsTheErrorRecord)
{
    SetUpIndex();
    IndexDaemon daemon(IndexDaemon::kAnswer, -5);
    OLIBCErrSet(0x1234);
    EXPECT_EQ(ORVAFIndexNotify("docs", 1), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x1234u);
}

TEST(FIndexNotify, NoListener)
{
    SetUpIndex();
    EXPECT_EQ(ORVAFIndexNotify("docs", 0), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0900u);
}

TEST(FIndexNotify, FileIndexSwitchedOff)
{
    SetUpIndex("supportphoto=\"yes\"\n");
    IndexDaemon daemon(IndexDaemon::kAnswer, 0);
    EXPECT_EQ(ORVAFIndexNotify("docs", 0), -1);
    EXPECT_EQ(OLIBCErrGet(), 0xD100u);
    EXPECT_TRUE(daemon.Requests().empty());
}

TEST(FIndexNotify, DaemonClosingEarlyDoesNotKillTheCaller)
{
    SetUpIndex();
    {
        IndexDaemon daemon(IndexDaemon::kCloseAfter);
        EXPECT_EQ(ORVAFIndexNotify("docs", 0), -1);
        EXPECT_EQ(OLIBCErrGet(), 0x0A00u);
    }
    // A daemon that closes before reading: the request meets a closed peer.
    // SIGPIPE is blocked in the child, so a raised one stays pending.
    IndexDaemon daemon(IndexDaemon::kCloseAtOnce);
    const int status = InChild([] {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGPIPE);
        sigprocmask(SIG_BLOCK, &set, nullptr);
        for (int i = 0; i < 200; i++) {
            if (ORVAFIndexNotify("docs", 0) != -1 || (OLIBCErrGet() != 0x0A00u && OLIBCErrGet() != 0x0B00u)) {
                return 2;
            }
        }
        sigpending(&set);
        return sigismember(&set, SIGPIPE) ? 3 : 0;
    });
    EXPECT_EQ(status, 0);
}

// Another user's listener at the name gets nothing and counts as no daemon.
TEST(FIndexNotify, UsersListenerGetsNothing)
{
    SetUpIndex();
    orvatest::SleepSwitch(true, true, true);
    UserListener listener(UserListener::kAccepts);
    EXPECT_EQ(ORVAFIndexNotify("docs", 0), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0900u);
    EXPECT_EQ(listener.BytesRead(), 0);
}

// One that never takes the connection holds the caller 10 s at most, the
// connect counted in the same limit as the reply; another user's is not
// even tried.
TEST(FIndexNotify, UsersListenerNeverAccepting)
{
    SetUpIndex();
    for (uid_t uid : {1000u, 0u}) {
        SCOPED_TRACE(uid);
        UserListener listener(UserListener::kNeverAccepts, uid);
        orvatest::SleepSwitch(true, true, true);
        int result = -1;
        ASSERT_TRUE(orvatest::ReturnsWithin(
            60, [] { return ORVAFIndexNotify("docs", 0) == -1 && OLIBCErrGet() == 0x0900u ? 0 : 1; }, &result));
        EXPECT_EQ(result, 0);
        EXPECT_GE(orvatest::SkippedMs(), uid == 0 ? 9000u : 0u);
        EXPECT_LE(orvatest::SkippedMs(), uid == 0 ? 10000u : 0u);
    }
}

// A link or a second name at the daemon's name leads to another root
// daemon's socket: it gets nothing, as if no daemon were there.
TEST(FIndexNotify, LinkOrSecondNameToAnotherRootListener)
{
    SetUpIndex();
    // Another root daemon's socket, bound in a folder of root's own.
    const std::string other = orvatest::ReplacementPath("/tmp", "otherd.sck");
    const char *const kOther = other.c_str();
    IndexDaemon otherDaemon(IndexDaemon::kAnswer, 0, kOther);
    for (bool fHardLink : {false, true}) {
        SCOPED_TRACE(fHardLink ? "second name" : "link");
        unlink(ORVA_FINDEX_SOCKET);
        ASSERT_EQ(fHardLink ? link(kOther, ORVA_FINDEX_SOCKET) : symlink(kOther, ORVA_FINDEX_SOCKET), 0);
        EXPECT_EQ(ORVAFIndexNotify("docs", 0), -1);
        EXPECT_EQ(OLIBCErrGet(), 0x0900u);
    }
    EXPECT_TRUE(otherDaemon.Requests().empty());
}

// A daemon that takes the request and never answers holds the caller 10 s,
// counted on the monotonic clock: spent on the stand-in clock.
TEST(FIndexNotify, SilentDaemonTimesOut)
{
    SetUpIndex();
    IndexDaemon daemon(IndexDaemon::kSilent);
    orvatest::SleepSwitch(true, true, true);
    int result = -1;
    ASSERT_TRUE(orvatest::ReturnsWithin(
        60, [] { return ORVAFIndexNotify("docs", 0) == -1 && OLIBCErrGet() == 0x0A00u ? 0 : 1; }, &result));
    EXPECT_EQ(result, 0);
    EXPECT_GE(orvatest::SkippedMs(), 9900u);
    EXPECT_LE(orvatest::SkippedMs(), 10000u);
}

}  // namespace
