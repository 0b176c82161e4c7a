// Moving a share's data between volumes in stages through "@tmp".
#include <errno.h>
#include <ftw.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "orva/error.h"
#include "orva/share_move.h"
#include "fakekernel/fakekernel_state.h"
#include "sandbox/after_call_harness.h"
#include "sandbox/harness.h"
#include "sandbox/planted_harness.h"
#include "sandbox/staged_swap_harness.h"
#include "share_move_test_util.h"

using namespace orvatest;
using namespace sharemovetest;

namespace {

// "/volume1/docs": files at two levels, a folder's attribute entry and the
// folder's own entry in "/volume1/@eaDir".
void LayDocs(const std::string &dir = "/volume1/docs")
{
    MkdirP(dir, 0755);
    WriteFile(dir + "/a.txt", "alpha\n", 0640);
    // The length is given because the text begins with a NUL byte; built from the bare literal the
    // string would come out empty.
    WriteFile(dir + "/sub/b.bin", std::string("\x00\x01\x02\xff", 4), 0600);
    WriteFile(dir + "/sub/deeper/c", std::string(300000, 'c'), 0644);
    // Tree() leaves "@eaDir" out, so a test that cares whether attribute entries followed has to
    // read this file by its path.
    WriteFile(dir + "/@eaDir/a.txt/ORVA@x", "a-x", 0644);
}

// The argument lists of the ACL tool's runs, in the order the recorder returns them. The program
// name, argv[0], is dropped, so a row reads {"-copy", source, destination}.
std::vector<std::vector<std::string>> AclCalls()
{
    std::vector<std::vector<std::string>> v;
    for (const FakeCall &call : FakeProgramCalls(kAclTool)) {
        v.push_back(std::vector<std::string>(call.argv.begin() + 1, call.argv.end()));
    }
    return v;
}

// Step 3 does the work of steps 1 and 2 in one call: it copies into "/volume2/@tmp/docs", moves
// that copy to "/volume2/docs", then removes the source and its attribute entry.
TEST_F(ShareMoveTest, StepThreeMovesDocsToTheOtherVolume)
{
    LayDocs();
    // This entry lies in the parent's store, outside "/volume1/docs", so the step must carry it
    // separately; copying the folder's tree would miss it.
    WriteFile("/volume1/@eaDir/docs/ORVA@x", "docs-x", 0644);
    // A staged copy left by an earlier failure goes before the new copy.
    WriteFile("/volume2/@tmp/docs/stale", "old", 0644);
    // Taken before the call because the source is gone afterwards. The picture does not depend on
    // the folder's own path, so trees on two volumes can be compared.
    const std::string before = Tree("/volume1/docs");
    ORVACOPYOPT opt = {};
    opt.fMove = 1;
    ASSERT_EQ(ORVAShareMove("/volume1/docs", "/volume2/docs", 3, &opt), 0) << std::hex << OLIBCErrGet();
    EXPECT_EQ(opt.fMove, 1u) << "the caller's options are its own";
    // The ACL tool is expected to run below although fCopyACL is 0 here, and the field must still
    // read 0 after the call.
    EXPECT_EQ(opt.fCopyACL, 0u);
    EXPECT_EQ(Tree("/volume2/docs"), before);
    // LayDocs made the source 0755, so 0777 comes from the move. Tree() pictures what is below the
    // folder, so the folder's own mode needs this separate check.
    EXPECT_EQ(ModeOf("/volume2/docs"), 0777u);
    EXPECT_EQ(ReadFile("/volume2/@eaDir/docs/ORVA@x"), "docs-x");
    EXPECT_EQ(ReadFile("/volume2/docs/@eaDir/a.txt/ORVA@x"), "a-x");
    EXPECT_FALSE(Exists("/volume2/@tmp/docs"));
    EXPECT_FALSE(Exists("/volume2/@tmp/@eaDir/docs"));
    EXPECT_FALSE(Exists("/volume1/docs"));
    EXPECT_FALSE(Exists("/volume1/@eaDir/docs"));
    // The copy runs the ACL tool per entry; the move into place once more
    // from the source to the destination.
    const std::vector<std::vector<std::string>> acl = AclCalls();
    ASSERT_FALSE(acl.empty());
    // The last call names the source and the final path, not "@tmp", so it belongs to the move
    // into place and follows all the calls made for single entries.
    EXPECT_EQ(acl.back(), (std::vector<std::string>{"-copy", "/volume1/docs", "/volume2/docs"}));
    bool fStagedFile = false;
    for (const auto &args : acl) {
        // The comparison binds tighter than |=, so the flag becomes true on the first matching row
        // and stays true whatever rows follow.
        fStagedFile |= args == std::vector<std::string>{"-copy", "/volume1/docs/a.txt", "/volume2/@tmp/docs/a.txt"};
    }
    EXPECT_TRUE(fStagedFile) << "ACLs copied entry by entry";
}

TEST_F(ShareMoveTest, StepTwoWithEqualPathsKeepsTheSource)
{
    // As a decryption does: the clear copy staged, then put in place of the
    // folder it came from.
    // A file saved between the steps is the account's: it stays.
    LayDocs();
    // With equal paths the copy is staged at "/volume1/@tmp/docs", on the source's own volume, and
    // the folder stays as it was.
    ASSERT_EQ(ORVAShareMove("/volume1/docs", "/volume1/docs", 1, nullptr), 0) << std::hex << OLIBCErrGet();
    // Written after the staging, so the staged copy lacks it. If step 2 put that copy in place of
    // the folder, this file would be missing from the tree compared below.
    WriteFile("/volume1/docs/only-in-the-old-folder", "x", 0644);
    const std::string before = Tree("/volume1/docs");
    ASSERT_EQ(ORVAShareMove("/volume1/docs", "/volume1/docs", 2, nullptr), 0) << std::hex << OLIBCErrGet();
    EXPECT_EQ(Tree("/volume1/docs"), before);
    // Names() hides nothing but "@eaDir", so a staged copy's ".orvamove." record left in "@tmp"
    // would fail this check too.
    EXPECT_EQ(Names("/volume1/@tmp"), "") << "no staged copy, no old folder left aside";
}

TEST_F(ShareMoveTest, RefusalsTouchNothing)
{
    struct Row {
        const char *szSrc;
        const char *szDst;
        // As the tests here use them: 1 stages the copy, 2 moves it into place, 3 does both, 4
        // removes the staged copy and 8 copies straight into an existing destination. 0, 5, 6 and
        // 7 are refused.
        int step;
        // Wider than the 32-bit error code, so that -1 cannot be mistaken for one.
        int64_t err;  // -1: none asked for
    };
    const Row rows[] = {
        {"/tmp/docs", "/volume2/docs", 1, 0x0D00},
        {"/volume1/docs", "/srv/docs", 3, 0x0D00},
        {"/tmp/docs", "/volume2/docs", 2, 0x0D00},
        {"/volume1/docs", "/tmp/docs", 8, 0x0D00},
        {"/volume1/docs", "/tmp/docs", 4, 0x0D00},
        {nullptr, "/volume2/docs", 3, 0x0D00},
        {"/volume1/docs", nullptr, 1, 0x0D00},
        {"/volume1/../volume2/docs", "/volume2/docs2", 3, 0x0D00},
        {"/volume1/docs", "/volume2", 3, 0x0D00},
        {"/volume1/docs", "/volume2/docs/", 3, 0x0D00},
        // One inside the other: the clean-up of one would take the other.
        {"/volume1/docs", "/volume1/docs/sub", 3, 0x0D00},
        {"/volume1/docs/sub", "/volume1/docs", 3, 0x0D00},
        {"/volume1/@tmp/docs", "/volume1/docs", 1, 0x0D00},
        {"/volume1/docs", "/volume9/docs", 1, 0x8300},
        {"/volume1/docs", "/volume8/docs", 3, 0x8300},
        {"/volume1/docs", "/volume9/docs", 8, 0x8300},
        {"/volume1/docs", "/volume7/docs", 3, 0x8400},
        {"/volume1/docs", "/volume7/docs", 8, 0x8400},
        {"/volume1/docs", "/volume2/docs", 5, -1},
        {"/volume1/docs", "/volume2/docs", 6, -1},
        {"/volume1/docs", "/volume2/docs", 7, -1},
        {"/volume1/docs", "/volume2/docs", 0, -1},
    };
    // The source, the destination and a staged copy all exist beforehand, so a refused call that
    // went ahead with a copy, move or clean-up would have something to change.
    LayDocs();
    MkdirP("/volume1/@tmp/docs", 0755);
    MkdirP("/volume2/docs", 0755);
    WriteFile("/volume2/@tmp/docs/staged", "s", 0644);
    std::string before;
    for (const char *sz : {"/volume1", "/volume2", "/volume7"}) {
        // The pictures of the three volumes are joined into one text; a change on any of them
        // makes the later comparison fail.
        before += Tree(sz);
    }
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.szSrc ? row.szSrc : "(null)") + " -> " + (row.szDst ? row.szDst : "(null)") +
                     " step " + std::to_string(row.step));
        // Cleared for each row, or the code left by the previous row could satisfy this one.
        OLIBCErrSet(0);
        EXPECT_EQ(ORVAShareMove(row.szSrc, row.szDst, row.step, nullptr), -1);
        if (row.err >= 0) {
            EXPECT_EQ(OLIBCErrGet(), static_cast<uint32_t>(row.err));
        }
        std::string after;
        for (const char *sz : {"/volume1", "/volume2", "/volume7"}) {
            after += Tree(sz);
        }
        // Checked after each row and against the first picture, so the trace names the row that
        // changed something.
        EXPECT_EQ(after, before);
    }
    // These two are not in the pictures above; a call that created the missing volume's folder
    // while preparing "@tmp" would show up here.
    EXPECT_FALSE(Exists("/volume8"));
    EXPECT_FALSE(Exists("/volume9"));
    EXPECT_TRUE(FakeProgramCalls(kAclTool).empty());
}

