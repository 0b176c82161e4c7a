/*
 * Checks two preparations for an upgrade: lowering the MTU of eth0 to 1500 and restoring it later,
 * and reserving and releasing the MTD driver buffer. The MTU tests use a real link in a private
 * network namespace and compare the running value, the eth0_mtu setting and the syslog. The text
 * that UPDTResetMTU saves is what UPDTRestoreMTU takes back. The buffer tests set the answer of
 * system call 405 beforehand and check the return value, the log and the message file.
 */
#include <sched.h>
#include <sys/wait.h>

#include "novator/updt.h"
#include "orva/base.h"
#include "sandbox/flash_harness.h"
#include "sandbox/harness.h"
#include "sandbox/sleep_harness.h"

using namespace orvatest;

namespace {

// eth0 as one end of a veth pair in a network namespace of this test's
// own: its driver reports 10000 Mb/s, so the MTU really changes.
void Eth0(int mtu)
{
    // The namespace has to be left before the link is added, or eth0 would be created in the
    // network the test started in. A failed ASSERT returns from this helper only, not from the
    // test that called it.
    ASSERT_EQ(unshare(CLONE_NEWNET), 0);
    int ws = RunProgram({"/usr/sbin/ip", "link", "add", "eth0", "mtu", std::to_string(mtu), "type", "veth", "peer",
                         "name", "eth0p", "mtu", std::to_string(mtu)});
    ASSERT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == 0);
}

// Skips the five characters of " mtu " and lets stoi stop at the first non-digit, so "... mtu 1500
// qdisc ..." gives 1500. The result is -1 when the output has no such field, as when eth0 does not
// exist.
int Eth0Mtu()
{
    std::string out;
    RunProgram({"/usr/sbin/ip", "-o", "link", "show", "dev", "eth0"}, &out);
    size_t pos = out.find(" mtu ");
    return pos == std::string::npos ? -1 : std::stoi(out.substr(pos + 5));
}

}  // namespace

TEST(MtuStage, LargeMtuIsSetTo1500AndBack)
{
    Eth0(9000);
    WriteFile("/etc.defaults/orvainfo.conf", "unique=\"orva_x86_nas\"\n");  // no supportMTU: supported
    WriteFile("/etc/orvainfo.conf", "eth0_mtu=\"9000\"\n");
    char szSaved[16] = {0};
    size_t mark = SyslogMark();
    // Each change of the running link waits for it: recorded and skipped.
    SleepSwitch(true);
    EXPECT_EQ(UPDTResetMTU(szSaved, sizeof(szSaved)), 1);
    // The skipped time adds up over the test: 5000 ms after the reset and 10000 ms after the
    // restore, so each change waits 5000 ms.
    EXPECT_EQ(SkippedMs(), 5000u);
    EXPECT_STREQ(szSaved, "9000");
    EXPECT_EQ(Eth0Mtu(), 1500);
    EXPECT_EQ(ReadFile("/etc/orvainfo.conf"), "eth0_mtu=\"1500\"\n");
    EXPECT_TRUE(SyslogHas(mark, "updt_reset_mtu:<digits> Change MTU Value of eth0 to 1500."));

    // A new mark keeps the entries of the reset out of the check on the restore.
    mark = SyslogMark();
    EXPECT_EQ(UPDTRestoreMTU(szSaved), 1);
    EXPECT_EQ(SkippedMs(), 10000u);
    SleepSwitch(false);
    EXPECT_EQ(Eth0Mtu(), 9000);
    EXPECT_EQ(ReadFile("/etc/orvainfo.conf"), "eth0_mtu=\"9000\"\n");
    EXPECT_TRUE(SyslogHas(mark, "updt_restore_mtu:<digits> Change MTU Value of eth0 to 9000."));
}

