// The rewrite's prepare step: files that change together are written and
// synced first, then renamed one by one.
#include <errno.h>
#include <glob.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "orva/base.h"
#include "sandbox/harness.h"

using namespace orvatest;

namespace {

// Paths that match the pattern, or an empty vector when none do, since glob() then returns
// GLOB_NOMATCH. Comparing with an empty vector therefore checks that no such file exists.
std::vector<std::string> Glob(const std::string &pattern)
{
    std::vector<std::string> paths;
    glob_t g;
    if (glob(pattern.c_str(), 0, nullptr, &g) == 0) {
        for (size_t i = 0; i < g.gl_pathc; i++) {
            paths.push_back(g.gl_pathv[i]);
        }
    }
    globfree(&g);
    return paths;
}

}  // namespace

TEST(FileRewritePrepare, PreparedFilesChangeOnlyAtTheirCommit)
{
    // Mode 0640 and owner 12:34 are not what root would give a new file, so finding them on the
    // temporary file shows they were taken from the target.
    WriteFile("/etc/a.conf", "old a\n", 0640, 12, 34);
    WriteFile("/etc/b.conf", "old b\n", 0644);
    OLIBFILEREWRITE rwA;
    OLIBFILEREWRITE rwB;
    ASSERT_EQ(OLIBCFileRewriteBegin(&rwA, "/etc/a.conf", nullptr), 0);
    ASSERT_EQ(OLIBCFileRewriteBegin(&rwB, "/etc/b.conf", nullptr), 0);
    fputs("new a\n", rwA.fpOut);
    fputs("new b\n", rwB.fpOut);
    ASSERT_EQ(OLIBCFileRewritePrepare(&rwA), 0);
    ASSERT_EQ(OLIBCFileRewritePrepare(&rwB), 0);

    // Whole, owned and synced beside the target, which is still the old one.
    const std::string tmpA = rwA.szTmp;
    EXPECT_EQ(ReadFile(tmpA), "new a\n");
    struct stat st;
    ASSERT_EQ(stat(tmpA.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_uid, 12u);
    EXPECT_EQ(st.st_gid, 34u);
    EXPECT_EQ(ReadFile("/etc/a.conf"), "old a\n");

    // The commit only renames (and syncs the folder): the file is not
    // synced again.
    int id = FaultAdd(FK_OP_FSYNC, "/etc/a.conf.orva-rewrite-??????", 1, EIO, 0);
    EXPECT_EQ(OLIBCFileRewriteCommit(&rwA), 0);
    // The fault would have failed the commit had it synced the temporary file again. No hits shows
    // the prepare's sync is the only one.
    EXPECT_EQ(FaultHits(id), 0u);
    FaultClearAll();
    EXPECT_EQ(ReadFile("/etc/a.conf"), "new a\n");

    // An abort drops a prepared file.
    OLIBCFileRewriteAbort(&rwB);
    EXPECT_EQ(ReadFile("/etc/b.conf"), "old b\n");
    // The pattern covers both targets: a.conf's temporary was renamed away, b.conf's was removed
    // by the abort.
    EXPECT_EQ(Glob("/etc/?.conf.*"), std::vector<std::string>());
}

TEST(FileRewritePrepare, FailureEndsTheRewriteWithItsCode)
{
    // One row for each step of the prepare that is made to fail. The expected code follows the
    // errno: ENOSPC gives 0x2900, the others here 0x0B00.
    const struct {
        FkOp op;
        int err;
        uint32_t code;
    } rgCases[] = {
        {FK_OP_FCHOWN, EPERM, 0x0B00}, {FK_OP_FCHMOD, EIO, 0x0B00},  {FK_OP_FLUSH, EIO, 0x0B00},
        {FK_OP_FSYNC, ENOSPC, 0x2900}, {FK_OP_CLOSE, EIO, 0x0B00},
    };
    for (const auto &c : rgCases) {
        WriteFile("/etc/a.conf", "old a\n", 0640, 12, 34);
        OLIBFILEREWRITE rw;
        ASSERT_EQ(OLIBCFileRewriteBegin(&rw, "/etc/a.conf", nullptr), 0);
        fputs("new a\n", rw.fpOut);
        OLIBCErrSet(0);
        int id = FaultAdd(c.op, "/etc/a.conf.orva-rewrite-??????", 1, c.err);
        errno = 0;
        EXPECT_EQ(OLIBCFileRewritePrepare(&rw), -1) << c.op;
        // Saved at once, because the harness calls and file reads below may change errno.
        const int err = errno;
        // Exactly one hit ties the failure to the injected step and not to an earlier one.
        EXPECT_EQ(FaultHits(id), 1u) << c.op;
        FaultClearAll();
        EXPECT_EQ(err, c.err) << c.op;
        EXPECT_EQ(OLIBCErrGet(), c.code) << c.op;
        EXPECT_EQ(ReadFile("/etc/a.conf"), "old a\n") << c.op;
        EXPECT_EQ(Glob("/etc/a.conf.*"), std::vector<std::string>()) << c.op;
        // Ended: nothing left to commit.
        EXPECT_EQ(OLIBCFileRewriteCommit(&rw), -1) << c.op;
        // No row of the table has this code, so it is the commit's own refusal and not left over
        // from the failed prepare.
        EXPECT_EQ(OLIBCErrGet(), 0x0D00u) << c.op;
    }
}