TEST_F(ShareMoveTest, RefusalLogs)
{
    LayDocs();
    // The mark limits each search to lines logged after it, so a message from an earlier call
    // cannot satisfy a later check.
    size_t mark = SyslogMark();
    EXPECT_EQ(ORVAShareMove("/volume1/docs", "/volume9/docs", 1, nullptr), -1);
    EXPECT_TRUE(SyslogHas(mark, "<any>:<digits> Failed to get volume info = /volume9/docs, orvaerr=[0x<any>]"));
    mark = SyslogMark();
    EXPECT_EQ(ORVAShareMove("/volume1/docs", "/volume7/docs", 1, nullptr), -1);
    EXPECT_TRUE(SyslogHas(mark, "share_move_copy_to_tmp:<digits> /volume7 is crashed"));
    mark = SyslogMark();
    // Step 2 needs a source and logs its absence, whereas step 4 accepts a null source, as
    // StepFourRemovesOnlyTheStagedCopy shows.
    EXPECT_EQ(ORVAShareMove(nullptr, "/volume2/docs", 2, nullptr), -1);
    EXPECT_TRUE(SyslogHas(mark, "share_move_from_tmp:<digits> Parameters error."));
}

// The "@database/mysql" path is treated differently from a share: its missing parent is created,
// both folders end up 0700 instead of the 0777 a share gets, and the move into place runs no ACL
// tool.
TEST_F(ShareMoveTest, MysqlUnderDatabaseGetsItsParentAndMode0700WithoutAcl)
{
    for (bool fFileInTheWay : {false, true}) {
        SCOPED_TRACE(fFileInTheWay ? "a file named @database" : "no @database");
        // The second pass must start without the "@database" folder that the first one created, or
        // the file could not be written at that name.
        ASSERT_EQ(RunProgram({"/bin/rm", "-rf", "/volume2/@database", "/volume2/@tmp"}), 0);
        // Laid anew on each pass because a successful step 2 removes the source.
        LayDocs("/volume1/@database/mysql");
        if (fFileInTheWay) {
            WriteFile("/volume2/@database", "in the way", 0644);
        }
        const std::string before = Tree("/volume1/@database/mysql");
        ASSERT_EQ(ORVAShareMove("/volume1/@database/mysql", "/volume2/@database/mysql", 1, nullptr), 0);
        // Counted between the steps: staging may run the ACL tool, and the claim is about step 2
        // alone, which must add no call.
        const size_t cAcl = FakeProgramCalls(kAclTool).size();
        ASSERT_EQ(ORVAShareMove("/volume1/@database/mysql", "/volume2/@database/mysql", 2, nullptr), 0)
            << std::hex << OLIBCErrGet();
        // In the second pass a plain file held this name, so the step has to replace it with a
        // folder before "mysql" can be put below it.
        EXPECT_EQ(ModeOf("/volume2/@database"), 0700u);
        EXPECT_EQ(ModeOf("/volume2/@database/mysql"), 0700u);
        EXPECT_EQ(Tree("/volume2/@database/mysql"), before);
        EXPECT_FALSE(Exists("/volume1/@database/mysql"));
        EXPECT_EQ(FakeProgramCalls(kAclTool).size(), cAcl) << "no ACL tool on the database folder";
    }
}