// Three reasons to leave the link alone: the MTU is already 1500, the model has no support, or the
// setting is missing. Only the last is logged. That "YES" gets as far as this log entry shows that
// the upper-case word counts as support.
TEST(MtuStage, NothingToChange)
{
    Eth0(1500);
    struct Case {
        const char *szDefaults;
        const char *szInfo;
        const char *szLog;  // nullptr: nothing logged
    } const cases[] = {
        {"supportMTU=\"yes\"\n", "eth0_mtu=\"1500\"\n", nullptr},
        {"supportMTU=\"no\"\n", "eth0_mtu=\"9000\"\n", nullptr},
        {"supportMTU=\"YES\"\n", "hostname=\"nas\"\n",
         "updt_reset_mtu:<digits> Failed to get MTU Value (eth0_mtu in /etc/orvainfo.conf. ORVA_ERR=[0x2000 "
         "<any>:<digits>]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.szDefaults);
        WriteFile("/etc.defaults/orvainfo.conf", c.szDefaults);
        WriteFile("/etc/orvainfo.conf", c.szInfo);
        // The preset text shows that the buffer is not written when nothing changes; an empty one
        // could not tell that from an empty result.
        char szSaved[16] = "keep";
        size_t mark = SyslogMark();
        EXPECT_EQ(UPDTResetMTU(szSaved, sizeof(szSaved)), 0);
        EXPECT_STREQ(szSaved, "keep");
        EXPECT_EQ(ReadFile("/etc/orvainfo.conf"), c.szInfo);
        EXPECT_EQ(Eth0Mtu(), 1500);
        if (c.szLog != nullptr) {
            EXPECT_TRUE(SyslogHas(mark, c.szLog));
        } else {
            EXPECT_TRUE(SyslogTextsSince(mark).empty());
        }
    }
    // Null pointers are accepted and reported as 0, the same result as no change.
    EXPECT_EQ(UPDTResetMTU(nullptr, 16), 0);
    EXPECT_EQ(UPDTRestoreMTU(nullptr), 0);
}

TEST(MtuStage, FailedChangeIsNotRestored)
{
    // No eth0 in this namespace: the setter stores the setting and fails.
    ASSERT_EQ(unshare(CLONE_NEWNET), 0);
    WriteFile("/etc.defaults/orvainfo.conf", "supportMTU=\"yes\"\n");
    WriteFile("/etc/orvainfo.conf", "eth0_mtu=\"9000\"\n");
    char szSaved[16] = {0};
    size_t mark = SyslogMark();
    EXPECT_EQ(UPDTResetMTU(szSaved, sizeof(szSaved)), 0);
    // With nothing saved, the restore below has to be given its value as a literal.
    EXPECT_STREQ(szSaved, "");
    EXPECT_TRUE(SyslogHas(mark, "updt_reset_mtu:<digits> Failed to ifconfig MTU Value(1500) of eth0. "
                                "ORVA_ERR=[0x<any> <any>:<digits>]"));
    // The configured value is kept.
    EXPECT_EQ(ReadFile("/etc/orvainfo.conf"), "eth0_mtu=\"9000\"\n");
    mark = SyslogMark();
    EXPECT_EQ(UPDTRestoreMTU("9000"), 0);
    EXPECT_TRUE(SyslogHas(mark, "updt_restore_mtu:<digits> failed to change MTU Value of eth0 to 9000."));
}

// The second argument of SysCallAnswer is the error number, 0 meaning success. The recorded calls
// show that one system call serves both directions: argument 1 reserves the buffer and 0 releases
// it.
TEST(MtdBuffer, ReserveAndRelease)
{
    SysCallAnswer(405, 0);
    size_t mark = SyslogMark();
    EXPECT_EQ(UPDTAllocMtdBuffer(), 0);
    EXPECT_EQ(UPDTFreeMtdBuffer(), 0);
    EXPECT_TRUE(SyslogTextsSince(mark).empty());
    std::vector<FkSysCall> calls = SysCalls();
    // Must be an ASSERT, since the lines below index both entries.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].n, 405);
    EXPECT_EQ(calls[0].args[0], 1);
    EXPECT_EQ(calls[1].n, 405);
    EXPECT_EQ(calls[1].args[0], 0);
}

// ENOSYS is logged but still returns 0, and no message file is left to ask the user for a reboot.
TEST(MtdBuffer, KernelWithoutTheCallIsAccepted)
{
    SysCallAnswer(405, 38 /* ENOSYS */);
    size_t mark = SyslogMark();
    EXPECT_EQ(UPDTAllocMtdBuffer(), 0);
    EXPECT_EQ(UPDTFreeMtdBuffer(), 0);
    EXPECT_TRUE(SyslogHas(mark, "updt_alloc_mtd_buffer:<digits> fail to malloc mtd driver buffer, error = 38, "
                                "Function not implemented"));
    EXPECT_TRUE(SyslogHas(mark, "updt_free_mtd_buffer:<digits> fail to malloc mtd driver buffer, error = 38, "
                                "Function not implemented"));
    EXPECT_FALSE(FileExists("/tmp/update.message"));
}

TEST(MtdBuffer, OtherFailureAsksForAReboot)
{
    SysCallAnswer(405, 12 /* ENOMEM */);
    for (int (*fn)() : {UPDTAllocMtdBuffer, UPDTFreeMtdBuffer}) {
        // Removed on each pass, so that the message left by UPDTAllocMtdBuffer cannot satisfy the
        // check on UPDTFreeMtdBuffer.
        unlink("/tmp/update.message");
        size_t mark = SyslogMark();
        EXPECT_EQ(fn(), -1);
        EXPECT_TRUE(SyslogHas(mark, "<any>:<digits> fail to malloc mtd driver buffer, error = 12, Cannot allocate memory"));
        EXPECT_EQ(ReadFile("/tmp/update.message"), "extramsg=\"Please reboot the system and upgrade immediately.\"\n");
    }
}
