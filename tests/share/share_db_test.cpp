/*
 * Checks the share cache as a database: when it is built, when an open handle is renewed, and how
 * records are added, renamed, found and deleted. Most tests write a small smb.conf, open the cache
 * and then change a file time, a file or a record to see how the next call reacts. Whether a
 * rebuild took place is read from the inode of the live file, because a rebuild puts a new file in
 * its place. A handle goes to ORVAShareDBCheckAndRebuild by address, since that call may replace
 * it, and is closed once at the end.
 */
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "orva/bdb.h"
#include "orva/group.h"
#include "orva/user.h"
#include "sandbox/after_call_harness.h"
#include "share_test_util.h"

using namespace sharetest;
using orvatest::FileExists;
using orvatest::ReadFile;

namespace {

// "Music" has mixed case so that a lookup under another spelling can be told from an exact one.
const char kConf[] =
    "[global]\n"
    "\tworkgroup=WORK\n"
    "[public]\n"
    "\tcomment=\"Public\"\n"
    "\tpath=/volume1/public\n"
    "\tguest ok=yes\n"
    "\twriteable=yes\n"
    "[Music]\n"
    "\tpath=/volume1/music\n"
    "\tguest ok=yes\n"
    "\twriteable=no\n";

// Makes a minimal record that borrows both strings. The caller must keep them alive while the
// record is in use and must not pass it to ORVAShareFree.
ORVASHARE Stack(const char *szName, const char *szPath)
{
    ORVASHARE s = {};
    s.szName = const_cast<char *>(szName);
    s.szPath = const_cast<char *>(szPath);
    s.fType = 1;
    s.browseable = 1;
    s.cbEncKey = 32;
    return s;
}

}  // namespace