TEST_F(ShareMoveTest, StepEightFillsTheMountedEncryptedFolder)
{
    // The clear data beside the share, the encrypted view bound on the
    // share's path.
    LayDocs("/volume2/docs_bkp");
    // The bind mount needs both folders to exist. Whatever is written below "/volume2/docs" then
    // lands in "/volume2/@docs@".
    MkdirP("/volume2/@docs@", 0700);
    MkdirP("/volume2/docs", 0755);
    ASSERT_EQ(mount("/volume2/@docs@", "/volume2/docs", nullptr, MS_BIND, nullptr), 0) << strerror(errno);
    const std::string before = Tree("/volume2/docs_bkp");
    ORVACOPYOPT opt = {};
    ASSERT_EQ(ORVAShareMove("/volume2/docs_bkp", "/volume2/docs", 8, &opt), 0) << std::hex << OLIBCErrGet();
    // Read through the backing folder: this proves that the data went through the mount. A mount
    // point cannot be replaced by a rename, which is why step 8 fills the folder instead of moving
    // a staged copy over it.
    EXPECT_EQ(Tree("/volume2/@docs@"), before);
    EXPECT_FALSE(Exists("/volume2/docs_bkp"));
    EXPECT_EQ(Names("/volume2/@tmp"), "") << "the clear copy is not left in @tmp";
    EXPECT_EQ(opt.fCopyACL, 0u);
}

