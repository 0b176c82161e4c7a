// A share delete's unmount of the remote and ISO mounts below the share is
// bounded: an unmount program that stalls (a CIFS server gone dead) is ended
// with what it started after 60 s and the share stays, as when the unmount
// fails.
#include <sys/mount.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "orva/error.h"
#include "orva/mresult.h"
#include "orva/share.h"
#include "orva/share_set.h"
#include "sandbox/disk_harness.h"
#include "sandbox/harness.h"
#include "sandbox/stall_harness.h"
#include "share/share_test_util.h"

using namespace orvatest;

namespace {

constexpr const char *kUnmount = "/usr/orva/bin/orvamount";
const std::string kRows = "/dev/root / ext4 rw 0 0\n/dev/sdb1 /volume1 ext4 rw 0 0\n";
const std::string kCifs = "//server/gone /volume1/media/remote cifs rw 0 0\n";

// Deletes "media" (clean data) with the mount table laid in the calling
// process; its core error code, or -1.
int DeleteMedia()
{
    FakeProcMounts(kRows + kCifs);
    if (::testing::Test::HasFailure()) {
        return -1;
    }
    const char *rgszNames[] = {"media"};
    OLIBMRESULT *pResult = OLIBCMResultAlloc();
    ORVAShareDelete(const_cast<char **>(rgszNames), 1, 1, &pResult);
    const int code = pResult != nullptr && pResult->nItems == 1 ? static_cast<int>(pResult->rgCoreErrors[0]) : -1;
    OLIBCMResultFree(pResult);
    umount2("/proc/self/mounts", MNT_DETACH);
    return code;
}

bool Stored(const char *szName)
{
    ORVASHARE *pShare = sharetest::GetShare(szName);
    ORVAShareFree(pShare);
    return pShare != nullptr;
}

}  // namespace

TEST(ShareDeleteUnmount, StalledUnmountIsEndedAfterItsBound)
{
    const struct {
        bool fStalls;
        Stall stall;
        bool fHolds;  // the caller waits for it
    } rgCases[] = {
        {false, Stall::kStopsItself, false},  // answers
        {true, Stall::kStopsItself, true},
        {true, Stall::kOutlivesTheBound, true},
        // Its output goes nowhere the caller reads: it ended, and so did the unmount.
        {true, Stall::kLeavesAHelper, false},
    };
    for (const auto &c : rgCases) {
        SCOPED_TRACE(c.fStalls ? StallName(c.stall) : "answers");
        sharetest::SetUpShares("[global]\n\tworkgroup=WORK\n[media]\n\tpath=/volume1/media\n\twriteable=yes\n");
        MountTmpfs("/volume1");
        MkdirP("/volume1/media/remote", 0777);
        WriteFile("/volume1/media/f", "data", 0644);
        FakeProgram unmount;
        // A good unmount takes the row away, as the kernel would.
        unmount.script = "for f in /.sandbox/mounts.*; do printf '" + kRows + "' > \"$f\"; done\n";
        if (c.fStalls) {
            AddStall(unmount, c.stall);
        }
        InstallFakeProgram(kUnmount, unmount);
        const size_t mark = SyslogMark();
        const HeldCall held = CallHeldByStall(DeleteMedia, c.fHolds);
        ASSERT_TRUE(held.fReturned) << "after " << held.realSec << " s";
        ASSERT_EQ(FakeProgramCalls(kUnmount).size(), 1u);
        EXPECT_EQ(FakeProgramCalls(kUnmount)[0].argv,
                  (std::vector<std::string>{kUnmount, "--remove", "/volume1/media/remote"}));
        if (!c.fHolds) {
            EXPECT_EQ(held.result, 0);
            EXPECT_FALSE(Stored("media"));
            EXPECT_EQ(held.spentMs, 0u);
            EXPECT_LT(held.realSec, 20);
        } else {
            // As a failed unmount: the share and its data stay.
            EXPECT_EQ(held.result, 0x2C00);
            EXPECT_TRUE(Stored("media"));
            EXPECT_EQ(ReadFile("/volume1/media/f"), "data");
            EXPECT_TRUE(SyslogHas(mark,
                                  "fs_iso_remote_unmount:<digits> Fail to umount /volume1/media/remote[0x2E00 "
                                  "<any>]"));
            EXPECT_TRUE(SyslogHas(mark,
                                  "share_delete_one:<digits> Fail to delete share (media, /volume1/media), "
                                  "because fail to unmount iso/remote mount points"));
            // 60 s spent on the stand-in clock, and no more.
            EXPECT_GE(held.spentMs + static_cast<uint64_t>(held.realSec * 1000) + 1, 60000u);
            EXPECT_LE(held.spentMs, 60000u + 20);
            EXPECT_LT(held.realSec, 20);
            ASSERT_GT(held.pgid, 0);
            EXPECT_EQ(GroupLeft(held.pgid), std::vector<pid_t>{});
        }
        EndStall();
        umount2("/volume1", MNT_DETACH);
    }
}
