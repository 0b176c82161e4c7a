/*
 * Checks what a copy carries besides the content: the SMB attribute bits, a fourth time stamp and
 * the ACL, which an external tool copies. The harness records the attribute commands, the system
 * calls and the tool's runs, and the tests compare these records with the sequence expected. Tool
 * runs add up within a test, so later counts and indexes include the earlier copies. The last test
 * also changes names or content in the middle of a copy, to pin down which file the closing steps
 * act on.
 */
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "copy_test_util.h"
#include "orva/error.h"
#include "orva/smbattr.h"
#include "sandbox/after_call_harness.h"
#include "sandbox/flash_harness.h"
#include "sandbox/harness.h"
#include "sandbox/smb_harness.h"

using namespace orvatest;
using namespace copytest;

namespace {

const char kAclTool[] = "/usr/orva/bin/orvaacltool";

class CopyAttr : public ::testing::Test {
protected:
    void SetUp() override
    {
        TwoVolumes();
        // Call 402, which sets the fourth stamp, succeeds by default; a test that wants a refusal
        // sets another answer.
        SysCallAnswer(402, 0);
        InstallFakeProgram(kAclTool);
    }
};

std::vector<int> Cmds(const std::string &path)
{
    std::vector<int> v;
    for (const FkSmbCall &c : SmbCalls()) {
        // A folder may be recorded with a trailing slash, so both spellings count as the same
        // path.
        if (path == c.szPath || path + "/" == c.szPath) {
            v.push_back(c.cmd);
        }
    }
    return v;
}

}  // namespace

TEST_F(CopyAttr, SmbBitsAndTheFourthStampReachTheCopy)
{
    struct Case {
        uint32_t bits;
        // One command per bit, in this order: 16 for archive, 17 for hidden, 18 for system.
        std::vector<int> cmds;
    } const cases[] = {
        {0, {}},
        {ORVA_SMB_ATTR_ARCHIVE, {16}},
        {ORVA_SMB_ATTR_HIDDEN | ORVA_SMB_ATTR_SYSTEM, {17, 18}},
        {ORVA_SMB_ATTR_ARCHIVE | ORVA_SMB_ATTR_HIDDEN | ORVA_SMB_ATTR_SYSTEM, {16, 17, 18}},
    };
    int i = 0;
    for (const Case &c : cases) {
        const std::string src = "/volume1/f" + std::to_string(i), dst = "/volume2/f" + std::to_string(i);
        ++i;
        WriteFile(src, "x");
        SmbBitsSet(src, c.bits);
        ASSERT_EQ(ORVACopyFile(src.c_str(), dst.c_str(), nullptr), 0);
        // The source's bits, then the extended-attribute copy's archive bit.
        std::vector<int> want = c.cmds;
        // Archive alone therefore gives 16 twice, and a source without bits still gives one 16.
        want.push_back(16);
        EXPECT_EQ(Cmds(dst), want) << c.bits;
        EXPECT_EQ(SmbBitsOf(dst), c.bits | ORVA_SMB_ATTR_ARCHIVE);
        // The source is read but receives no attribute command.
        EXPECT_TRUE(Cmds(src).empty());
    }
    // A folder's bits likewise.
    MkdirP("/volume1/d");
    SmbBitsSet("/volume1/d", ORVA_SMB_ATTR_HIDDEN);
    ASSERT_EQ(ORVACopyDirectory("/volume1/d", "/volume2/d", nullptr), 0);
    EXPECT_EQ(Cmds("/volume2/d"), (std::vector<int>{17, 16}));

    // The stamp goes to 402 as (stamp, modification time); 0 and -1 mean none.
    for (uint32_t stamp : {1500000000u, 0u, 0xFFFFFFFFu}) {
        const std::string src = "/volume1/s" + std::to_string(stamp), dst = "/volume2/s" + std::to_string(stamp);
        WriteFile(src, "x");
        // Access and modification time differ, so the check on times[1] below would notice if the
        // wrong one were passed.
        struct timespec times[2] = {{1000000000, 0}, {1200000000, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, src.c_str(), times, 0), 0);
        SmbTime4Set(src, stamp);
        // Calls from earlier copies stay in the record; the checks count from this point.
        const size_t before = SysCalls().size();
        ASSERT_EQ(ORVACopyFile(src.c_str(), dst.c_str(), nullptr), 0);
        auto calls = SysCalls();
        if (stamp == 1500000000u) {
            ASSERT_EQ(calls.size(), before + 1);
            EXPECT_EQ(calls.back().n, 402);
            EXPECT_EQ(std::string(calls.back().szPath), dst);
            EXPECT_EQ(calls.back().times[0], 1500000000);
            EXPECT_EQ(calls.back().times[1], 1200000000);
            EXPECT_EQ(SmbTime4Of(dst), 1500000000u);
        } else {
            EXPECT_EQ(calls.size(), before) << stamp;
        }
    }
}