TEST_F(ShareMoveTest, PathHelpers)
{
    char sz[64];
    EXPECT_EQ(ShareMoveVolPathGet("/volume1/docs/sub", sz, sizeof(sz)), 0);
    EXPECT_STREQ(sz, "/volume1");
    EXPECT_EQ(ShareMoveBaseNameGet("/volume1/docs/sub", sz, sizeof(sz)), 0);
    EXPECT_STREQ(sz, "sub");
    EXPECT_EQ(ShareMoveParentDirGet("/volume1/docs/sub", sz, sizeof(sz)), 0);
    EXPECT_STREQ(sz, "/volume1/docs");
    // Without a slash there is no parent to cut off, and the text comes back unchanged with
    // success; ShareMoveBaseNameGet refuses the same input below.
    EXPECT_EQ(ShareMoveParentDirGet("docs", sz, sizeof(sz)), 0);
    EXPECT_STREQ(sz, "docs");
    size_t mark = SyslogMark();
    // A volume path needs something after the volume's name; "/volume1" by itself is refused and
    // logged.
    EXPECT_EQ(ShareMoveVolPathGet("/volume1", sz, sizeof(sz)), -1);
    EXPECT_TRUE(SyslogHas(mark, "share_move_vol_path_get:<digits> Bad parameters: /volume1"));
    mark = SyslogMark();
    EXPECT_EQ(ShareMoveBaseNameGet("docs", sz, sizeof(sz)), -1);
    EXPECT_TRUE(SyslogHas(mark, "share_move_base_name_get:<digits> Bad parameters: docs"));
    // Never a cut text: it would name another folder.
    EXPECT_EQ(ShareMoveVolPathGet("/volume1/docs", sz, 8), -1);
    // The sizes count the ending NUL: "docs" needs 5 bytes and gets 4, and "/volume1" needs 9 and
    // gets 8. Each call must fail rather than return a shortened name.
    EXPECT_EQ(ShareMoveBaseNameGet("/volume1/docs", sz, 4), -1);
    EXPECT_EQ(ShareMoveParentDirGet("/volume1/docs", sz, 8), -1);
    // A null path, a null buffer and a size of 0 fail without a log line, unlike the unusable
    // texts above, which are logged.
    mark = SyslogMark();
    EXPECT_EQ(ShareMoveVolPathGet(nullptr, sz, sizeof(sz)), -1);
    EXPECT_EQ(ShareMoveBaseNameGet("/volume1/docs", nullptr, 10), -1);
    EXPECT_EQ(ShareMoveParentDirGet("/volume1/docs", sz, 0), -1);
    EXPECT_TRUE(SyslogTextsSince(mark).empty());
}

// ---- Lost data ----------------------------------------------------------

// Regular files below dir (the attribute store left out).
size_t g_cFiles;
// Callback for nftw. FTW_F also covers FIFOs and devices, hence the check for a regular file;
// returning 0 keeps the walk going.
int CountFile(const char *, const struct stat *pSt, int flag, struct FTW *)
{
    if (flag == FTW_F && S_ISREG(pSt->st_mode)) {
        g_cFiles++;
    }
    return 0;
}
// nftw passes no context to its callback, so the count travels through g_cFiles and is reset on
// each call. A folder that does not exist yet gives 0, so this may be asked before the copy has
// begun. FTW_PHYS keeps links from being followed.
size_t FilesBelow(const char *szDir)
{
    g_cFiles = 0;
    nftw(szDir, CountFile, 8, FTW_PHYS);
    return g_cFiles;
}

// Answers "cancel" once, as soon as three files are in the copy, and never
// again: the step must remember it.
const char *g_szCopy;
// How often the callback has answered "cancel" since a test last reset it; it also serves as the
// switch that stops a second answer.
int g_cCancels;
int CancelAfterThird(void)
{
    // The counter is tested first, so after the one cancel the folder is no longer walked. In the
    // step 8 rows "there-before" already counts as one file, so two more bring the total to three.
    if (g_cCancels == 0 && FilesBelow(g_szCopy) >= 3) {
        g_cCancels++;
        return 1;
    }
    return 0;
}

// Adds four files of 1000 to 1003 bytes in "more", which gives the cancel further files to stop
// before and the mkdir fault a folder to hit.
void LayManyDocs(const std::string &dir)
{
    LayDocs(dir);
    for (int i = 0; i < 4; i++) {
        WriteFile(dir + "/more/f" + std::to_string(i), std::string(1000 + i, 'm'), 0644);
    }
}

// One failure to inject: the operation, the path it strikes and the errno it returns. The copy
// test prefixes szPattern with the copy's folder; the tests of the move into place and of step 8
// give whole paths.
struct Fault {
    const char *szWhat;
    // FK_OP_NONE installs no fault; the row then cancels through the options' callback instead.
    FkOp op;
    const char *szPattern;  // below the copy's folder
    int err;
};

