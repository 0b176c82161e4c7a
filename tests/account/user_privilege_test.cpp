// Application privileges: old bits, the stored lists and their file.
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "orva/lock.h"
#include "sandbox/lock_harness.h"
#include "sandbox/sleep_harness.h"
#include "user_files_test_util.h"

using namespace orvatest;
using namespace accounttest;

namespace {

std::vector<std::string> Items(const OLIBSZLIST *pslList)
{
    std::vector<std::string> items;
    for (int i = 0; pslList != nullptr && i < pslList->nItem; i++) {
        items.push_back(pslList->item[i]);
    }
    return items;
}

OLIBSZLIST *List(const std::vector<std::string> &items)
{
    OLIBSZLIST *pslList = OLIBCSzListAlloc(0);
    for (const std::string &item : items) {
        EXPECT_GE(OLIBCSzListPush(&pslList, item.c_str()), 0);
    }
    return pslList;
}

// The stored list of a user, or {"<null>"}.
std::vector<std::string> Get(const char *szName)
{
    OLIBSZLIST *pslIds = OLIBUserPrivilegeGet(szName);
    std::vector<std::string> items = pslIds == nullptr ? std::vector<std::string>{"<null>"} : Items(pslIds);
    OLIBCSzListFree(pslIds);
    return items;
}

int SetOne(const char *szName, const std::vector<std::string> &items)
{
    OLIBSZLIST *pslIds = List(items);
    const int ret = OLIBUserPrivilegeSetOne(szName, pslIds);
    OLIBCSzListFree(pslIds);
    return ret;
}

const std::vector<std::string> kDefaults = {"ORVA.FTP", "ORVA.PVB.App.Docbay3.Instance", "ORVA.Rsync",
                                            "ORVA.WebDav"};

}  // namespace

TEST(UserPrivilege, MaskToList)
{
    OLIBSZLIST *pslIds = OLIBUserPrivilegeMaskToList(0x2D);
    EXPECT_EQ(Items(pslIds), (std::vector<std::string>{"ORVA.FTP", "ORVA.PVB.Tunebay.Application",
                                                       "ORVA.PVB.Fetchbay.Application", "ORVA.WebDav"}));
    OLIBCSzListFree(pslIds);
    pslIds = OLIBUserPrivilegeMaskToList(0x3F);
    EXPECT_EQ(Items(pslIds).size(), 5u);
    EXPECT_EQ(Items(pslIds)[3], "ORVA.PVB.Watchbay");
    OLIBCSzListFree(pslIds);
    pslIds = OLIBUserPrivilegeMaskToList(2 | 64 | 0x80000000u);
    ASSERT_NE(pslIds, nullptr);
    EXPECT_EQ(pslIds->nItem, 0);
    OLIBCSzListFree(pslIds);
}