// The build must give a file of 8192 bytes with mode 0644, and a lookup for "MUSIC" must return
// the name as smb.conf spells it.
TEST(ShareDB, MissingDatabaseIsBuiltFromSmbConf)
{
    SetUpShares(kConf);
    ORVASHAREDB *pDb = ORVAShareDBOpen();
    ASSERT_NE(pDb, nullptr);
    ORVAShareDBClose(pDb);
    EXPECT_EQ(accounttest::FileSizeOf(ORVA_SHAREDB_PATH), 8192);
    struct stat st;
    ASSERT_EQ(stat(ORVA_SHAREDB_PATH, &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    ORVASHARE *pShare = GetShare("MUSIC");
    ASSERT_NE(pShare, nullptr);
    EXPECT_STREQ(pShare->szName, "Music");
    EXPECT_STREQ(pShare->szPath, "/volume1/music");
    EXPECT_EQ(pShare->fType, 1);
    ORVAShareFree(pShare);
    // The keys as Debian's own tool sees the file.
    if (access("/usr/bin/db5.3_dump", X_OK) != 0) {
        GTEST_SKIP() << "db5.3_dump (db5.3-util) is not installed";
    }
    // Share names are stored in upper case. The keys starting with "#" come first because that
    // character sorts before the letters. The "\\00" is a zero byte that belongs to the key; the
    // sync time key has none.
    const std::vector<std::string> expected = {"#GLOBAL\\00", "#ORVA@DEPRECATED\\00", "#ORVA@SYNC@TIME", "MUSIC\\00",
                                               "PUBLIC\\00"};
    EXPECT_EQ(DumpedKeys(), expected);
}

// A program of the appliance shows what the library prints on standard
// error: the user, group and share caches are built without a line there,
// and leave nothing of their making in "/tmp".
TEST(ShareDB, CachesAreBuiltWithoutALineOnStandardError)
{
    SetUpShares(kConf);
    // Anything still waiting in the stream must go to the real standard error, not into the file
    // that has to stay empty.
    fflush(stderr);
    const int fdSaved = dup(2);
    const int fdErr = open("/tmp/stderr.txt", O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    ASSERT_GE(fdSaved, 0);
    ASSERT_GE(fdErr, 0);
    ASSERT_EQ(dup2(fdErr, 2), 2);
    // The results are only stored while standard error is redirected. An ASSERT that failed here
    // would leave the test with descriptor 2 still pointing to the file.
    const int user = ORVAUserDBRebuild();
    const int group = ORVAGroupDBRebuild();
    ORVASHAREDB *pDb = ORVAShareDBOpen();
    dup2(fdSaved, 2);
    close(fdSaved);
    close(fdErr);
    EXPECT_EQ(user, 0);
    EXPECT_EQ(group, 0);
    ASSERT_NE(pDb, nullptr);
    ORVAShareDBClose(pDb);
    EXPECT_EQ(accounttest::FileSizeOf(ORVA_SHAREDB_PATH), 8192);
    EXPECT_EQ(ReadFile("/tmp/stderr.txt"), "");
    std::string out;
    // grep returns an error when it finds nothing, which is the good case here, so the output is
    // compared and not the exit status.
    orvatest::RunProgram({"/bin/sh", "-c", "ls -a /tmp | grep -e '[.]bdb' -e '[.]tmp[.]'"}, &out);
    EXPECT_EQ(out, "");
}

// 8192 is the smallest size that is kept: a second open at exactly that size leaves the inode
// alone, while one byte less brings a new file.
TEST(ShareDB, SizeBelow8192IsRebuiltAt8192Kept)
{
    SetUpShares(kConf);
    ORVAShareDBClose(ORVAShareDBOpen());
    const ino_t built = LiveInode();
    ASSERT_EQ(accounttest::FileSizeOf(ORVA_SHAREDB_PATH), 8192);
    ORVAShareDBClose(ORVAShareDBOpen());
    EXPECT_EQ(LiveInode(), built);
    ASSERT_EQ(truncate(ORVA_SHAREDB_PATH, 8191), 0);
    // The engine already refuses a cut file; either way it is built anew.
    ORVASHAREDB *pDb = ORVAShareDBOpen();
    ASSERT_NE(pDb, nullptr);
    ORVASHARE *pShare = nullptr;
    EXPECT_EQ(ORVAShareDBGet(pDb, "public", &pShare), 0);
    ORVAShareFree(pShare);
    ORVAShareDBClose(pDb);
    EXPECT_NE(LiveInode(), built);
    EXPECT_EQ(accounttest::FileSizeOf(ORVA_SHAREDB_PATH), 8192);
}

// A dump writes smb.conf itself, so it must leave the cache marked as current, or the next open
// would build it again for nothing. After that only the file time is moved; the text stays the
// same, which shows that the time decides.
TEST(ShareDB, ChangedSmbConfRebuildsAndADumpDoesNot)
{
    SetUpShares(kConf);
    ASSERT_EQ(OpenAndDump(), 0);
    const ino_t afterDump = LiveInode();
    ORVAShareDBClose(ORVAShareDBOpen());
    EXPECT_EQ(LiveInode(), afterDump);
    orvatest::SetMTime(kSmbConf, kConfTime + 60);
    ORVAShareDBClose(ORVAShareDBOpen());
    EXPECT_NE(LiveInode(), afterDump);

    // Rewritten in the second its time was stamped: after the cache file
    // was written it counts as changed, before it does not.
    const ino_t afterRebuild = LiveInode();
    // All three times lie in the same second and differ only in the finer part: 100 is before the
    // cache's 200 and causes nothing, 300 is after it and causes a rebuild.
    orvatest::SetMTime(ORVA_SHAREDB_PATH, kConfTime + 60, 200);
    orvatest::SetMTime(kSmbConf, kConfTime + 60, 100);
    ORVAShareDBClose(ORVAShareDBOpen());
    EXPECT_EQ(LiveInode(), afterRebuild);
    orvatest::SetMTime(kSmbConf, kConfTime + 60, 300);
    ORVAShareDBClose(ORVAShareDBOpen());
    EXPECT_NE(LiveInode(), afterRebuild);
}

// smb.conf rewritten in the second of its stamp, after the build read it and
// before the build stamped it: the cache holds the old text, so the next
// check rebuilds.
TEST(ShareDB, SmbConfRewrittenWhileTheBuildReadsCountsAsChanged)
{
    SetUpShares(kConf);
    orvatest::EarlyInASecond();
    // Written now: the build's stamp is of this second.
    orvatest::WriteFile(kSmbConf, kConf, 0644);
    // The fsync of the build file marks the moment when smb.conf has been read but the cache is
    // not yet stamped. The rewrite happens right after it.
    orvatest::RewriteAfterCall("fsync", "/tmp/.db.orvashare.tmp.*/.db.orvashare.tmp.*", 1, kSmbConf,
                               std::string(kConf) + "[new]\n\tpath=/volume1/new\n");
    ASSERT_EQ(ORVAShareDBRebuild(), 0);
    // Without this check the test could pass although the rewrite never took place.
    ASSERT_TRUE(orvatest::AfterCallActed());
    ORVASHAREDB *pDb = nullptr;
    // Opened directly by path, so that the outdated cache can be seen: "new" is still missing, and
    // the check below is what brings it in.
    ASSERT_EQ(ORVAShareDBOpenFile(&pDb, ORVA_SHAREDB_PATH), 0);
    ORVASHARE *pShare = nullptr;
    EXPECT_EQ(ORVAShareDBGet(pDb, "new", &pShare), -1);
    EXPECT_EQ(ORVAShareDBCheckAndRebuild(&pDb), 1);
    EXPECT_EQ(ORVAShareDBGet(pDb, "new", &pShare), 0);
    ORVAShareFree(pShare);
    ORVAShareDBClose(pDb);
}

// A dump's smb.conf and its stamp carrying one time (the file clock did not
// tick in between): the stamp waits for the tick, so that the check right
// after the dump still finds the cache current.
TEST(ShareDB, DumpInTheTickOfItsStampIsCurrent)
{
    SetUpShares(kConf);
    ORVASHAREDB *pDb = ORVAShareDBOpen();
    ASSERT_NE(pDb, nullptr);
    // Keeps the clock still from the first time the cache is stamped during the dump, so that
    // smb.conf can get the very same time.
    orvatest::HoldClockAfterCall("futimens", ORVA_SHAREDB_PATH, 1, kSmbConf);
    ASSERT_EQ(ORVAShareDBDump(pDb), 0);
    ASSERT_TRUE(orvatest::AfterCallActed());
    EXPECT_EQ(ORVAShareDBCheckAndRebuild(&pDb), 0);
    ORVAShareDBClose(pDb);
}

// The parent's handle still belongs to the file that the child has replaced. The check must notice
// this and return 1 for the renewed handle; a second check finds nothing to do and returns 0.
TEST(ShareDB, HolderReopensWhatAChildRebuilt)
{
    SetUpShares(kConf);
    ORVASHAREDB *pDb = ORVAShareDBOpen();
    ASSERT_NE(pDb, nullptr);
    WriteSmbConf(std::string(kConf) + "[new]\n\tpath=/volume1/new\n\tguest ok=yes\n\twriteable=yes\n", kConfTime + 60);
    const pid_t pid = fork();
    if (pid == 0) {
        ORVASHAREDB *pChild = ORVAShareDBOpen();
        // _exit keeps the child from running the exit handlers and flushing the buffers it
        // inherited from the test program. Its status tells the parent whether open and close both
        // worked.
        _exit(pChild != nullptr && ORVAShareDBClose(pChild) == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const ino_t childBuilt = LiveInode();
    EXPECT_EQ(ORVAShareDBCheckAndRebuild(&pDb), 1);
    EXPECT_EQ(LiveInode(), childBuilt);  // reopened, not built again
    ORVASHARE *pShare = nullptr;
    EXPECT_EQ(ORVAShareDBGet(pDb, "new", &pShare), 0);
    EXPECT_EQ(ORVAShareDBCheckAndRebuild(&pDb), 0);
    ORVAShareFree(pShare);
    ORVAShareDBClose(pDb);
}

// Puts something under a name made of the build's prefix and this process's id, once as a full
// database and once as a symbolic link. The rebuild must neither take it over, nor write through
// it, nor remove it.
TEST(ShareDB, PlantedBuildFileNeverGoesLive)
{
    for (const bool fLink : {false, true}) {
        SetUpShares(kConf);
        const std::string planted = "/tmp/.db.orvashare.tmp." + std::to_string(getpid());
        unlink(planted.c_str());
        if (fLink) {
            orvatest::WriteFile("/tmp/target", "precious\n", 0644);
            ASSERT_EQ(symlink("/tmp/target", planted.c_str()), 0);
        } else {
            // A complete database with a share of its own.
            OLIBBDB *pPlant = OLIBCBdbOpen(planted.c_str(), O_RDWR | O_CREAT, 0);
            ASSERT_NE(pPlant, nullptr);
            ORVASHARE evil = Stack("evil", "/");
            // The handle lives on the stack and merely wraps pPlant, so the database is closed
            // through pPlant below.
            ORVASHAREDB handle = {pPlant};
            ASSERT_EQ(ORVAShareDBSet(&handle, nullptr, &evil), 0);
            ASSERT_EQ(OLIBCBdbDeprecatedSet(pPlant, 0), 0);
            ASSERT_EQ(OLIBCBdbClose(pPlant), 0);
        }
        ASSERT_EQ(ORVAShareDBRebuild(), 0);
        EXPECT_EQ(GetShare("evil"), nullptr);
        ORVASHARE *pShare = GetShare("public");
        EXPECT_NE(pShare, nullptr);
        ORVAShareFree(pShare);
        if (fLink) {
            EXPECT_EQ(ReadFile("/tmp/target"), "precious\n");
        }
        struct stat st;
        // lstat looks at the link itself, so this holds only if the planted entry is still there.
        EXPECT_EQ(lstat(planted.c_str(), &st), 0);
        // Nothing of the build is left in /tmp.
        std::string out;
        orvatest::RunProgram({"/bin/sh", "-c", "ls -a /tmp | grep orvashare.tmp"}, &out);
        // substr(5) cuts off "/tmp/", leaving the bare name that ls prints; it must be the only
        // match.
        EXPECT_EQ(out, planted.substr(5) + "\n");
        unlink(planted.c_str());
    }
}

// Goes through adding, looking up, renaming and deleting with spellings that differ only in case.
// One pShare serves all the lookups and is freed once at the end.
TEST(ShareDB, NamesAreOneKeyInAnyCase)
{
    SetUpShares("[PUBLIC]\n\tpath=/volume1/public\n\tguest ok=yes\n\twriteable=no\n");
    ORVASHAREDB *pDb = ORVAShareDBOpen();
    ASSERT_NE(pDb, nullptr);
    ORVASHARE twin = Stack("Public", "/volume1/other");
    OLIBCErrSet(0);
    // A null old name means a new share, so a key that is already taken is refused with 0x1300 and
    // the stored record stays as it was.
    EXPECT_EQ(ORVAShareDBSet(pDb, nullptr, &twin), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x1300u);
    ORVASHARE *pShare = nullptr;
    ASSERT_EQ(ORVAShareDBGet(pDb, "public", &pShare), 0);
    EXPECT_STREQ(pShare->szName, "PUBLIC");
    EXPECT_STREQ(pShare->szPath, "/volume1/public");
    OLIBCErrSet(0);
    EXPECT_EQ(ORVAShareDBGet(pDb, "ghost", &pShare), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x1400u);

    // The key is passed in upper case with its length, without a closing zero. Both a shorter
    // "PUBLI" and a longer key with one extra byte must miss, so the match is on the full length.
    EXPECT_EQ(ORVAShareDBCheckExists(pDb, "PUBLIC", 6), 1);
    OLIBCErrSet(0);
    EXPECT_EQ(ORVAShareDBCheckExists(pDb, "PUBLI", 5), 0);
    EXPECT_EQ(OLIBCErrGet(), 0x1400u);
    EXPECT_EQ(ORVAShareDBCheckExists(pDb, "PUBLIC\xff", 7), 0);

    // A rename onto another share's name would replace that share.
    ORVASHARE other = Stack("other", "/volume1/other");
    ASSERT_EQ(ORVAShareDBSet(pDb, nullptr, &other), 0);
    OLIBCErrSet(0);
    EXPECT_EQ(ORVAShareDBSet(pDb, "other", &twin), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x1300u);
    ASSERT_EQ(ORVAShareDBGet(pDb, "other", &pShare), 0);
    ASSERT_EQ(ORVAShareDBGet(pDb, "public", &pShare), 0);
    EXPECT_STREQ(pShare->szPath, "/volume1/public");
    // A rename to a new name moves the share.
    ORVASHARE renamed = Stack("moved", "/volume1/other");
    // The old name is found as "OTHER" although it was stored as "other". After the move the old
    // key must be gone, or the share would exist twice.
    ASSERT_EQ(ORVAShareDBSet(pDb, "OTHER", &renamed), 0);
    EXPECT_EQ(ORVAShareDBCheckExists(pDb, "OTHER", 5), 0);
    EXPECT_EQ(ORVAShareDBCheckExists(pDb, "MOVED", 5), 1);
    EXPECT_EQ(ORVAShareDBDelete(pDb, "Moved"), 0);
    EXPECT_EQ(ORVAShareDBCheckExists(pDb, "MOVED", 5), 0);
    EXPECT_EQ(ORVAShareDBDelete(pDb, "moved"), -1);
    EXPECT_EQ(ORVAShareDBDelete(pDb, nullptr), -1);
    ORVAShareFree(pShare);
    ORVAShareDBClose(pDb);
}

// [global] and [printers] are passed over together with the database's own keys, but [homes]
// counts as a share. The order is that of the upper-case keys: A, B, HOMES.
TEST(ShareDB, CursorSkipsReservedKeys)
{
    SetUpShares("[global]\n\tworkgroup=W\n[printers]\n\tpath=/var/spool\n[b]\n\tpath=/volume1/b\n\tguest ok=yes\n"
                "\twriteable=yes\n[A]\n\tpath=/volume1/a\n\tguest ok=yes\n\twriteable=yes\n[homes]\n\tpath=/x\n"
                "\tguest ok=no\n\twriteable=no\n");
    ORVASHAREDB *pDb = ORVAShareDBOpen();
    ASSERT_NE(pDb, nullptr);
    std::vector<std::string> names;
    ORVASHARE *pShare = nullptr;
    while (ORVAShareDBCursorGet(pDb, &pShare) == 0) {
        names.push_back(pShare->szName);
    }
    // Tells the normal end of the walk from a read error, since both would end the loop.
    EXPECT_EQ(OLIBCErrGet(), 0xB500u);
    EXPECT_EQ(names, (std::vector<std::string>{"A", "b", "homes"}));
    ORVAShareFree(pShare);
    ORVAShareDBClose(pDb);
}

// The path lacks its leading slash and is refused with 0x9A00. The old record must survive this,
// both in the open handle and in the next dump, so the check has to come before anything is
// removed.
TEST(ShareDB, RefusedModifyKeepsTheRecord)
{
    SetUpShares(kConf);
    ORVASHAREDB *pDb = ORVAShareDBOpen();
    ASSERT_NE(pDb, nullptr);
    ORVASHARE changed = Stack("public", "volume1/relative");
    OLIBCErrSet(0);
    EXPECT_EQ(ORVAShareDBSet(pDb, "public", &changed), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x9A00u);
    ORVASHARE *pShare = nullptr;
    ASSERT_EQ(ORVAShareDBGet(pDb, "public", &pShare), 0);
    EXPECT_STREQ(pShare->szPath, "/volume1/public");
    ASSERT_EQ(ORVAShareDBDump(pDb), 0);
    EXPECT_NE(ReadFile(kSmbConf).find("\tpath=/volume1/public\n"), std::string::npos);
    ORVAShareFree(pShare);
    ORVAShareDBClose(pDb);
}