TEST_F(ShareMoveTest, FailedCopyKeepsTheSourceAndLeavesNoPartialCopy)
{
    const Fault kWrite = {"EIO on a write", FK_OP_WRITE, "/sub/*", EIO};
    const Fault kMkdir = {"EIO creating a folder", FK_OP_MKDIR, "/more", EIO};
    const Fault kCancel = {"cancel after the third file", FK_OP_NONE, "", 0};
    // Zero and NULL options alike: as written both skipped failed entries
    // and the step went on to remove the source.
    const struct {
        int step;
        Fault fault;
        bool fNullOpt;
    } rows[] = {
        {3, kWrite, false}, {3, kWrite, true},  {3, kMkdir, false},  {3, kCancel, false},
        {8, kWrite, true},  {8, kMkdir, false}, {8, kCancel, false},
    };
    for (const auto &[step, fault, fNullOpt] : rows) {
        SCOPED_TRACE(std::string(fault.szWhat) + ", step " + std::to_string(step) +
                     (fNullOpt ? ", no options" : ", zero options"));
        // Rows share the same paths, and a step 8 row leaves files in the destination, so
        // everything is removed and laid again for each one.
        ASSERT_EQ(RunProgram({"/bin/rm", "-rf", "/volume2/docs", "/volume2/@tmp", "/volume1/docs"}), 0);
        LayManyDocs("/volume1/docs");
        MkdirP("/volume2/docs", 0755);  // step 8: the mounted view
        // Step 8 must take out what it copied and still leave this older file; step 3 must not
        // touch the live destination at all when its staging fails.
        WriteFile("/volume2/docs/there-before", "kept", 0644);
        const std::string before = Tree("/volume1/docs");
        const std::string dstBefore = Tree("/volume2/docs");
        // Where the step writes: step 8 goes directly into the destination, the others into
        // "@tmp". The faults and the cancel's file count both have to aim at this folder.
        const std::string copy = step == 8 ? "/volume2/docs" : "/volume2/@tmp/docs";
        ORVACOPYOPT opt = {};
        if (fault.op == FK_OP_NONE) {
            // The pointer borrows from this pass's string, which outlives the call below; the next
            // cancel row sets it anew.
            g_szCopy = copy.c_str();
            g_cCancels = 0;
            opt.pfnCancel = CancelAfterThird;
        } else {
            FaultAdd(fault.op, copy + fault.szPattern, 1, fault.err);
        }
        const size_t mark = SyslogMark();
        OLIBCErrSet(0);
        EXPECT_EQ(ORVAShareMove("/volume1/docs", "/volume2/docs", step, fNullOpt ? nullptr : &opt), -1);
        // Removed before the checks so that no fault is still armed while they and the next row's
        // set-up run.
        FaultClearAll();
        // A failed copy gives the same code whether the cause was a write, a mkdir or a cancel,
        // and in both steps.
        EXPECT_EQ(OLIBCErrGet(), 0x3B00u);
        EXPECT_EQ(Tree("/volume1/docs"), before);
        if (step == 8) {
            EXPECT_EQ(Tree("/volume2/docs"), dstBefore) << "what the copy put there is taken out";
            EXPECT_TRUE(SyslogHas(mark,
                                  "share_move_encrypt:<digits> Failed to copy share to other "
                                  "volume:/volume1/docs, szDestPath:/volume2/docs, orvaerr=[0x<any>]"));
        } else {
            EXPECT_FALSE(Exists("/volume2/@tmp/docs"));
            EXPECT_EQ(Tree("/volume2/docs"), dstBefore);
            EXPECT_TRUE(SyslogHas(mark,
                                  "share_move_copy_to_tmp:<digits> Failed to copy share to other "
                                  "volume:/volume1/docs, szDestPath:/volume2/@tmp/docs, "
                                  "orvaerr=[0x<any>]"));
        }
        if (fault.op == FK_OP_NONE) {
            // Proves that the cancel was reached. As later questions are answered with 0, the
            // failure also shows that the step acted on a single yes.
            EXPECT_EQ(g_cCancels, 1);
        }
    }
}

// The source paths reported to RecordError, in order. They are kept in a global because the
// callback is a plain function pointer without a context argument.
std::vector<std::string> g_errors;
void RecordError(const char *szPath, uint32_t)
{
    g_errors.push_back(szPath);
}

TEST_F(ShareMoveTest, CopyStopsAtTheFirstFailedEntry)
{
    LayManyDocs("/volume1/docs");
    ORVACOPYOPT opt = {};
    opt.pfnError = RecordError;
    g_errors.clear();
    // Every file below "sub" fails: the copy must not go on past the first.
    FaultAdd(FK_OP_WRITE, "/volume2/@tmp/docs/sub/*", 1, EIO, 0);
    EXPECT_EQ(ORVAShareMove("/volume1/docs", "/volume2/docs", 1, &opt), -1);
    FaultClearAll();
    ASSERT_EQ(g_errors.size(), 1u) << "the caller hears of the failure once";
    // rfind with position 0 tests for a prefix. "sub" holds "b.bin" and "deeper/c", and which one
    // is copied first depends on the directory order, so the name itself is left open. The path
    // reported is the source's, not the staged one.
    EXPECT_EQ(g_errors[0].rfind("/volume1/docs/sub/", 0), 0u) << g_errors[0];
    EXPECT_EQ(opt.pfnError, RecordError);
    // The copy stopped at its first failure although the caller did not ask for that, and the
    // caller's field must not show it.
    EXPECT_EQ(opt.fStopOnError, 0u);
}

TEST_F(ShareMoveTest, FullVolumeKeepsTheSource)
{
    // An ASSERT inside the helper returns from the helper alone; this wrapper makes the test stop
    // as well. The image has 4194304 bytes and the file below 6291456, so the copy cannot fit.
    ASSERT_NO_FATAL_FAILURE(MountExt4("/volume3", 4 << 20));
    LayDocs();
    WriteFile("/volume1/docs/big", std::string(6 << 20, 'b'), 0644);
    const std::string before = Tree("/volume1/docs");
    MkdirP("/volume3/docs", 0755);
    // Both steps use the same source without laying it again, because a failed step has to leave
    // it whole.
    for (int step : {3, 8}) {
        SCOPED_TRACE(step);
        OLIBCErrSet(0);
        EXPECT_EQ(ORVAShareMove("/volume1/docs", "/volume3/docs", step, nullptr), -1);
        EXPECT_EQ(OLIBCErrGet(), 0x3B00u);
        EXPECT_EQ(Tree("/volume1/docs"), before);
        EXPECT_FALSE(Exists("/volume3/@tmp/docs"));
        EXPECT_EQ(Tree("/volume3/docs"), "");
    }
}