TEST(UserPrivilege, DumpFpWritesOneLine)
{
    const struct {
        const char *szName;
        std::vector<std::string> ids;
        const char *szLine;
    } rgCases[] = {
        {"ALICE", {"ORVA.FTP", "media:server", "a;b"}, "ALICE:ORVA.FTP:media;,server:a;;b\n"},
        {"BOB", {}, "BOB:\n"},
        {"CORP\\EVE", {"%s%n"}, "CORP\\EVE:%s%n\n"},
    };
    for (const auto &c : rgCases) {
        char *pBuf = nullptr;
        size_t cbBuf = 0;
        FILE *fp = open_memstream(&pBuf, &cbBuf);
        OLIBSZLIST *pslIds = List(c.ids);
        EXPECT_EQ(OLIBUserPrivilegeDumpFp(fp, c.szName, pslIds), 0);
        fclose(fp);
        EXPECT_EQ(std::string(pBuf, cbBuf), c.szLine);
        free(pBuf);
        OLIBCSzListFree(pslIds);
    }
    OLIBSZLIST *pslIds = List({});
    EXPECT_EQ(OLIBUserPrivilegeDumpFp(nullptr, "A", pslIds), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_EQ(OLIBUserPrivilegeDumpFp(stdout, nullptr, pslIds), -1);
    EXPECT_EQ(OLIBUserPrivilegeDumpFp(stdout, "A", nullptr), -1);
    OLIBCSzListFree(pslIds);
}

// Without a stored list a user has the defaults, sorted, whether or not the
// user exists; "admin" and "guest" never have a list.
TEST(UserPrivilege, GetGivesStoredOrDefaultList)
{
    PrepareFiles();
    EXPECT_EQ(Get("alice"), (std::vector<std::string>{"ACME.Photo", "media:server"}));
    EXPECT_EQ(Get("Alice"), (std::vector<std::string>{"ACME.Photo", "media:server"}));
    EXPECT_EQ(Get("bob"), std::vector<std::string>{});  // stored empty
    EXPECT_EQ(Get("nobody-here"), kDefaults);
    OLIBSZLIST *pslIds = OLIBUserPrivilegeGet("nobody-here");
    ASSERT_NE(pslIds, nullptr);
    EXPECT_EQ(pslIds->sortMode, OLIB_LIST_SORT_STR);
    OLIBCSzListFree(pslIds);
    // A stored list that cannot be read grants nothing, not the defaults.
    ORVAUSERDB *pDb = ORVAUserDBOpen();
    ASSERT_NE(pDb, nullptr);
    ASSERT_EQ(OLIBCBdbSet(pDb->pAppPrivilege, "BOB", 4, "garbage", 7), 0);
    ORVAUserDBClose(pDb);
    EXPECT_EQ(OLIBUserPrivilegeGet("bob"), nullptr);
    for (const char *szName : {"Admin", "admin", "GUEST"}) {
        EXPECT_EQ(OLIBUserPrivilegeGet(szName), nullptr) << szName;
    }
    EXPECT_EQ(OLIBUserPrivilegeGet(nullptr), nullptr);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
}

// The bulk read gives each name what a read of that name alone gives: the
// stored list, an empty one, the defaults for a name that is no user, and
// nothing for "admin", "guest", a null name or a list that cannot be read.
TEST(UserPrivilege, GetManyGivesWhatEachGetGives)
{
    PrepareFiles();
    ORVAUSERDB *pDb = ORVAUserDBOpen();
    ASSERT_NE(pDb, nullptr);
    ASSERT_EQ(OLIBCBdbSet(pDb->pAppPrivilege, "CAROL", 6, "garbage", 7), 0);
    ORVAUserDBClose(pDb);
    const char *rgszNames[] = {"alice", "carol", "Alice", "bob", "nobody-here", "Admin", nullptr, "GUEST"};
    const std::vector<std::string> kNull = {"<null>"};
    const std::vector<std::vector<std::string>> rgWant = {
        {"ACME.Photo", "media:server"}, kNull, {"ACME.Photo", "media:server"}, {}, kDefaults, kNull, kNull, kNull};
    constexpr int n = sizeof(rgszNames) / sizeof(rgszNames[0]);
    OLIBSZLIST *rgpslLists[n];
    ASSERT_EQ(UserIPrivilegeGetMany(rgszNames, n, rgpslLists), 0);
    for (int i = 0; i < n; i++) {
        const std::vector<std::string> got = rgpslLists[i] == nullptr ? kNull : Items(rgpslLists[i]);
        EXPECT_EQ(got, rgWant[i]) << i;
        if (rgszNames[i] != nullptr) {
            EXPECT_EQ(got, Get(rgszNames[i])) << rgszNames[i];
        }
        OLIBCSzListFree(rgpslLists[i]);
    }
    EXPECT_EQ(UserIPrivilegeGetMany(nullptr, 1, rgpslLists), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
}

// A user set of another process holding lock_pw: the bulk read waits the
// lock's five seconds once, not once per name, and gives nothing, as each
// read alone would; names that need no read take no lock.
TEST(UserPrivilege, GetManyWaitsForTheLockOnce)
{
    PrepareFiles();
    LockHolder holder("lock_pw", LOCK_EX);
    const char *rgszNames[] = {"alice", "bob", "nobody-here"};
    OLIBSZLIST *rgpslLists[3];
    SleepSwitch(true, true);
    OLIBCErrSet(0);
    EXPECT_EQ(UserIPrivilegeGetMany(rgszNames, 3, rgpslLists), -1);
    const uint64_t waitedMs = SkippedMs();
    EXPECT_EQ(OLIBCErrGet(), 0x0400u);
    EXPECT_EQ(Get("alice"), std::vector<std::string>{"<null>"});
    const uint64_t beforeExemptMs = SkippedMs();
    const char *rgszExempt[] = {"admin", "Guest"};
    OLIBSZLIST *rgpslExempt[2];
    EXPECT_EQ(UserIPrivilegeGetMany(rgszExempt, 2, rgpslExempt), 0);
    EXPECT_EQ(SkippedMs(), beforeExemptMs);
    SleepSwitch(false);
    holder.Release();
    EXPECT_GE(waitedMs, 4900u);
    EXPECT_LE(waitedMs, 5100u);
    for (OLIBSZLIST *psl : {rgpslLists[0], rgpslLists[1], rgpslLists[2], rgpslExempt[0], rgpslExempt[1]}) {
        EXPECT_EQ(psl, nullptr);
    }
}

// A set stores a sorted copy and rewrites the account files; the ids keep
// their colons through the file and a rebuild.
TEST(UserPrivilege, SetWritesTheFileAndSurvivesARebuild)
{
    PrepareFiles();
    ASSERT_EQ(SetOne("alice", {"media:server", "ORVA.FTP"}), 0);
    ASSERT_EQ(SetOne("bob", {}), 0);
    EXPECT_EQ(ReadFile("/etc/orvaappprivilege.conf"), "ALICE:ORVA.FTP:media;,server\nBOB:\n");
    // The whole set was dumped.
    EXPECT_EQ(ReadFile("/etc/orvauser.conf").rfind("#$_@UID__INDEX@_$", 0), 0u);

    RemoveLiveSet();
    EXPECT_EQ(Get("alice"), (std::vector<std::string>{"ORVA.FTP", "media:server"}));
    EXPECT_EQ(Get("bob"), std::vector<std::string>{});

    // "admin" gets no list; the others of the call are stored.
    const char *rgszNames[] = {"admin", "bob"};
    OLIBSZLIST *rgpslLists[] = {List({"ORVA.FTP"}), List({"ORVA.WebDav"})};
    EXPECT_EQ(OLIBUserPrivilegeSet(rgszNames, rgpslLists, 2), 0);
    OLIBCSzListFree(rgpslLists[0]);
    OLIBCSzListFree(rgpslLists[1]);
    EXPECT_EQ(ReadFile("/etc/orvaappprivilege.conf"), "ALICE:ORVA.FTP:media;,server\nBOB:ORVA.WebDav\n");
}

// A file whose lines end CR LF: the CR ends the line, it is no part of the
// last id; one list changed and written back, the others read back as they
// stood.
TEST(UserPrivilege, CrLfLinesGiveTheIdsWithoutTheCr)
{
    PrepareFiles();
    WriteFile("/etc/orvaappprivilege.conf", "alice:ORVA.Rsync\r\nBob:ORVA.WebDav:media;,server\r\ncarl:\r\n", 0644);
    RemoveLiveSet();
    EXPECT_EQ(Get("alice"), std::vector<std::string>{"ORVA.Rsync"});
    EXPECT_EQ(Get("bob"), (std::vector<std::string>{"ORVA.WebDav", "media:server"}));
    EXPECT_EQ(Get("carl"), std::vector<std::string>{});

    ASSERT_EQ(SetOne("alice", {"ORVA.FTP"}), 0);
    EXPECT_EQ(ReadFile("/etc/orvaappprivilege.conf"), "ALICE:ORVA.FTP\nBOB:ORVA.WebDav:media;,server\nCARL:\n");
    RemoveLiveSet();
    EXPECT_EQ(Get("bob"), (std::vector<std::string>{"ORVA.WebDav", "media:server"}));
}

TEST(UserPrivilege, RemoveWithoutStoredListRewritesFiles)
{
    PrepareFiles();
    WriteFile("/etc/orvaappprivilege.conf", "alice:ORVA.FTP\n", 0644);
    ASSERT_EQ(OLIBUserPrivilegeSetOne("bob", nullptr), 0);
    EXPECT_EQ(ReadFile("/etc/orvauser.conf").rfind("#$_@UID__INDEX@_$", 0), 0u);
    EXPECT_EQ(ReadFile("/etc/orvaappprivilege.conf"), "ALICE:ORVA.FTP\n");
    ASSERT_EQ(OLIBUserPrivilegeSetOne("alice", nullptr), 0);
    EXPECT_EQ(ReadFile("/etc/orvaappprivilege.conf"), "");
    EXPECT_EQ(Get("alice"), kDefaults);
    // Removing the list of a name that is no user is no failure.
    EXPECT_EQ(OLIBUserPrivilegeSetOne("nobody-here", nullptr), 0);
    EXPECT_EQ(OLIBUserPrivilegeSetOne(nullptr, nullptr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
}

// Every entry is checked before anything is stored: a name that would break
// its line or a key, or an id with a control byte, changes nothing.
TEST(UserPrivilege, InjectionRefusedWithNothingStored)
{
    PrepareFiles();
    ASSERT_EQ(SetOne("alice", {"ORVA.FTP"}), 0);
    const std::vector<std::string> before = ReadAccountFiles();
    const struct {
        std::string name;
        std::vector<std::string> ids;
    } rgCases[] = {
        {"bob:x", {"ORVA.FTP"}},          {"bob\nALICE", {"ORVA.FTP"}}, {"bob\r", {"ORVA.FTP"}},
        {"bo\tb", {"ORVA.FTP"}},          {"b\x7fob", {"ORVA.FTP"}},    {"#ORVA@SYNC@TIME", {"ORVA.FTP"}},
        {"", {"ORVA.FTP"}},               {"bob", {"ORVA.FTP\nALICE:x"}}, {"bob", {"a\tb"}},
    };
    for (const auto &c : rgCases) {
        // The bad entry comes second: the first must not be stored either.
        const char *rgszNames[] = {"alice", c.name.c_str()};
        OLIBSZLIST *rgpslLists[] = {List({"ORVA.WebDav"}), List(c.ids)};
        OLIBCErrSet(0);
        EXPECT_EQ(OLIBUserPrivilegeSet(rgszNames, rgpslLists, 2), -1) << c.name;
        EXPECT_EQ(OLIBCErrGet(), 0x0D00u) << c.name;
        OLIBCSzListFree(rgpslLists[0]);
        OLIBCSzListFree(rgpslLists[1]);
        EXPECT_EQ(ReadAccountFiles(), before) << c.name;
        EXPECT_EQ(Get("alice"), std::vector<std::string>{"ORVA.FTP"}) << c.name;
    }
    const char *rgszNull[] = {nullptr};
    OLIBSZLIST *rgpslNull[] = {nullptr};
    EXPECT_EQ(OLIBUserPrivilegeSet(rgszNull, rgpslNull, 1), -1);
    EXPECT_EQ(OLIBUserPrivilegeSet(nullptr, rgpslNull, 1), -1);
    EXPECT_EQ(OLIBUserPrivilegeSet(rgszNull, rgpslNull, 0), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);

    // Domain names keep their backslash.
    EXPECT_EQ(SetOne("CORP\\bob", {"ORVA.FTP"}), 0);
    EXPECT_NE(ReadFile("/etc/orvaappprivilege.conf").find("CORP\\BOB:ORVA.FTP\n"), std::string::npos);
}

// A list that cannot be stored keeps the old one and fails the set; the
// other entries are stored and dumped.
TEST(UserPrivilege, StoreFailureReported)
{
    PrepareFiles();
    const std::string longName(500, 'x');
    const char *rgszNames[] = {"alice", longName.c_str()};
    OLIBSZLIST *rgpslLists[] = {List({"ORVA.WebDav"}), List({"ORVA.FTP"})};
    OLIBCErrSet(0);
    EXPECT_EQ(OLIBUserPrivilegeSet(rgszNames, rgpslLists, 2), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0100u);
    OLIBCSzListFree(rgpslLists[0]);
    OLIBCSzListFree(rgpslLists[1]);
    EXPECT_EQ(ReadFile("/etc/orvaappprivilege.conf"), "ALICE:ORVA.WebDav\nBOB:\n");
}

// The set writes under lock_pw exclusive: a holder of the shared lock keeps
// it out.
TEST(UserPrivilege, SetTakesTheLockExclusively)
{
    PrepareFiles();
    const std::vector<std::string> before = ReadAccountFiles();
    ASSERT_EQ(OLIBCFileLock(ORVA_LOCK_PW | ORVA_LOCK_SH | ORVA_LOCK_NB, 0), 0);
    OLIBCErrSet(0);
    EXPECT_EQ(SetOne("alice", {"ORVA.FTP"}), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0400u);
    ASSERT_EQ(OLIBCFileUnlock(ORVA_LOCK_PW), 0);
    EXPECT_EQ(ReadAccountFiles(), before);
    EXPECT_EQ(SetOne("alice", {"ORVA.FTP"}), 0);
}

// A dump that fails after the set has stored its list: the database is
// removed, so the next open reads the unchanged files again.
TEST(UserPrivilege, FailedDumpLeavesTheFilesInCharge)
{
    PrepareFiles();
    ASSERT_EQ(SetOne("alice", {"ORVA.FTP"}), 0);
    const std::vector<std::string> before = ReadAccountFiles();
    const int id = FaultAdd(FK_OP_FSYNC, "/etc/passwd.orva-rewrite-??????", 1, EIO);
    EXPECT_EQ(SetOne("alice", {"ORVA.WebDav"}), -1);
    EXPECT_EQ(FaultHits(id), 1u);
    FaultClearAll();
    EXPECT_EQ(OLIBCErrGet(), 0x0B00u);
    EXPECT_EQ(ReadAccountFiles(), before);
    EXPECT_FALSE(LiveSetExists());
    EXPECT_EQ(Get("alice"), std::vector<std::string>{"ORVA.FTP"});
}

// The privilege file changed behind the cache, and no rebuild gets
// through: nothing is stored into the old cache, nor dumped over the files.
TEST(UserPrivilege, StaleCacheThatCannotBeRebuiltWritesNothing)
{
    PrepareFiles();
    ASSERT_EQ(SetOne("alice", {"ORVA.FTP"}), 0);
    WriteFile("/etc/orvaappprivilege.conf", "ALICE:ORVA.FTP:ORVA.WebDav\n", 0644);
    SetMTime("/etc/orvaappprivilege.conf", MTimeOf("/etc/orvaappprivilege.conf") + 10);
    const std::vector<std::string> before = ReadAccountFiles();
    FaultAdd(FK_OP_RENAME, "/tmp/.db.user.tmp.*", 1, EIO, 0);
    EXPECT_EQ(SetOne("bob", {"ORVA.FTP"}), -1);
    FaultClearAll();
    EXPECT_EQ(ReadAccountFiles(), before);
    EXPECT_EQ(SetOne("bob", {"ORVA.FTP"}), 0);
    EXPECT_EQ(ReadFile("/etc/orvaappprivilege.conf"), "ALICE:ORVA.FTP:ORVA.WebDav\nBOB:ORVA.FTP\n");
}

// Two writers and a reader at once: the file is always whole, and ends as
// one writer's last set.
TEST(UserPrivilege, ConcurrentSetsLeaveOneWritersList)
{
    PrepareFiles();
    ASSERT_EQ(SetOne("alice", {"ORVA.FTP"}), 0);
    const std::string tail = "BOB:\n";
    const std::vector<std::string> rgWriterLines = {"ALICE:A.one:A.two\n", "ALICE:B.one\n"};
    const std::vector<std::vector<std::string>> rgWriterLists = {{"A.one", "A.two"}, {"B.one"}};
    constexpr int kRounds = 15;
    pid_t rgPid[2];
    for (int w = 0; w < 2; w++) {
        rgPid[w] = fork();
        ASSERT_GE(rgPid[w], 0);
        if (rgPid[w] == 0) {
            int nFailed = 0;
            for (int i = 0; i < kRounds; i++) {
                // Running out of the 5-second lock time on a busy machine is
                // the set's own rule, not a fault; any other failure is.
                if (SetOne("alice", rgWriterLists[w]) != 0) {
                    fprintf(stderr, "writer %d, round %d: set failed, error 0x%X\n", w, i, OLIBCErrGet());
                    nFailed += OLIBCErrGet() != 0x0400u;
                }
            }
            _exit(nFailed);
        }
    }
    // The reader, until both writers are done.
    int nTorn = 0;
    int nReads = 0;
    int nDone = 0;
    int rgStatus[2] = {-1, -1};
    while (nDone < 2) {
        const std::string file = ReadFile("/etc/orvaappprivilege.conf");
        const bool fWhole = file == "ALICE:ORVA.FTP\n" + tail || file == rgWriterLines[0] + tail ||
                            file == rgWriterLines[1] + tail;
        nTorn += !fWhole;
        const std::vector<std::string> got = Get("alice");
        nTorn += got != std::vector<std::string>{"ORVA.FTP"} && got != rgWriterLists[0] && got != rgWriterLists[1] &&
                 got != std::vector<std::string>{"<null>"};
        nReads++;
        for (int w = 0; w < 2; w++) {
            if (rgStatus[w] == -1 && waitpid(rgPid[w], &rgStatus[w], WNOHANG) == rgPid[w]) {
                nDone++;
            }
        }
    }
    for (int w = 0; w < 2; w++) {
        EXPECT_TRUE(WIFEXITED(rgStatus[w]) && WEXITSTATUS(rgStatus[w]) == 0) << "writer " << w;
    }
    EXPECT_EQ(nTorn, 0) << nReads << " reads";
    const std::string last = ReadFile("/etc/orvaappprivilege.conf");
    const std::vector<std::string> got = Get("alice");
    EXPECT_TRUE((last == rgWriterLines[0] + tail && got == rgWriterLists[0]) ||
                (last == rgWriterLines[1] + tail && got == rgWriterLists[1]))
        << last;
}