TEST_F(CopyAttr, RefusedRequestsAreLoggedAndTheCopyStands)
{
    WriteFile("/volume1/f", "x");
    SmbBitsSet("/volume1/f", ORVA_SMB_ATTR_ARCHIVE | ORVA_SMB_ATTR_HIDDEN);
    SmbTime4Set("/volume1/f", 1500000000u);
    // Three requests are refused independently: archive bit, hidden bit and stamp. Each must leave
    // its own log line, and none may stop the others or turn the result into a failure.
    SmbArchiveAnswer(EPERM);
    SmbFcntlAnswer(17, EPERM);
    SysCallAnswer(402, EPERM);
    size_t m = SyslogMark();
    ASSERT_EQ(ORVACopyFile("/volume1/f", "/volume2/f", nullptr), 0);
    EXPECT_EQ(ReadFile("/volume2/f"), "x");
    EXPECT_TRUE(SyslogHas(m, "copy_i_file_copy:<digits> ORVAUtime(/volume2/f): (errno:1 Operation not permitted)"));
    EXPECT_TRUE(SyslogHas(m, "copy_i_file_copy:<digits> F_SETSMB_ARCHIVE(/volume2/f): (errno:1 Operation not permitted)"));
    EXPECT_TRUE(SyslogHas(m, "copy_i_file_copy:<digits> F_SETSMB_HIDDEN(/volume2/f): (errno:1 Operation not permitted)"));
}

TEST_F(CopyAttr, ClearArchiveBitAndTheAclTool)
{
    WriteFile("/volume1/f", "x");
    SmbBitsSet("/volume1/f", ORVA_SMB_ATTR_ARCHIVE);
    ORVACOPYOPT opt = Opts();
    opt.fClearArchiveBit = 1;
    opt.fCopyACL = 1;
    opt.fEnforceACLInherit = 1;
    ASSERT_EQ(ORVACopyFile("/volume1/f", "/volume2/f", &opt), 0);
    // 15 is the command that clears the archive bit, and it goes to the source alone; the copy
    // keeps its bit.
    EXPECT_EQ(Cmds("/volume1/f"), std::vector<int>{15});
    EXPECT_EQ(SmbBitsOf("/volume1/f"), 0u);
    EXPECT_EQ(SmbBitsOf("/volume2/f"), ORVA_SMB_ATTR_ARCHIVE);
    auto calls = FakeProgramCalls(kAclTool);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].argv, (std::vector<std::string>{kAclTool, "-copy", "/volume1/f", "/volume2/f"}));
    // Inheritance is enforced after the ACL was copied, and on the destination.
    EXPECT_EQ(calls[1].argv, (std::vector<std::string>{kAclTool, "-enforce-inherit", "/volume2/f"}));

    // A tree: the folder's bit cleared after a copied entry, the ACL copied
    // for files and folders, never enforced.
    WriteFile("/volume1/d/g", "y");
    SmbBitsSet("/volume1/d", ORVA_SMB_ATTR_ARCHIVE);
    ASSERT_EQ(ORVACopyDirectory("/volume1/d", "/volume2/d", &opt), 0);
    EXPECT_EQ(SmbBitsOf("/volume1/d"), 0u);
    calls = FakeProgramCalls(kAclTool);
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[2].argv, (std::vector<std::string>{kAclTool, "-copy", "/volume1/d/g", "/volume2/d/g"}));
    // The folder's ACL comes after that of the file in it. Two runs from the single file plus
    // these two make four.
    EXPECT_EQ(calls[3].argv, (std::vector<std::string>{kAclTool, "-copy", "/volume1/d", "/volume2/d"}));

    // A failed copy clears nothing and runs nothing.
    SmbBitsSet("/volume1/f", ORVA_SMB_ATTR_ARCHIVE);
    // Without an old destination the copy has to write the file anew and so meets the write fault
    // set next.
    ASSERT_EQ(unlink("/volume2/f"), 0);
    FaultAdd(FK_OP_WRITE, "/volume2/f", 1, EIO, 0);
    EXPECT_EQ(ORVACopyFile("/volume1/f", "/volume2/f", &opt), -1);
    FaultClearAll();
    EXPECT_EQ(SmbBitsOf("/volume1/f"), ORVA_SMB_ATTR_ARCHIVE);
    EXPECT_EQ(FakeProgramCalls(kAclTool).size(), 4u);
}