// Step 1 done; nothing at "/volume2/docs" yet.
void Stage(std::string *pSrcBefore, std::string *pStaged)
{
    // Stage returns void because gtest's ASSERT macros need that; the two pictures go out through
    // the pointers, and callers wrap the call to notice a failure.
    LayDocs();
    WriteFile("/volume1/@eaDir/docs/ORVA@x", "docs-x", 0644);
    *pSrcBefore = Tree("/volume1/docs");
    ASSERT_EQ(ORVAShareMove("/volume1/docs", "/volume2/docs", 1, nullptr), 0) << std::hex << OLIBCErrGet();
    *pStaged = Tree("/volume2/@tmp/docs");
    // The later tests compare against either picture, which tells them something about lost data
    // only if both were equal to begin with.
    ASSERT_EQ(*pStaged, *pSrcBefore);
}

// The names in dir but the records of staged copies.
std::string NamesButRecords(const std::string &dir)
{
    std::string out;
    // The folder is passed as $0, so its name needs no quoting in the script. Record names go by
    // prefix, "@eaDir" by whole name, and tr turns each newline into a blank: "docs" arrives as
    // "docs " and loses its last blank below.
    RunProgram({"/bin/sh", "-c", "ls -A \"$0\" | grep -v '^\\.orvamove\\.' | grep -vx @eaDir | LC_ALL=C sort | tr '\\n' ' '", dir}, &out);
    while (!out.empty() && out.back() == ' ') {
        out.pop_back();
    }
    return out;
}

// A failed move into place loses nothing: before the rename the copy stays
// staged; after it, in place, the source whole.
TEST_F(ShareMoveTest, FailedMoveIntoPlaceKeepsEveryCopy)
{
    // The first fault strikes before the copy has its final name, the other two after it; the
    // branches below check the matching place for the copy.
    const Fault faults[] = {
        {"a failed rename", FK_OP_RENAME, "/volume2/@tmp/docs", EIO},
        {"a failed syncfs", FK_OP_SYNCFS, "/volume2/docs/", EIO},
        {"the attribute entry cannot follow", FK_OP_MKDIR, "/volume2/@eaDir", EIO},
    };
    for (const Fault &fault : faults) {
        SCOPED_TRACE(fault.szWhat);
        // "/volume2/@eaDir" goes too: the third fault waits for its creation and would not be hit
        // if the folder were already there.
        ASSERT_EQ(RunProgram({"/bin/rm", "-rf", "/volume1/docs", "/volume1/@eaDir", "/volume2/docs", "/volume2/@tmp",
                              "/volume2/@eaDir"}),
                  0);
        std::string srcBefore, staged;
        ASSERT_NO_FATAL_FAILURE(Stage(&srcBefore, &staged));
        // Set after Stage, so that step 1 cannot run into the fault meant for step 2.
        const int id = FaultAdd(fault.op, fault.szPattern, 1, fault.err);
        const size_t mark = SyslogMark();
        OLIBCErrSet(0);
        EXPECT_EQ(ORVAShareMove("/volume1/docs", "/volume2/docs", 2, nullptr), -1);
        // Shows that the step really reached the faulty call; without it a failure for another
        // reason would pass. It is read before the faults are cleared.
        EXPECT_EQ(FaultHits(id), 1u);
        FaultClearAll();
        // 0x3A00 marks a failed move into place; a failed copy gives 0x3B00.
        EXPECT_EQ(OLIBCErrGet(), 0x3A00u);
        EXPECT_EQ(Tree("/volume1/docs"), srcBefore);
        EXPECT_EQ(ReadFile("/volume1/@eaDir/docs/ORVA@x"), "docs-x");
        if (fault.op == FK_OP_RENAME) {
            EXPECT_FALSE(Exists("/volume2/docs"));
            EXPECT_EQ(NamesButRecords("/volume2/@tmp"), "docs") << "only the staged copy";
            EXPECT_EQ(Tree("/volume2/@tmp/docs"), staged);
            // The staged attribute entry stays beside the staged folder, so nothing the copy
            // carried is lost.
            EXPECT_EQ(ReadFile("/volume2/@tmp/@eaDir/docs/ORVA@x"), "docs-x");
            EXPECT_TRUE(SyslogHas(mark, "share_move_from_tmp:<digits> The copy stays at /volume2/@tmp/docs"));
        } else {
            EXPECT_EQ(Tree("/volume2/docs"), staged) << "the copy in place";
            EXPECT_FALSE(Exists("/volume2/@tmp/docs"));
        }
    }
}

