// The FTP chroot list "/usr/orva/etc/ftpchroot.conf": add, delete, list.
#include <dirent.h>
#include <errno.h>
#include <string.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "orva/error.h"
#include "ftputil_test_util.h"
#include "orva/ftputil.h"
#include "sandbox/harness.h"

using namespace orvatest;

namespace {

const char kList[] = "/usr/orva/etc/ftpchroot.conf";

using ftptest::Items;
using ftptest::List;
using ftptest::Make;

// The prefix ends in a dot, so the list itself is not counted, just files named after it.
std::vector<std::string> Temporaries()
{
    return ftptest::EntriesWithPrefix("/usr/orva/etc", "ftpchroot.conf.");
}

struct stat Stat(const char *szPath)
{
    // Zeroed first, so the caller gets defined values even if stat fails and the expectation is
    // reported.
    struct stat st = {};
    EXPECT_EQ(stat(szPath, &st), 0);
    return st;
}

}  // namespace

TEST(FtpChroot, AddSkipsNamesListedInAnyCaseAndKeepsTheMode)
{
    // Mode, owner and group differ from what a newly created file would plainly get, so finding
    // them after the add shows that they were carried over.
    WriteFile(kList, "# locked users\nalice\n\nCORP\\bob\n", 0600, 1026, 100);
    List names = Make({"carol", "Alice", "dave"});
    ASSERT_EQ(ORVAFTPAddChrootUser(names.get()), 0);
    // The rewrite drops the comment and the blank line, keeps the old names in their order and
    // appends the new ones.
    EXPECT_EQ(ReadFile(kList), "alice\nCORP\\bob\ncarol\ndave\n");
    // The caller's list is changed too: "Alice" is taken out as already present, which leaves the
    // names really added.
    EXPECT_EQ(Items(names.get()), (std::vector<std::string>{"carol", "dave"}));
    const struct stat st = Stat(kList);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_uid, 1026u);
    EXPECT_EQ(st.st_gid, 100u);
    EXPECT_TRUE(Temporaries().empty());
}

TEST(FtpChroot, AddCreatesAMissingListInListOrder)
{
    MkdirP("/usr/orva/etc");
    unlink(kList);
    // This mask would reduce a new file to 0600, so the 0644 expected below shows that the mode
    // does not depend on it.
    const mode_t old = umask(077);
    List names = Make({"zoe", "CORP\\bob", "adam"});
    const int ret = ORVAFTPAddChrootUser(names.get());
    // Restored before the first assertion, since a failing one leaves the test at once and the
    // mask would stay in force for the process.
    umask(old);
    ASSERT_EQ(ret, 0);
    EXPECT_EQ(ReadFile(kList), "zoe\nCORP\\bob\nadam\n");
    EXPECT_EQ(FileMode(kList), 0644u);
    EXPECT_EQ(Items(names.get()).size(), 3u);
}