// The archive bit is cleared and the ACL inheritance enforced on the very
// entries the copy held: a name given meanwhile to a link (by the share's
// owner) takes neither to another file, the copy under a new name is the
// one enforced, and a copy that is not whole leaves the source unmarked.
TEST_F(CopyAttr, TopStepsActOnTheEntriesTheCopyHeld)
{
    ORVACOPYOPT opt = Opts();
    opt.fClearArchiveBit = 1;
    opt.fEnforceACLInherit = 1;
    // Collects the enforced paths of the whole test so far, so each block below expects the
    // earlier blocks' paths as well.
    auto enforced = [] {
        std::vector<std::string> paths;
        for (const auto &c : FakeProgramCalls(kAclTool)) {
            if (c.argv.size() == 3 && c.argv[1] == "-enforce-inherit") {
                paths.push_back(c.argv[2]);
            }
        }
        return paths;
    };
    // Root's files the links point at, archive bit set.
    WriteFile("/etc/rootsrc", "r");
    // If the bit were cleared through the swapped name, this file would lose it.
    SmbBitsSet("/etc/rootsrc", ORVA_SMB_ATTR_ARCHIVE);
    WriteFile("/etc/rootdst", "r");
    {
        SCOPED_TRACE("a link put in place of the copy");
        WriteFile("/volume1/h", "x");
        ASSERT_EQ(symlink("/etc/rootdst", "/volume2/hlink"), 0);
        // By the time the destination is closed its content is written. The two names are then
        // exchanged, so the closing steps find a link at /volume2/h.
        SwapAfterCall("close", "/volume2/h", 1, "/volume2/h", "/volume2/hlink");
        ASSERT_EQ(ORVACopyFile("/volume1/h", "/volume2/h", &opt), 0);
        // Without this the block could pass merely because the swap never took place.
        ASSERT_TRUE(AfterCallActed());
        EXPECT_EQ(enforced(), std::vector<std::string>{}) << "a link is never handed to the tool";
    }
    {
        SCOPED_TRACE("a link put in place of the source");
        WriteFile("/volume1/s", "x");
        SmbBitsSet("/volume1/s", ORVA_SMB_ATTR_ARCHIVE);
        ASSERT_EQ(symlink("/etc/rootsrc", "/volume1/slink"), 0);
        SwapAfterCall("close", "/volume2/s", 1, "/volume1/s", "/volume1/slink");
        ASSERT_EQ(ORVACopyFile("/volume1/s", "/volume2/s", &opt), 0);
        ASSERT_TRUE(AfterCallActed());
        EXPECT_EQ(SmbBitsOf("/etc/rootsrc"), ORVA_SMB_ATTR_ARCHIVE);
        // After the exchange the copied file goes by the link's former name, and its bit is the
        // one cleared.
        EXPECT_EQ(SmbBitsOf("/volume1/slink"), 0u) << "the file copied is marked";
        EXPECT_EQ(enforced(), std::vector<std::string>{"/volume2/s"});
    }
    {
        SCOPED_TRACE("a new name");
        // The destination name is taken, so the callback supplies "/volume2/n (1)"; enforcing the
        // requested name would touch the older file.
        opt.pfnNewName = ORVACopyIUniqueName;
        WriteFile("/volume1/n", "new");
        WriteFile("/volume2/n", "taken");
        ASSERT_EQ(ORVACopyFile("/volume1/n", "/volume2/n", &opt), 0);
        EXPECT_EQ(ReadFile("/volume2/n (1)"), "new");
        EXPECT_EQ(enforced(), (std::vector<std::string>{"/volume2/s", "/volume2/n (1)"}));
        opt.pfnNewName = nullptr;
    }
    {
        SCOPED_TRACE("a source written during its copy");
        WriteFile("/volume1/w", "before");
        SmbBitsSet("/volume1/w", ORVA_SMB_ATTR_ARCHIVE);
        // The source changes after its content was copied. The copy still returns 0, but clearing
        // the archive bit would mark the new content as saved.
        RewriteAfterCall("close", "/volume2/w", 1, "/volume1/w", "after, longer");
        EXPECT_EQ(ORVACopyFile("/volume1/w", "/volume2/w", &opt), 0);
        ASSERT_TRUE(AfterCallActed());
        EXPECT_EQ(SmbBitsOf("/volume1/w"), ORVA_SMB_ATTR_ARCHIVE) << "not backed up: still to copy";
        // Still the two paths from before: this copy was not enforced either.
        EXPECT_EQ(enforced().size(), 2u);
    }
}