// Unlike step 2 alone, a failed step 3 removes its staged copy: the same call made it and the
// source is still whole, so "@tmp" is left without it.
TEST_F(ShareMoveTest, StepThreeAfterAFailedMoveIntoPlaceKeepsTheSource)
{
    LayDocs();
    const std::string srcBefore = Tree("/volume1/docs");
    FaultAdd(FK_OP_RENAME, "/volume2/@tmp/docs", 1, EIO);
    OLIBCErrSet(0);
    EXPECT_EQ(ORVAShareMove("/volume1/docs", "/volume2/docs", 3, nullptr), -1);
    FaultClearAll();
    EXPECT_EQ(OLIBCErrGet(), 0x3A00u);
    EXPECT_EQ(Tree("/volume1/docs"), srcBefore);
    EXPECT_FALSE(Exists("/volume2/docs"));
    EXPECT_FALSE(Exists("/volume2/@tmp/docs"));
}

// Step 8 must have the copy synced before the source goes, and the source leaves by a rename into
// "@tmp". A failure at either point has to empty the destination again and keep the source.
TEST_F(ShareMoveTest, StepEightKeepsTheSourceWhenItCannotLeave)
{
    const struct {
        Fault fault;
        // A failed sync still counts as a failed copy, 0x3B00; a source that cannot be moved away
        // gives 0x3A00.
        uint32_t err;
    } rows[] = {
        {{"a failed syncfs", FK_OP_SYNCFS, "/volume2/docs/", EIO}, 0x3B00},
        {{"the source cannot move into @tmp", FK_OP_RENAME, "/volume2/docs_bkp", EIO}, 0x3A00},
    };
    for (const auto &[fault, err] : rows) {
        SCOPED_TRACE(fault.szWhat);
        ASSERT_EQ(RunProgram({"/bin/rm", "-rf", "/volume2/docs_bkp", "/volume2/docs", "/volume2/@tmp"}), 0);
        LayDocs("/volume2/docs_bkp");
        MkdirP("/volume2/docs", 0755);
        const std::string before = Tree("/volume2/docs_bkp");
        const int id = FaultAdd(fault.op, fault.szPattern, 1, fault.err);
        OLIBCErrSet(0);
        EXPECT_EQ(ORVAShareMove("/volume2/docs_bkp", "/volume2/docs", 8, nullptr), -1);
        EXPECT_EQ(FaultHits(id), 1u);
        FaultClearAll();
        EXPECT_EQ(OLIBCErrGet(), err);
        EXPECT_EQ(Tree("/volume2/docs_bkp"), before);
        EXPECT_EQ(Tree("/volume2/docs"), "");
    }
}

TEST_F(ShareMoveTest, LinkedTmpFolderIsNeverUsed)
{
    LayDocs();
    WriteFile("/volume2/elsewhere/docs/f", "not a staged copy", 0644);
    // The relative link resolves inside "/volume2", so "/volume2/@tmp/docs" would lead to
    // "elsewhere/docs". Step 1 could clear that folder as a stale copy, and step 2 could move it
    // into place.
    ASSERT_EQ(symlink("elsewhere", "/volume2/@tmp"), 0);
    const std::string before = Tree("/volume2");
    // Both steps must refuse the link, each with its own code: 0x3C00 when staging, 0x3A00 when
    // moving into place.
    for (const auto &[step, err] : {std::pair{1, 0x3C00u}, std::pair{2, 0x3A00u}}) {
        SCOPED_TRACE(step);
        OLIBCErrSet(0);
        EXPECT_EQ(ORVAShareMove("/volume1/docs", "/volume2/docs", step, nullptr), -1);
        EXPECT_EQ(OLIBCErrGet(), err);
        EXPECT_EQ(Tree("/volume2"), before);
    }
}

TEST_F(ShareMoveTest, StepFourRemovesOnlyTheStagedCopy)
{
    WriteFile("/volume2/@tmp/docs/f", "staged", 0644);
    WriteFile("/volume2/docs/f", "live", 0644);
    // This step works from the destination path alone, so a null source is accepted.
    EXPECT_EQ(ORVAShareMove(nullptr, "/volume2/docs", 4, nullptr), 0);
    EXPECT_FALSE(Exists("/volume2/@tmp/docs"));
    EXPECT_EQ(ReadFile("/volume2/docs/f"), "live");
}

