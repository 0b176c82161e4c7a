// The written export table read by Debian's exportfs (nfs-kernel-server).
// Without the nfsd file system it keeps its own table and lists it with -v;
// wildcard and network clients on folders of a tmpfs volume are listed.
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "orva/nfs.h"
#include "sandbox/disk_harness.h"
#include "sandbox/exportent_harness.h"
#include "sandbox/harness.h"

using namespace orvatest;

namespace {

const char kExportfs[] = "/usr/sbin/exportfs";

// Puts the new rule in front of pNext, so nested calls build a list from its tail and the
// outermost call is the first client. calloc leaves the fields not set here at zero.
ORVANFSRULE *NewRule(const char *szClient, int privilege, int squash, ORVANFSRULE *pNext)
{
    auto *pRule = static_cast<ORVANFSRULE *>(calloc(1, sizeof(ORVANFSRULE)));
    snprintf(pRule->szClient, sizeof(pRule->szClient), "%s", szClient);
    pRule->privilege = privilege;
    pRule->squash = squash;
    pRule->sync = 1;
    pRule->pNext = pNext;
    return pRule;
}

// One client of one path: a path exported to two clients gives two entries. The options are a set,
// so the order in which exportfs prints them does not matter to the tests.
struct Listed {
    std::string path;
    std::string client;
    std::set<std::string> options;
};

// "path<blanks>\tclient(opt,opt,...)" lines of exportfs -v.
std::vector<Listed> ListExports()
{
    std::string out;
    EXPECT_EQ(RunProgram({kExportfs, "-v"}, &out), 0);
    std::vector<Listed> v;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        // The last tab parts path and client, and the parenthesis is searched from there, so one
        // inside the path is not taken for the start of the options. The tab is tested first
        // below, which keeps line.back() away from an empty line.
        size_t tab = line.rfind('\t');
        size_t open = line.find('(', tab == std::string::npos ? 0 : tab);
        if (tab == std::string::npos || open == std::string::npos || line.back() != ')') {
            continue;
        }
        Listed l;
        // Cuts the padding but keeps blanks inside the path: with "/volume1/a b", three blanks and
        // the tab at 15, the search back from 14 stops at the "b" at 11 and 12 characters are
        // kept.
        l.path = line.substr(0, line.find_last_not_of(' ', tab - 1) + 1);
        l.client = line.substr(tab + 1, open - tab - 1);
        // Leaves out both parentheses: "(rw,sync)" is 9 characters long, of which 7 are taken.
        std::istringstream opts(line.substr(open + 1, line.size() - open - 2));
        std::string opt;
        while (std::getline(opts, opt, ',')) {
            l.options.insert(opt);
        }
        v.push_back(l);
    }
    return v;
}

// The result points into v, so it holds as long as the vector lives unchanged; nullptr means no
// such entry.
const Listed *Find(const std::vector<Listed> &v, const std::string &path, const std::string &client)
{
    for (const Listed &l : v) {
        if (l.path == path && l.client == client) {
            return &l;
        }
    }
    return nullptr;
}

void ExpectOptions(const Listed *pListed, const std::vector<std::string> &want)
{
    // Ends this helper alone, before the pointer is used; the calling test goes on. Options listed
    // beyond the wanted ones do not fail the check.
    ASSERT_NE(pListed, nullptr);
    for (const std::string &opt : want) {
        EXPECT_EQ(pListed->options.count(opt), 1u) << pListed->client << " lacks " << opt;
    }
}

}  // namespace