TEST(FtpChroot, AddRefusesBadArguments)
{
    WriteFile(kList, "alice\n");
    EXPECT_EQ(ORVAFTPAddChrootUser(nullptr), -1);
    // A line break inside a name would become two entries in a file with one name per line. The
    // whole call is refused, so "carol" is not added either.
    List names = Make({"carol", "eve\nroot"});
    OLIBCErrSet(0);
    EXPECT_EQ(ORVAFTPAddChrootUser(names.get()), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_EQ(ReadFile(kList), "alice\n");
}

TEST(FtpChroot, DeleteDropsNamesInAnyCaseAndTheComments)
{
    WriteFile(kList, "# locked users\nAlice\nbob\n\nCORP\\Carol\ndave\n", 0640);
    // "nobody" is not in the list, and a name without a match does not make the delete fail.
    List names = Make({"alice", "corp\\carol", "nobody"});
    ASSERT_EQ(ORVAFTPDeleteChrootUser(names.get()), 0);
    EXPECT_EQ(ReadFile(kList), "bob\ndave\n");
    EXPECT_EQ(FileMode(kList), 0640u);
    EXPECT_EQ(Items(names.get()).size(), 3u);  // the caller's list stays
    EXPECT_TRUE(Temporaries().empty());

    EXPECT_EQ(ORVAFTPDeleteChrootUser(nullptr), -1);
    unlink(kList);
    // Deleting from a missing list succeeds and does not create the file.
    EXPECT_EQ(ORVAFTPDeleteChrootUser(names.get()), 0);
    EXPECT_FALSE(FileExists(kList));
}

TEST(FtpChroot, DeleteReportsAListThatCannotBeOpened)
{
    WriteFile(kList, "alice\n");
    List names = Make({"alice"});
    const size_t mark = SyslogMark();
    FaultAdd(FK_OP_OPEN, kList, 1, EACCES, 0);
    EXPECT_EQ(ORVAFTPDeleteChrootUser(names.get()), -1);
    // Cleared before ReadFile has to open the same path.
    FaultClearAll();
    EXPECT_TRUE(SyslogHas(mark, "ORVAFTPDeleteChrootUser(<digits>) fopen failed!! err=[Permission denied]"));
    EXPECT_EQ(ReadFile(kList), "alice\n");
}

// Each failure of the rewrite, for an add to a list, an add that creates
// it, and a delete: the list as it was (or still missing), no temporary.
TEST(FtpChroot, FailedRewritesLeaveTheListAsItWas)
{
    struct Fault {
        FkOp op;
        const char *szPattern;
        uint32_t code;
    };
    // The pattern matches the temporary beside the list, so the faults strike while the new
    // content is being prepared or moved into place. Failed flush and sync share one error code;
    // the rename has its own.
    const Fault rgFaults[] = {
        {FK_OP_FLUSH, "/usr/orva/etc/ftpchroot.conf.*", 0x0B00},
        {FK_OP_FSYNC, "/usr/orva/etc/ftpchroot.conf.*", 0x0B00},
        {FK_OP_RENAME, "/usr/orva/etc/ftpchroot.conf.*", 0x2800},
    };
    const std::string before = "# keep\nalice\nbob\n";
    for (const Fault &f : rgFaults) {
        // Kind 0 adds to a list, kind 1 adds with no list there, and kind 2 deletes.
        for (int kind = 0; kind < 3; ++kind) {
            SCOPED_TRACE(std::to_string(f.op) + " kind " + std::to_string(kind));
            if (kind == 1) {
                unlink(kList);
            } else {
                WriteFile(kList, before, 0600);
            }
            // One list that forces a rewrite for all three kinds: "carol" is new for an add, and
            // "bob" is there to be deleted.
            List names = Make({"carol", "bob"});
            const int id = FaultAdd(f.op, f.szPattern, 1, EIO, 0);
            const int ret = kind == 2 ? ORVAFTPDeleteChrootUser(names.get()) : ORVAFTPAddChrootUser(names.get());
            // Read before the faults are cleared. At least one hit proves that the planned step
            // was reached and that the call did not fail for another reason.
            const unsigned hits = FaultHits(id);
            FaultClearAll();
            EXPECT_EQ(ret, -1);
            EXPECT_GE(hits, 1u);
            EXPECT_EQ(OLIBCErrGet(), f.code);
            if (kind == 1) {
                EXPECT_FALSE(FileExists(kList));
            } else {
                // The text includes a comment line that a completed rewrite would drop, so even a
                // rewrite with unchanged names would be noticed.
                EXPECT_EQ(ReadFile(kList), before);
                EXPECT_EQ(FileMode(kList), 0600u);
            }
            EXPECT_TRUE(Temporaries().empty());
        }
    }
}

TEST(FtpChroot, EnumListsDomainUsersOnlyWithDomainHomes)
{
    WriteFile(kList, "# locked users\nbob\n\nCORP\\bob\nAlice\n");
    struct Case {
        const char *szInfo;
        std::vector<std::string> expected;
    };
    // "CORP\bob" appears just when domain homes are enabled, and "YES" counts in capitals. Local
    // names come sorted together with the "zed" already in the list, and the domain name follows
    // them.
    const Case rgCases[] = {
        {"", {"Alice", "bob", "zed"}},
        {"enableduserhome=\"no\"\n", {"Alice", "bob", "zed"}},
        {"enableduserhome=\"YES\"\n", {"Alice", "bob", "zed", "CORP\\bob"}},
    };
    for (const Case &c : rgCases) {
        SCOPED_TRACE(c.szInfo);
        WriteFile("/etc/orvainfo.conf", c.szInfo);
        List list = Make({"zed"});
        // Ownership is given up for the call because it receives the address of the pointer and
        // may change it. The reset below takes back whatever pointer results.
        OLIBSZLIST *psl = list.release();
        // The return value is the size of the whole list, including the "zed" that was there
        // before: 3, 3 and 4.
        EXPECT_EQ(ORVAFTPEnumChrootUser(&psl), static_cast<int>(c.expected.size()));
        list.reset(psl);
        EXPECT_EQ(Items(psl), c.expected);
        // The names come out sorted, yet the list's own sort mode stays as it was.
        EXPECT_EQ(psl->sortMode, OLIB_LIST_SORT_NONE);
    }
}

TEST(FtpChroot, EnumOfAMissingOrUnreadableList)
{
    List list = Make({});
    OLIBSZLIST *psl = list.get();
    unlink(kList);
    // A missing file counts as an empty list, while a file that exists but cannot be opened is an
    // error, as the last part shows.
    EXPECT_EQ(ORVAFTPEnumChrootUser(&psl), 0);
    EXPECT_EQ(ORVAFTPEnumChrootUser(nullptr), -1);
    OLIBSZLIST *pslNull = nullptr;
    // The outer pointer is valid here but the list behind it is null, and that is refused as well.
    EXPECT_EQ(ORVAFTPEnumChrootUser(&pslNull), -1);

    WriteFile(kList, "alice\n");
    const size_t mark = SyslogMark();
    FaultAdd(FK_OP_OPEN, kList, 1, EACCES, 0);
    EXPECT_EQ(ORVAFTPEnumChrootUser(&psl), -1);
    FaultClearAll();
    EXPECT_TRUE(SyslogHas(mark, "ORVAFTPEnumChrootUser(<digits>) fopen failed!! err=[Permission denied]"));
}
