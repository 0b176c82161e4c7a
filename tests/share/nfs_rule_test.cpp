/*
 * Checks how NFS rules are read, set, deleted and moved in the export tables, mostly by comparing
 * the whole text of /etc/exports and /etc/exports_map with an expected string, so that a changed
 * option order or separator shows. A typical test writes a table, builds a rule list as a caller
 * would, makes the call and compares both files. Lists handed out by a read belong to the test and
 * go into an owning pointer. The fixture starts from no tables and an installed parser library,
 * and ends by checking that the library was released. The refusal and failure tests also look at
 * the error code, the log and files left behind.
 */
#include <dirent.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "fakekernel/fakekernel_state.h"
#include "orva/error.h"
#include "orva/nfs.h"
#include "sandbox/disk_harness.h"
#include "sandbox/exportent_harness.h"
#include "sandbox/flash_harness.h"
#include "sandbox/harness.h"

using namespace orvatest;

namespace {

const char kExports[] = "/etc/exports";
const char kMap[] = "/etc/exports_map";
// The options of a read-write, synchronous rule without root squashing.
const std::string kDefault = "(rw,sync,no_wdelay,no_root_squash,insecure_locks,anonuid=0,anongid=0)";

// The defaults give exactly the options of kDefault, so {"h"} is written as "h" followed by
// kDefault, and a test names just the fields that differ.
struct RuleSpec {
    std::string client;
    int privilege = ORVA_NFS_PRIV_RW;
    int squash = ORVA_NFS_SQUASH_NONE;
    int sync = 1;
};

// Frees the whole list with its rules through the library's own call, also when an ASSERT leaves
// the test early.
struct ListFree {
    void operator()(ORVANFSRULELIST *p) const { ORVANFSRuleListFree(p); }
};
using ListPtr = std::unique_ptr<ORVANFSRULELIST, ListFree>;

// A list as a caller builds it: rules in the given order.
ListPtr MakeList(const std::string &path, const std::vector<RuleSpec> &rules)
{
    auto *pList = static_cast<ORVANFSRULELIST *>(calloc(1, sizeof(ORVANFSRULELIST)));
    snprintf(pList->szPath, sizeof(pList->szPath), "%s", path.c_str());
    // ppTail is the address of the pointer the next rule goes into: first the list's head, then
    // pNext of the rule added last. That keeps the given order with no special case for the first
    // rule, and without rules the head stays null.
    ORVANFSRULE **ppTail = &pList->pRule;
    for (const RuleSpec &r : rules) {
        auto *pRule = static_cast<ORVANFSRULE *>(calloc(1, sizeof(ORVANFSRULE)));
        snprintf(pRule->szClient, sizeof(pRule->szClient), "%s", r.client.c_str());
        pRule->privilege = r.privilege;
        pRule->squash = r.squash;
        pRule->sync = r.sync;
        *ppTail = pRule;
        ppTail = &pRule->pNext;
    }
    return ListPtr(pList);
}

// Copies the rules in list order, so the result can outlive the list. pList must not be null; the
// tests first assert that the read returned 1.
std::vector<RuleSpec> Rules(const ORVANFSRULELIST *pList)
{
    std::vector<RuleSpec> v;
    for (const ORVANFSRULE *p = pList->pRule; p != nullptr; p = p->pNext) {
        v.push_back({p->szClient, p->privilege, p->squash, p->sync});
    }
    return v;
}

std::vector<std::string> Clients(const ORVANFSRULELIST *pList)
{
    std::vector<std::string> v;
    for (const RuleSpec &r : Rules(pList)) {
        v.push_back(r.client);
    }
    return v;
}

// Temporary files left beside the tables.
std::vector<std::string> Leftovers(const std::string &dir = "/etc", const std::string &prefix = "exports")
{
    // A table is rewritten through a temporary file named after it, such as "exports.<something>",
    // in the same folder. Names that start with the prefix are reported, except for the two tables
    // themselves. A folder that cannot be opened gives an empty result, the same as one without
    // leftovers.
    std::vector<std::string> v;
    DIR *pDir = opendir(dir.c_str());
    if (pDir == nullptr) {
        return v;
    }
    while (struct dirent *pEnt = readdir(pDir)) {
        std::string name = pEnt->d_name;
        if (name.rfind(prefix, 0) == 0 && name != "exports" && name != "exports_map") {
            v.push_back(name);
        }
    }
    closedir(pDir);
    return v;
}

// Every read loaded and released the library, and it is gone now.
void ExpectLibraryReleased()
{
    // Equal counts also hold when the library was never loaded, so tests that care whether it was
    // loaded check the count themselves.
    ExportLibJournal j = ReadExportLibJournal();
    EXPECT_EQ(j.loads, j.unloads);
    EXPECT_FALSE(ExportLibMapped());
}

class NFSRule : public ::testing::Test {
protected:
    // Two volumes exist for the tests. /volume3 is not made, and the test of refused paths relies
    // on that. The tables are removed, so a test that writes none starts from the missing-file
    // case.
    void SetUp() override
    {
        InstallExportLib();
        unlink(kExports);
        unlink(kMap);
        MkdirP("/volume1");
        MkdirP("/volume2");
    }
    // Runs after the body of each test, also one ended by an ASSERT, so every path through the
    // library, failures included, is checked for a missing release.
    void TearDown() override { ExpectLibraryReleased(); }
};

// ---- Writer ----------------------------------------------------------------

struct OptionCase {
    const char *szRead;     // options in the table
    const char *szWritten;  // what a rewrite gives
};

TEST_F(NFSRule, OtherPathsAreWrittenBackWithEveryOption)
{
    // no_subtree_check is not written back, being the state without subtree_check, whereas
    // no_wdelay appears in each result although no input has it.
    const char kBase[] = "rw,sync,no_root_squash,no_subtree_check,anonuid=7,anongid=8";
    const OptionCase kCases[] = {
        {"", "rw,sync,no_wdelay,no_root_squash,anonuid=7,anongid=8)"},
        {"ro", "ro,sync,no_wdelay,no_root_squash,anonuid=7,anongid=8)"},
        {"async", "rw,async,no_wdelay,no_root_squash,anonuid=7,anongid=8)"},
        {"nohide", "rw,sync,no_wdelay,nohide,no_root_squash,anonuid=7,anongid=8)"},
        {"crossmnt", "rw,sync,no_wdelay,crossmnt,no_root_squash,anonuid=7,anongid=8)"},
        {"insecure", "rw,sync,no_wdelay,insecure,no_root_squash,anonuid=7,anongid=8)"},
        {"root_squash", "rw,sync,no_wdelay,root_squash,anonuid=7,anongid=8)"},
        {"all_squash", "rw,sync,no_wdelay,no_root_squash,all_squash,anonuid=7,anongid=8)"},
        {"subtree_check", "rw,sync,no_wdelay,no_root_squash,subtree_check,anonuid=7,anongid=8)"},
        {"insecure_locks", "rw,sync,no_wdelay,no_root_squash,insecure_locks,anonuid=7,anongid=8)"},
        {"noacl", "rw,sync,no_wdelay,no_root_squash,noacl,anonuid=7,anongid=8)"},
        {"fsid=12", "rw,sync,no_wdelay,no_root_squash,fsid=12,anonuid=7,anongid=8)"},
        {"fsid=0a1b2c3d-0000-4000-8000-00000000abcd",
         "rw,sync,no_wdelay,no_root_squash,fsid=0a1b2c3d-0000-4000-8000-00000000abcd,anonuid=7,anongid=8)"},
        {"mountpoint", "rw,sync,no_wdelay,no_root_squash,mountpoint,anonuid=7,anongid=8)"},
        {"mountpoint=/volume1/m", "rw,sync,no_wdelay,no_root_squash,mountpoint=/volume1/m,anonuid=7,anongid=8)"},
        {"refer=/volume2/x@10.0.0.2", "rw,sync,no_wdelay,no_root_squash,refer=/volume2/x@10.0.0.2,anonuid=7,anongid=8)"},
        {"replicas=/a@h1:/b@h2", "rw,sync,no_wdelay,no_root_squash,replicas=/a@h1:/b@h2,anonuid=7,anongid=8)"},
        {"squash_uids=1-5,9", "rw,sync,no_wdelay,no_root_squash,squash_uids=1-5,9,anonuid=7,anongid=8)"},
        // All of them at once: the order of the written options.
        {"ro,async,nohide,crossmnt,insecure,root_squash,all_squash,subtree_check,insecure_locks,noacl,fsid=3,"
         "mountpoint=/m,refer=/r@h,squash_uids=1-5,8,squash_gids=9,anonuid=1,anongid=2",
         "ro,async,no_wdelay,nohide,crossmnt,insecure,root_squash,all_squash,subtree_check,insecure_locks,noacl,"
         "fsid=3,mountpoint=/m,refer=/r@h,squash_uids=1-5,8,squash_gids=9,anonuid=1,anongid=2)"},
    };
    for (const OptionCase &c : kCases) {
        SCOPED_TRACE(c.szRead);
        // The case's option comes after the base, and the later one wins: "rw,...,ro" is written
        // as ro, and anonuid=1 in the last case replaces 7. The empty case adds no comma, which
        // would make an empty option.
        std::string opts = std::string(kBase) + (c.szRead[0] != '\0' ? "," : "") + c.szRead;
        WriteFile(kExports, "\n/volume1/x\th(" + opts + ")\n");
        // Setting another path makes /volume1/x an entry that is just carried through: parsed by
        // the library, then written out again.
        ListPtr pList = MakeList("/volume1/other", {{"*"}});
        ASSERT_EQ(ORVANFSRuleSet("/volume1/other", pList.get()), 0);
        // Each path line begins with a newline and the file ends without one, so the newline that
        // closed the input is gone. szWritten brings its own closing parenthesis.
        EXPECT_EQ(ReadFile(kExports), std::string("\n/volume1/x\th(") + c.szWritten + "\n/volume1/other\t*" + kDefault);
    }
}

TEST_F(NFSRule, RulesAreWrittenWithTheirOwnOptions)
{
    // Between them the four rules cover both privileges, both sync values and the three squash
    // settings. Squashing to 1024 or 1025 is written as root_squash with that anonuid and
    // anongid=100; without squashing both ids are 0.
    ListPtr pList = MakeList("/volume1/pub", {{"h0"},
                                              {"h1", ORVA_NFS_PRIV_RW, ORVA_NFS_SQUASH_1024, 1},
                                              {"h2", ORVA_NFS_PRIV_RW, ORVA_NFS_SQUASH_1025, 1},
                                              {"h3", ORVA_NFS_PRIV_RO, ORVA_NFS_SQUASH_NONE, 0}});
    ASSERT_EQ(ORVANFSRuleSet("/volume1/pub", pList.get()), 0);
    EXPECT_EQ(ReadFile(kExports),
              "\n/volume1/pub"
              "\th0(rw,sync,no_wdelay,no_root_squash,insecure_locks,anonuid=0,anongid=0)"
              "\th1(rw,sync,no_wdelay,root_squash,insecure_locks,anonuid=1024,anongid=100)"
              "\th2(rw,sync,no_wdelay,root_squash,insecure_locks,anonuid=1025,anongid=100)"
              "\th3(ro,async,no_wdelay,no_root_squash,insecure_locks,anonuid=0,anongid=0)");
    // The table did not exist, so this is the mode given to a new one. The mask drops the file
    // type bits.
    EXPECT_EQ(FileMode(kExports) & 07777, 0644u);
}

TEST_F(NFSRule, ReadingGivesPrivilegeSquashAndSync)
{
    WriteFile(kExports,
              "/volume1/pub a(ro,async,root_squash,anonuid=0,anongid=0) b(rw,root_squash,anonuid=1024,anongid=100)"
              " c(rw,root_squash,anonuid=1025) d(rw,no_root_squash,anonuid=1024)\n");
    // The clients are parted by blanks here and by tabs when written; both are read.
    ORVANFSRULELIST *pRaw = nullptr;
    ASSERT_EQ(ORVANFSRuleGet(kExports, "/volume1/pub", &pRaw), 1);
    ListPtr pList(pRaw);
    std::vector<RuleSpec> rules = Rules(pList.get());
    ASSERT_EQ(rules.size(), 4u);
    // In reverse order of the table, as a read returns it. The squash value follows anonuid when
    // root_squash is set: 1024 gives 1, while 1025 and also 0 give 2. For "d" anonuid=1024 does
    // not count, because no_root_squash is set. Only "a" has async; the others name neither and
    // read as synchronous.
    struct {
        const char *szClient;
        int privilege, squash, sync;
    } const kWant[] = {{"d", 1, 0, 1}, {"c", 1, 2, 1}, {"b", 1, 1, 1}, {"a", 0, 2, 0}};
    for (size_t i = 0; i < rules.size(); ++i) {
        EXPECT_EQ(rules[i].client, kWant[i].szClient);
        EXPECT_EQ(rules[i].privilege, kWant[i].privilege) << kWant[i].szClient;
        EXPECT_EQ(rules[i].squash, kWant[i].squash) << kWant[i].szClient;
        EXPECT_EQ(rules[i].sync, kWant[i].sync) << kWant[i].szClient;
    }
}

// Each range list is walked by its own count: two uid ranges do not make
// two gid ranges, one uid range does not drop the second gid range.
TEST_F(NFSRule, SquashedGidRangesAreWalkedByTheirOwnCount)
{
    WriteFile(kExports,
              "\n/volume1/a\th(rw,no_root_squash,squash_uids=1-5,9,squash_gids=100-200,anonuid=0,anongid=0)"
              "\n/volume1/b\th(rw,no_root_squash,squash_uids=3,squash_gids=10-20,30,anonuid=0,anongid=0)");
    // The path is not in the table, yet the delete rewrites the file, which makes it a plain
    // read-and-write-back. The sync and no_wdelay of the result come from the writer.
    ASSERT_EQ(ORVANFSRuleDelete(kExports, "/volume1/c"), 0);
    EXPECT_EQ(ReadFile(kExports),
              "\n/volume1/a\th(rw,sync,no_wdelay,no_root_squash,squash_uids=1-5,9,squash_gids=100-200,anonuid=0,anongid=0)"
              "\n/volume1/b\th(rw,sync,no_wdelay,no_root_squash,squash_uids=3,squash_gids=10-20,30,anonuid=0,anongid=0)");
}

// ---- Layout --------------------------------------------------------------

TEST_F(NFSRule, SetKeepsOtherPathsAndPutsThePathLast)
{
    const std::string lineA = "\n/volume1/a\th(rw,sync,no_wdelay,no_root_squash,insecure_locks,anonuid=0,anongid=0)";
    WriteFile(kExports, lineA + "\n/volume1/pub\told" + kDefault);
    // Both files need the old entries, because each is rewritten from its own contents and not
    // copied from the other.
    WriteFile(kMap, lineA + "\n/volume1/pub\told" + kDefault);
    ListPtr pList = MakeList("/volume1/pub", {{"c1"}, {"c2", ORVA_NFS_PRIV_RO}});
    ASSERT_EQ(ORVANFSRuleSet("/volume1/pub", pList.get()), 0);
    // The old client is gone, not merged: a set replaces all the rules of the path. The new line
    // goes to the end, its clients in list order.
    const std::string want = lineA + "\n/volume1/pub\tc1" + kDefault +
                             "\tc2(ro,sync,no_wdelay,no_root_squash,insecure_locks,anonuid=0,anongid=0)";
    EXPECT_EQ(ReadFile(kExports), want);
    EXPECT_EQ(ReadFile(kMap), want);
}

// A bare path line is an export to every host: a list without rules only
// removes the path's rules.
TEST_F(NFSRule, ListWithoutRulesWritesNoPathLine)
{
    const std::string lineA = "\n/volume1/a\tx" + kDefault;
    WriteFile(kExports, lineA + "\n/volume1/pub\told" + kDefault);
    ListPtr pList = MakeList("/volume1/pub", {});
    ASSERT_EQ(ORVANFSRuleSet("/volume1/pub", pList.get()), 0);
    EXPECT_EQ(ReadFile(kExports), lineA);
    // The map did not exist, so its rewrite starts from nothing and, with no rules to add, gives
    // an empty file. The entry of /volume1/a is not brought over from /etc/exports.
    EXPECT_EQ(ReadFile(kMap), "");
}

TEST_F(NFSRule, EachRunOfAPathGetsItsOwnPathLine)
{
    // The runs a, b, a must stay three lines. A writer that starts a line when the path differs
    // from the entry before keeps them; one that gathers by path would move "z" up beside "x".
    const std::string table = "\n/volume1/a\tx" + kDefault + "\n/volume1/b\ty" + kDefault + "\n/volume1/a\tz" + kDefault;
    WriteFile(kExports, table);
    ASSERT_EQ(ORVANFSRuleDelete(kExports, "/volume1/c"), 0);
    EXPECT_EQ(ReadFile(kExports), table);
}

TEST_F(NFSRule, TablesKeepTheirOwnerAndMode)
{
    // Group 4 and mode 0640 differ from what a new table gets. The rewrite replaces the file by
    // renaming another over it, so both must be carried over to the new file or they are lost.
    WriteFile(kExports, "\n/volume1/a\tx" + kDefault, 0640, 0, 4);
    ListPtr pList = MakeList("/volume1/pub", {{"c"}});
    ASSERT_EQ(ORVANFSRuleSet("/volume1/pub", pList.get()), 0);
    struct stat st;
    ASSERT_EQ(stat(kExports, &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_gid, 4u);
    EXPECT_EQ(FileMode(kMap) & 07777, 0644u);  // made new
    EXPECT_EQ(ReadFile(kMap), "\n/volume1/pub\tc" + kDefault);
}

TEST_F(NFSRule, SetDropsAPathOfOtherCaseThatGetDoesNotFind)
{
    // The two calls compare paths differently: the read respects case and finds no rule for "pub",
    // while the set ignores case and removes the line of "Pub" before it adds its own.
    WriteFile(kExports, "\n/volume1/Pub\tx" + kDefault + "\n/volume1/a\ty" + kDefault);
    ORVANFSRULELIST *pRaw = nullptr;
    EXPECT_EQ(ORVANFSRuleGet(kExports, "/volume1/pub", &pRaw), 0);
    EXPECT_EQ(pRaw, nullptr);
    ListPtr pList = MakeList("/volume1/pub", {{"n"}});
    ASSERT_EQ(ORVANFSRuleSet("/volume1/pub", pList.get()), 0);
    EXPECT_EQ(ReadFile(kExports), "\n/volume1/a\ty" + kDefault + "\n/volume1/pub\tn" + kDefault);
}

TEST_F(NFSRule, PathBytesAreEscapedAndReadBack)
{
    // Holds each kind of byte that would break a table line: blank and tab end a field, a quote
    // opens a quoted one, a backslash starts an escape and # a comment.
    const std::string path = "/volume1/a b\tc\"d\\e#f \xC3\xBC";
    ListPtr pList = MakeList(path, {{"h"}});
    ASSERT_EQ(ORVANFSRuleSet(path.c_str(), pList.get()), 0);
    // Those bytes become a backslash and three octal digits: a blank is 32, octal 040, and # is
    // 35, octal 043. The two bytes of the UTF-8 letter stay as they are.
    EXPECT_EQ(ReadFile(kExports), "\n/volume1/a\\040b\\011c\\042d\\134e\\043f\\040\xC3\xBC\th" + kDefault);
    ORVANFSRULELIST *pRaw = nullptr;
    ASSERT_EQ(ORVANFSRuleGet(kExports, path.c_str(), &pRaw), 1);
    ListPtr pRead(pRaw);
    // The list holds the real path again, not the escaped form, so it can be passed straight to a
    // set.
    EXPECT_EQ(std::string(pRead->szPath), path);
    EXPECT_EQ(Clients(pRead.get()), std::vector<std::string>{"h"});
}

// ---- Order -----------------------------------------------------------------

TEST_F(NFSRule, GetReversesAndChangePathKeepsTheOrder)
{
    ListPtr pList = MakeList("/volume1/pub", {{"a"}, {"b"}, {"c"}});
    ASSERT_EQ(ORVANFSRuleSet("/volume1/pub", pList.get()), 0);
    ORVANFSRULELIST *pRaw = nullptr;
    ASSERT_EQ(ORVANFSRuleGet(kExports, "/volume1/pub", &pRaw), 1);
    ListPtr pRead(pRaw);
    // Reversed against the file. A caller that reads a list and sets it again unchanged therefore
    // turns the order of the clients round.
    EXPECT_EQ(Clients(pRead.get()), (std::vector<std::string>{"c", "b", "a"}));

    // The move has to undo the reversal of the read, or the clients would come out as c, b, a.
    // Although the call names just /etc/exports, the map is moved with it.
    ASSERT_EQ(ORVANFSRuleChangePath(kExports, "/volume1/pub", "/volume2/new"), 0);
    const std::string want = "\n/volume2/new\ta" + kDefault + "\tb" + kDefault + "\tc" + kDefault;
    EXPECT_EQ(ReadFile(kExports), want);
    EXPECT_EQ(ReadFile(kMap), want);

    // No rules: nothing to move, nothing written.
    EXPECT_EQ(ORVANFSRuleChangePath(kExports, "/volume1/none", "/volume2/other"), 0);
    EXPECT_EQ(ReadFile(kExports), want);
}

TEST_F(NFSRule, MissingTableHasNoRulesAndAWriteCreatesIt)
{
    ORVANFSRULELIST *pRaw = nullptr;
    EXPECT_EQ(ORVANFSRuleGet(kExports, "/volume1/pub", &pRaw), 0);
    EXPECT_EQ(pRaw, nullptr);
    // A missing table is answered without loading the library at all.
    EXPECT_EQ(ReadExportLibJournal().loads, 0);
    ASSERT_EQ(ORVANFSRuleDelete(kExports, "/volume1/pub"), 0);
    // The delete succeeds with nothing to delete and leaves an empty table behind.
    EXPECT_EQ(ReadFile(kExports), "");
}

// ---- Refusals ------------------------------------------------------------

TEST_F(NFSRule, BadClientsAndPathsChangeNothing)
{
    const std::string table = "\n/volume1/a\tx" + kDefault;
    WriteFile(kExports, table);
    WriteFile(kMap, table);
    // Blanks, commas, parentheses and newlines are syntax in the table. The client with the
    // newline would end its line and add another that exports "/" to every host with root
    // unsquashed. An empty client is refused too.
    const char *const kClients[] = {"a b", "a(rw)", "a)", "a,b", "a\n/ *(rw,no_root_squash)", ""};
    for (const char *szClient : kClients) {
        SCOPED_TRACE(szClient);
        // The bad client comes second, behind a good one, so the whole list must be checked before
        // a byte is written.
        ListPtr pList = MakeList("/volume1/pub", {{"ok"}, {szClient}});
        // Clears the error, so the 0x0D00 below can come from this call alone.
        OLIBCErrSet(0);
        EXPECT_EQ(ORVANFSRuleSet("/volume1/pub", pList.get()), -1);
        EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    }
    // Values outside their ranges.
    const RuleSpec kValues[] = {{"h", 2, 0, 1}, {"h", 1, 3, 1}, {"h", 1, -1, 1}, {"h", 1, 0, 2}};
    // Each has one value out of range, in the order privilege, squash, sync: privilege 2, squash
    // 3, squash -1 and sync 2.
    for (const RuleSpec &r : kValues) {
        ListPtr pList = MakeList("/volume1/pub", {r});
        EXPECT_EQ(ORVANFSRuleSet("/volume1/pub", pList.get()), -1);
        EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    }
    // A new path the list cannot hold whole would be cut.
    EXPECT_EQ(ORVANFSRuleChangePath(kExports, "/volume1/a", ("/volume1/" + std::string(600, 'n')).c_str()), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    // The path is given twice, as the argument and inside the list, and each is checked: first
    // both lie off the volumes, then the argument alone, then the list's path alone.
    ListPtr pOut = MakeList("/etc", {{"h"}});
    EXPECT_EQ(ORVANFSRuleSet("/etc", pOut.get()), -1);
    ListPtr pGood = MakeList("/volume1/pub", {{"h"}});
    EXPECT_EQ(ORVANFSRuleSet("/etc", pGood.get()), -1);
    EXPECT_EQ(ORVANFSRuleSet("/volume1/pub", pOut.get()), -1);  // the list's path
    EXPECT_EQ(ORVANFSRuleDelete("", "/volume1/a"), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_EQ(ORVANFSRuleDelete(kExports, "/tmp"), -1);
    EXPECT_EQ(ORVANFSRuleChangePath(kExports, "/volume1/a", "/srv/a"), -1);
    EXPECT_EQ(ORVANFSRuleChangePath("", "/volume1/a", "/volume1/b"), -1);
    ORVANFSRULELIST *pRaw = nullptr;
    EXPECT_EQ(ORVANFSRuleGet("", "/volume1/a", &pRaw), -1);
    EXPECT_EQ(ORVANFSRuleGet(kExports, "/volume1/a", nullptr), -1);
    // Taken right before the call, so a message logged by an earlier refusal cannot satisfy the
    // check. The text is matched as it is logged, spelling included.
    size_t mark = SyslogMark();
    EXPECT_EQ(ORVANFSRuleGet(kExports, "/home/a", &pRaw), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_TRUE(SyslogHas(mark, "nfs_rule_get:<digits> Bad paramters: szTargetPath=/home/a"));

    // After all these refusals both tables are unchanged byte for byte, and no call left a
    // temporary file.
    EXPECT_EQ(ReadFile(kExports), table);
    EXPECT_EQ(ReadFile(kMap), table);
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

// A path that leaves its volume, or names no folder on one, would export
// another folder than the share's.
TEST_F(NFSRule, PathsOffTheVolumeAreRefused)
{
    MkdirP("/volume1/pub");
    // One link leads off the volume, the other to a folder on the same volume. Both are refused: a
    // link is not accepted as a share path wherever it points.
    ASSERT_EQ(symlink("/etc", "/volume1/link"), 0);
    ASSERT_EQ(symlink("/volume1/pub", "/volume1/alias"), 0);
    const std::string table = "\n/volume1/pub\tx" + kDefault;
    WriteFile(kExports, table);
    WriteFile(kMap, table);
    // The paths climb out with "..", are not in plain form (".", a doubled or trailing slash),
    // name the volume itself, pass through a link, or start with a volume that does not exist or
    // has no number.
    for (const char *szPath : {"/volume1/../etc", "/volume1/../..", "/volumeX/../", "/volume1/./pub", "/volume1//pub",
                               "/volume1/pub/", "/volume1/", "/volume1", "/volume1/link", "/volume1/link/x",
                               "/volume1/alias", "/volume3/pub", "/volumes/pub"}) {
        SCOPED_TRACE(szPath);
        ListPtr pList = MakeList(szPath, {{"*"}});
        OLIBCErrSet(0);
        // A good argument with a bad path in the list; the next set has the bad path in both
        // places.
        EXPECT_EQ(ORVANFSRuleSet("/volume1/pub", pList.get()), -1);
        EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
        OLIBCErrSet(0);
        EXPECT_EQ(ORVANFSRuleSet(szPath, pList.get()), -1);
        EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
        OLIBCErrSet(0);
        size_t mark = SyslogMark();
        // /volume1/pub has a rule in the table, so the call has something to move and must fail on
        // the new path. Without rules to move it would return 0.
        EXPECT_EQ(ORVANFSRuleChangePath(kExports, "/volume1/pub", szPath), -1);
        EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
        EXPECT_TRUE(SyslogHas(mark, "nfs_rule_change_path:<digits> Bad Parameters"));
    }
    EXPECT_EQ(ReadFile(kExports), table);
    EXPECT_EQ(ReadFile(kMap), table);
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
    // A folder still to be made on the volume is accepted.
    ASSERT_EQ(ORVANFSRuleChangePath(kExports, "/volume1/pub", "/volume1/new"), 0);
    EXPECT_EQ(ReadFile(kExports), "\n/volume1/new\tx" + kDefault);
}

// ---- Failures -----------------------------------------------------------

TEST_F(NFSRule, MissingLibraryFailsAndKeepsTheTable)
{
    const std::string table = "\n/volume1/a\tx" + kDefault;
    WriteFile(kExports, table);
    // The library is loaded anew for each operation, so removing the file now makes the next call
    // fail. No load succeeds in this test, and the fixture's final count holds with zero on both
    // sides.
    unlink("/lib/libexportent.so");
    ListPtr pList = MakeList("/volume1/pub", {{"h"}});
    size_t mark = SyslogMark();
    EXPECT_EQ(ORVANFSRuleSet("/volume1/pub", pList.get()), -1);
    EXPECT_TRUE(SyslogHas(mark, "nfs_export_lib_open:<digits> dlopen failed. error = (<any>)"));
    ORVANFSRULELIST *pRaw = nullptr;
    EXPECT_EQ(ORVANFSRuleGet(kExports, "/volume1/a", &pRaw), -1);
    EXPECT_EQ(ReadFile(kExports), table);
    // /etc/exports comes first, and its failure ends the set before the map is created.
    EXPECT_FALSE(FileExists(kMap));
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

TEST_F(NFSRule, LibraryWithoutEndFailsAndIsReleased)
{
    // This library can be loaded but lacks endexportent, so the failure comes after the load and
    // the error path has to unload it.
    InstallExportLib(kExportLibWithoutEnd);
    const std::string table = "\n/volume1/a\tx" + kDefault;
    WriteFile(kExports, table);
    ListPtr pList = MakeList("/volume1/pub", {{"h"}});
    size_t mark = SyslogMark();
    EXPECT_EQ(ORVANFSRuleSet("/volume1/pub", pList.get()), -1);
    EXPECT_TRUE(SyslogHas(mark, "nfs_export_lib_open:<digits> dlsym failed. error=(<any>endexportent<any>)"));
    ORVANFSRULELIST *pRaw = nullptr;
    EXPECT_EQ(ORVANFSRuleGet(kExports, "/volume1/a", &pRaw), -1);
    EXPECT_EQ(ReadFile(kExports), table);
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
    // One load for the set, which gives up at the first table, and one for the read. The fixture
    // then expects two releases.
    EXPECT_EQ(ReadExportLibJournal().loads, 2);
}

TEST_F(NFSRule, WriteFaultsKeepTheTable)
{
    const std::string table = "\n/volume1/a\tx" + kDefault;
    struct {
        FkOp op;
        const char *szPattern;
    } const kFaults[] = {
        {FK_OP_FLUSH, "/etc/exports.*"},
        {FK_OP_FSYNC, "/etc/exports.*"},
        {FK_OP_CLOSE, "/etc/exports.*"},
        {FK_OP_RENAME, "/etc/exports.*"},
    };
    for (const auto &f : kFaults) {
        SCOPED_TRACE(static_cast<int>(f.op));
        WriteFile(kExports, table);
        ListPtr pList = MakeList("/volume1/pub", {{"h"}});
        int id = FaultAdd(f.op, f.szPattern, 1, EIO);
        EXPECT_EQ(ORVANFSRuleSet("/volume1/pub", pList.get()), -1);
        // Shows that the planned fault was reached; otherwise the -1 could have another cause.
        EXPECT_GE(FaultHits(id), 1);
        // Cleared before the files are looked at and before the next round adds its own fault.
        FaultClearAll();
        EXPECT_EQ(ReadFile(kExports), table);
        EXPECT_FALSE(FileExists(kMap));
        EXPECT_EQ(Leftovers(), std::vector<std::string>{});
        // Checked in each round as well as at the end, so that a missing release is reported with
        // the step that caused it.
        ExpectLibraryReleased();
    }
}

TEST_F(NFSRule, FailedRenameAndUnreadableTableAreLogged)
{
    const std::string table = "\n/volume1/a\tx" + kDefault;
    WriteFile(kExports, table);
    ListPtr pList = MakeList("/volume1/pub", {{"h"}});
    size_t mark = SyslogMark();
    FaultAdd(FK_OP_RENAME, "/etc/exports.*", 1, EIO);
    EXPECT_EQ(ORVANFSRuleSet("/volume1/pub", pList.get()), -1);
    FaultClearAll();
    EXPECT_TRUE(SyslogHas(mark, "nfs_rule_write:<digits> failed to rename /etc/exports.<any> to /etc/exports, errno=<any>"));

    mark = SyslogMark();
    // A table that exists but cannot be opened is not the same as a missing one. Taken as empty,
    // it would be replaced by a file with the new rule alone and its other entries would be lost,
    // so the set has to fail.
    int id = FaultAdd(FK_OP_OPEN, "/etc/exports", 1, EACCES);
    EXPECT_EQ(ORVANFSRuleSet("/volume1/pub", pList.get()), -1);
    EXPECT_EQ(FaultHits(id), 1u);
    FaultClearAll();
    EXPECT_TRUE(SyslogHas(mark, "nfs_rule_write:<digits> /etc/exports NOT found, errno=Permission denied"));
    EXPECT_EQ(ReadFile(kExports), table);
    EXPECT_FALSE(FileExists(kMap));
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

TEST_F(NFSRule, FullDiskKeepsTheTable)
{
    // A small volume of its own, so that the disk fills up without touching /etc.
    MountTmpfs("/volume9", 0, "size=4k");
    // One page holds the table; its rewrite needs a second.
    std::string table;
    // A line is 83 bytes for s0 to s9 and 84 from s10 on, so the loop stops after 36 lines at 3014
    // bytes, within one page of 4096.
    for (int i = 0; table.size() < 3000; ++i) {
        table += "\n/volume1/s" + std::to_string(i) + "\tx" + kDefault;
    }
    WriteFile("/volume9/exports", table);
    size_t mark = SyslogMark();
    // Even the shorter result, 3014 - 83 = 2931 bytes, needs a page of its own while the old table
    // still holds the only one.
    EXPECT_EQ(ORVANFSRuleDelete("/volume9/exports", "/volume1/s0"), -1);
    EXPECT_TRUE(SyslogHas(mark, "nfs_rule_write:<digits> failed to write /volume9/exports, errno=<any>"));
    EXPECT_EQ(ReadFile("/volume9/exports"), table);
    // The temporary file is made beside the table, so this looks on the volume and not in /etc.
    EXPECT_EQ(Leftovers("/volume9"), std::vector<std::string>{});
}

// ---- Capability of the board-control device -------------------------------

TEST_F(NFSRule, WithoutTheDeviceTheMapIsStillWritten)
{
    // No device is set up here, and the capability is then 0. The map is written all the same, so
    // the capability does not decide whether there is one.
    EXPECT_EQ(ORVANFSMapCapabilityGet(), 0);
    ListPtr pList = MakeList("/volume1/pub", {{"h"}});
    ASSERT_EQ(ORVANFSRuleSet("/volume1/pub", pList.get()), 0);
    EXPECT_EQ(ReadFile(kMap), "\n/volume1/pub\th" + kDefault);
}

TEST_F(NFSRule, CapabilitySetIsNotAskedAgain)
{
    BiosDevice();
    BiosCapability(1);
    EXPECT_EQ(ORVANFSMapCapabilityGet(), 1);
    EXPECT_EQ(ORVANFSMapCapabilityGet(), 1);
    // Two reads but one request: an answer of 1 is kept and the device is not asked again.
    EXPECT_EQ(BiosCapabilityCalls(), 1u);
}

TEST_F(NFSRule, CapabilityZeroIsAskedEveryTime)
{
    BiosDevice();
    BiosCapability(0);
    EXPECT_EQ(ORVANFSMapCapabilityGet(), 0);
    ListPtr pList = MakeList("/volume1/pub", {{"h"}});
    ASSERT_EQ(ORVANFSRuleSet("/volume1/pub", pList.get()), 0);
    // One request from the direct call and one from inside the set: an answer of 0 is not kept, so
    // a capability that appears later is noticed.
    EXPECT_EQ(BiosCapabilityCalls(), 2u);
    EXPECT_EQ(ReadFile(kMap), "\n/volume1/pub\th" + kDefault);
}

TEST_F(NFSRule, FailingCapabilityRequestIsZero)
{
    BiosDevice();
    // The device is given the value 1 along with the error, so a result of 0 shows that the
    // failure counts and not the value.
    BiosCapability(1, EIO);
    EXPECT_EQ(ORVANFSMapCapabilityGet(), 0);
    EXPECT_EQ(BiosCapabilityCalls(), 1u);
}

}  // namespace