TEST(NFSExportfs, ListsTheWrittenClients)
{
    if (access(kExportfs, X_OK) != 0) {
        GTEST_SKIP() << "exportfs (nfs-kernel-server) is not installed";
    }
    InstallExportLib();
    // ORVANFSRuleSet keeps the other paths of an existing table, so an old one would add entries
    // to the listing.
    unlink(ORVA_NFS_EXPORTS);
    MountTmpfs("/volume1");
    MkdirP("/volume1/pub");
    MkdirP("/volume1/a b");

    auto *pList = static_cast<ORVANFSRULELIST *>(calloc(1, sizeof(ORVANFSRULELIST)));
    snprintf(pList->szPath, sizeof(pList->szPath), "/volume1/pub");
    pList->pRule = NewRule("*", ORVA_NFS_PRIV_RW, ORVA_NFS_SQUASH_NONE,
                           NewRule("10.0.0.0/24", ORVA_NFS_PRIV_RO, ORVA_NFS_SQUASH_1024, nullptr));
    ASSERT_EQ(ORVANFSRuleSet("/volume1/pub", pList), 0);
    // The same two rules are written again for a path with a blank, which has to survive the
    // escaping in the table and the parsing by exportfs.
    snprintf(pList->szPath, sizeof(pList->szPath), "/volume1/a b");
    ASSERT_EQ(ORVANFSRuleSet("/volume1/a b", pList), 0);
    ORVANFSRuleListFree(pList);

    ASSERT_EQ(RunProgram({kExportfs, "-ra"}), 0);
    std::vector<Listed> listed = ListExports();
    // Two paths with two clients each. exportfs shows the client "*" as "<world>".
    EXPECT_EQ(listed.size(), 4u);
    for (const char *szPath : {"/volume1/pub", "/volume1/a b"}) {
        SCOPED_TRACE(szPath);
        ExpectOptions(Find(listed, szPath, "<world>"),
                      {"rw", "sync", "no_root_squash", "insecure_locks", "anonuid=0", "anongid=0"});
        ExpectOptions(Find(listed, szPath, "10.0.0.0/24"),
                      {"ro", "sync", "root_squash", "insecure_locks", "anonuid=1024", "anongid=100"});
    }
}

TEST(NFSExportfs, ListWithoutRulesExportsNothing)
{
    if (access(kExportfs, X_OK) != 0) {
        GTEST_SKIP() << "exportfs (nfs-kernel-server) is not installed";
    }
    InstallExportLib();
    unlink(ORVA_NFS_EXPORTS);
    MountTmpfs("/volume1");
    MkdirP("/volume1/pub");
    // pRule stays null from calloc: a path with no clients.
    auto *pList = static_cast<ORVANFSRULELIST *>(calloc(1, sizeof(ORVANFSRULELIST)));
    snprintf(pList->szPath, sizeof(pList->szPath), "/volume1/pub");
    ASSERT_EQ(ORVANFSRuleSet("/volume1/pub", pList), 0);
    ORVANFSRuleListFree(pList);
    ASSERT_EQ(RunProgram({kExportfs, "-ra"}), 0);
    EXPECT_EQ(ListExports().size(), 0u);
}

// Paths that climb out of the volume are refused before a table is written:
// exportfs lists the share's folder alone, never "/etc" or "/".
TEST(NFSExportfs, PathsOutOfTheVolumeAreNotExported)
{
    if (access(kExportfs, X_OK) != 0) {
        GTEST_SKIP() << "exportfs (nfs-kernel-server) is not installed";
    }
    InstallExportLib();
    unlink(ORVA_NFS_EXPORTS);
    MountTmpfs("/volume1");
    MkdirP("/volume1/pub");
    auto *pList = static_cast<ORVANFSRULELIST *>(calloc(1, sizeof(ORVANFSRULELIST)));
    snprintf(pList->szPath, sizeof(pList->szPath), "/volume1/pub");
    pList->pRule = NewRule("*", ORVA_NFS_PRIV_RW, ORVA_NFS_SQUASH_NONE, nullptr);
    // A good entry comes first, so the refused calls below have a table they could have changed.
    ASSERT_EQ(ORVANFSRuleSet("/volume1/pub", pList), 0);
    for (const char *szPath : {"/volume1/../etc", "/volume1/../..", "/volumeX/../"}) {
        snprintf(pList->szPath, sizeof(pList->szPath), "%s", szPath);
        EXPECT_EQ(ORVANFSRuleSet(szPath, pList), -1) << szPath;
        // The old path has a rule, so -1 comes from the new path; a path without rules would give
        // 0.
        EXPECT_EQ(ORVANFSRuleChangePath(ORVA_NFS_EXPORTS, "/volume1/pub", szPath), -1) << szPath;
    }
    ORVANFSRuleListFree(pList);

    ASSERT_EQ(RunProgram({kExportfs, "-ra"}), 0);
    std::vector<Listed> listed = ListExports();
    // Must stop the test here, as listed[0] is read next.
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].path, "/volume1/pub");
    EXPECT_EQ(listed[0].client, "<world>");
}