// The volume's "@tmp" is root's, writable by all and sticky: another user
// cannot rename root's staged copy (the move goes on with it); the owner
// of the staged copy (a share folder of his, owners kept) can, and puts a
// link to a root file or a FIFO at its name right before root's rename:
// root refuses what stands at the destination then, follows and waits on
// nothing, and keeps the source.
TEST_F(ShareMoveTest, SwapsAtTheStagedNameAreNeverFollowed)
{
    const std::string staged = "/volume2/@tmp/docs";
    const struct {
        const char *szWhat;
        bool fHis;  // the share folder and its staged copy are his
        int result;
    } rows[] = {
        {"another user", false, 0},
        {"the staged copy's owner", true, -1},
    };
    for (const auto &row : rows) {
        for (SwapPlant plant : {SwapPlant::kLink, SwapPlant::kFifo}) {
            SCOPED_TRACE(std::string(row.szWhat) + ", " + SwapPlantName(plant));
            ASSERT_EQ(RunProgram({"/bin/rm", "-rf", "/volume1/docs", "/volume1/@eaDir", "/volume2/docs",
                                  "/volume2/@tmp", "/volume2/@eaDir"}),
                      0);
            LayDocs();
            ORVACOPYOPT opt = {};
            if (row.fHis) {
                ASSERT_EQ(RunProgram({"/bin/chown", "-R", "1000:1000", "/volume1/docs"}), 0);
                // Keeping owners hands the staged copy to uid 1000. In a sticky folder an entry's
                // owner may rename it, which is what makes his swap possible in this row.
                opt.fKeepOwner = 1;
            }
            const std::string before = Tree("/volume1/docs");
            const RootSecret secret;
            // Steps 1 and 2 apart, as a share set runs them.
            ASSERT_EQ(ORVAShareMove("/volume1/docs", "/volume2/docs", 1, &opt), 0) << std::hex << OLIBCErrGet();
            // Prepared between the steps, when the staged copy he wants to rename already exists.
            Gated his([&] { return HisSwap(staged, "/volume2/@tmp/mine", "", staged, plant); });
            ReleaseAfterCall("rename", staged, 1, his);
            const size_t mark = SyslogMark();
            OLIBCErrSet(0);
            // Neither 0 nor -1, so a value that was never filled in cannot pass for a real result.
            int result = -99;
            // Opening a FIFO without a peer can block forever; the time limit turns such a wait
            // into a test failure instead of a hang.
            ASSERT_TRUE(ReturnsWithin(
                10, [] { return ORVAShareMove("/volume1/docs", "/volume2/docs", 2, nullptr); }, &result));
            // If the swap had not been tried at all, the checks below would prove nothing about
            // it.
            EXPECT_TRUE(AfterCallActed());
            EXPECT_EQ(his.Result(), row.fHis ? 0 : EPERM) << "his swap";
            EXPECT_TRUE(secret.Untouched());
            EXPECT_EQ(result, row.result);
            if (row.result == 0) {
                EXPECT_EQ(Tree("/volume2/docs"), before);
                EXPECT_EQ(ModeOf("/volume2/docs"), 0777u);
                EXPECT_FALSE(Exists("/volume1/docs"));
            } else {
                EXPECT_TRUE(SyslogHas(mark,
                                      "share_move_from_tmp:<digits> refused /volume2/docs, not the copy "
                                      "moved there<any>"));
                EXPECT_EQ(Tree("/volume1/docs"), before);
                EXPECT_EQ(Tree("/volume2/@tmp/mine"), before) << "root's copy, where he moved it";
                EXPECT_FALSE(Exists("/volume2/docs"));
            }
        }
    }
}

// A "@tmp" others may write gets the sticky bit when root stages there; a
// new one is made 01777; the clean-up and the move go on as before.
TEST_F(ShareMoveTest, StagingFolderIsSticky)
{
    // An old "@tmp" his group may write is made sticky too.
    for (const mode_t old : {0u, 0777u, 0775u}) {
        SCOPED_TRACE(::testing::Message() << "an old @tmp of mode " << std::oct << old);
        const bool fThere = old != 0;
        // An old folder keeps its permission bits and gains the sticky one: 0777 becomes 01777 and
        // 0775 becomes 01775.
        const mode_t sticky = fThere ? old | 01000 : 01777;
        ASSERT_EQ(RunProgram({"/bin/rm", "-rf", "/volume1/docs", "/volume2/docs", "/volume2/@tmp"}), 0);
        if (fThere) {
            MkdirP("/volume2/@tmp", old);
            ASSERT_EQ(chown("/volume2/@tmp", 0, kSwapUser), 0);
            // The mode given to mkdir is reduced by the umask, while chmod sets it exactly;
            // without this the group's write bit could be missing.
            ASSERT_EQ(chmod("/volume2/@tmp", old), 0);
            WriteFile("/volume2/@tmp/other", "kept", 0644, kSwapUser, kSwapUser);
        }
        LayDocs();
        ASSERT_EQ(ORVAShareMove("/volume1/docs", "/volume2/docs", 1, nullptr), 0) << std::hex << OLIBCErrGet();
        EXPECT_EQ(ModeOf("/volume2/@tmp"), sticky);
        // EPERM is the sticky bit's refusal; a folder he could not write to would give EACCES. So
        // this also shows that the folder is still writable for him.
        EXPECT_EQ(AsHimNow([] { return rename("/volume2/@tmp/docs", "/volume2/@tmp/mine") == 0 ? 0 : errno; }), EPERM);
        EXPECT_EQ(ORVAShareMove(nullptr, "/volume2/docs", 4, nullptr), 0);
        EXPECT_FALSE(Exists("/volume2/@tmp/docs"));
        ASSERT_EQ(ORVAShareMove("/volume1/docs", "/volume2/docs", 3, nullptr), 0) << std::hex << OLIBCErrGet();
        EXPECT_EQ(ReadFile("/volume2/docs/a.txt"), "alpha\n");
        // The other user's file survives both the clean-up of step 4 and the whole of step 3; a
        // new "@tmp" ends up empty, with no record left.
        EXPECT_EQ(Names("/volume2/@tmp"), fThere ? "other" : "");
        EXPECT_EQ(ModeOf("/volume2/@tmp"), sticky);
    }
}

}  // namespace
