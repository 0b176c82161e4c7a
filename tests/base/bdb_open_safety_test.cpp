// Cache files that root opens: modes never widened, links and planted files
// refused, a fixed page size; the list key and the 32-bit numbers.
#include <db_185.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "orva/base.h"
#include "sandbox/harness.h"
#include "sandbox/planted_harness.h"
#include "sandbox/rename_probe_harness.h"

using namespace orvatest;

namespace {

const char kPath[] = "/tmp/.db.user.name.2661";

// Runs f in a child process with the given ids; true when it returned true.
bool AsUser(uid_t uid, const std::function<bool()> &f)
{
    pid_t pid = fork();
    if (pid == 0) {
        if (setgid(uid) != 0 || setuid(uid) != 0) {
            _exit(2);
        }
        _exit(f() ? 0 : 1);
    }
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void MakeCache(const char *szPath, mode_t mode)
{
    OLIBBDB *pDb = OLIBCBdbOpen(szPath, O_RDWR | O_CREAT, 0);
    ASSERT_NE(pDb, nullptr);
    ASSERT_EQ(OLIBCBdbSet(pDb, "ALICE", 6, "line", 4), 0);
    ASSERT_EQ(OLIBCBdbClose(pDb), 0);
    ASSERT_EQ(chmod(szPath, mode), 0);
}

off_t SizeOf(const char *szPath)
{
    struct stat st;
    return stat(szPath, &st) == 0 ? st.st_size : -1;
}

}  // namespace

TEST(BdbOpenSafety, ModesAreNeverWidened)
{
    struct Case {
        const char *szName;
        int modeBefore;  // -1: the open creates the file
        mode_t umaskCall;
        mode_t modeOpen;
        mode_t modeAfter;
    } const cases[] = {
        {"0600 cache opened for 0644", 0600, 022, OLIB_BDB_MODE, 0600},
        {"0666 leftover", 0666, 022, OLIB_BDB_MODE, 0644},
        {"0640 opened for 0600", 0640, 022, OLIB_BDB_MODE_SECRET, 0600},
        {"new under umask 0", -1, 0, OLIB_BDB_MODE, 0644},
        {"new under umask 077", -1, 077, OLIB_BDB_MODE, 0644},
        {"new secret under umask 0", -1, 0, OLIB_BDB_MODE_SECRET, 0600},
    };
    for (const Case &c : cases) {
        unlink(kPath);
        if (c.modeBefore >= 0) {
            MakeCache(kPath, static_cast<mode_t>(c.modeBefore));
        }
        const mode_t old = umask(c.umaskCall);
        OLIBBDB *pDb = OLIBCBdbOpenMode(kPath, O_RDWR | O_CREAT, 0, c.modeOpen);
        umask(old);
        ASSERT_NE(pDb, nullptr) << c.szName;
        EXPECT_EQ(OLIBCBdbClose(pDb), 0);
        EXPECT_EQ(FileMode(kPath), c.modeAfter) << c.szName;
    }
    // An unprivileged process that creates a cache under umask 077 gets the
    // mode asked for too, and leaves an existing one as it is.
    ASSERT_EQ(chmod("/tmp", 01777), 0);
    EXPECT_TRUE(AsUser(65534, [] {
        umask(077);
        OLIBBDB *pDb = OLIBCBdbOpen("/tmp/.db.nobody", O_RDWR | O_CREAT, 0);
        return pDb != nullptr && OLIBCBdbClose(pDb) == 0;
    }));
    EXPECT_EQ(FileMode("/tmp/.db.nobody"), 0644u);
    ASSERT_EQ(chmod("/tmp/.db.nobody", 0666), 0);
    EXPECT_TRUE(AsUser(65534, [] {
        OLIBBDB *pDb = OLIBCBdbOpen("/tmp/.db.nobody", O_RDWR, 0);
        return pDb != nullptr && OLIBCBdbClose(pDb) == 0;
    }));
    EXPECT_EQ(FileMode("/tmp/.db.nobody"), 0666u);
}

// As root only a regular, singly-linked, root-owned file is a cache; anything
// else at the path is removed (a link: the link, never its target).
TEST(BdbOpenSafety, LinksAndPlantedFilesAreRefused)
{
    const char kTarget[] = "/tmp/target.db";
    struct Case {
        const char *szName;
        std::function<void()> plant;
    } const cases[] = {
        {"symbolic link to a cache", [&] { MakeCache(kTarget, 0644); ASSERT_EQ(symlink(kTarget, kPath), 0); }},
        {"dangling link", [&] { ASSERT_EQ(symlink(kTarget, kPath), 0); }},
        {"hard link", [&] { MakeCache(kTarget, 0644); ASSERT_EQ(link(kTarget, kPath), 0); }},
        {"owned by uid 1000", [&] { MakeCache(kPath, 0644); ASSERT_EQ(chown(kPath, 1000, 100), 0); }},
        {"a directory", [&] { ASSERT_EQ(mkdir(kPath, 0755), 0); }},
        // Read, these would hold the open for ever.
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(kPath, 0666), 0); }},
        {"link to /dev/zero", [&] { ASSERT_EQ(symlink("/dev/zero", kPath), 0); }},
    };
    for (const Case &c : cases) {
        for (int flags : {O_RDWR, O_RDWR | O_CREAT}) {
            SCOPED_TRACE(c.szName);
            unlink(kTarget);
            unlink(kPath);
            rmdir(kPath);
            c.plant();
            const std::string target = FileExists(kTarget) ? ReadFile(kTarget) : "";
            // In a child, which must end at once: the error code, or 0 for a
            // database.
            int code = -1;
            EXPECT_TRUE(ReturnsWithin(
                5,
                [flags] {
                    OLIBCErrSet(0);
                    OLIBBDB *pDb = OLIBCBdbOpen(kPath, flags, 0);
                    return pDb != nullptr ? 0 : static_cast<int>(OLIBCErrGet());
                },
                &code))
                << " flags " << flags;
            if (std::string(c.szName) == "a directory") {
                // Not removable by unlink: refused without a database.
                EXPECT_NE(code, 0);
                continue;
            }
            EXPECT_EQ(code, 0xB100) << " flags " << flags;
            struct stat st;
            EXPECT_NE(lstat(kPath, &st), 0) << ": left at the path";
            EXPECT_EQ(FileExists(kTarget) ? ReadFile(kTarget) : "", target) << ": target changed";
        }
    }
}

// Caches are replaced whole by rename. One that another process renames in
// right after this open is that process's new cache, not a planted file: it
// is opened, never removed.
TEST(BdbOpenSafety, CacheRenamedInRightAfterTheOpenIsOpenedNotRemoved)
{
    MakeCache(kPath, 0644);
    const std::string replacement = ReplacementPath("/tmp", "new.db");
    OLIBBDB *pNew = OLIBCBdbOpen(replacement.c_str(), O_RDWR | O_CREAT, 0);
    ASSERT_NE(pNew, nullptr);
    ASSERT_EQ(OLIBCBdbSet(pNew, "BOB", 4, "new line", 8), 0);
    ASSERT_EQ(OLIBCBdbClose(pNew), 0);
    const size_t mark = SyslogMark();
    RenameAfterNextOpen(kPath, replacement);
    OLIBBDB *pDb = OLIBCBdbOpen(kPath, O_RDWR, 0);
    EXPECT_FALSE(FileExists(replacement)) << "no rename came after the open";
    ASSERT_NE(pDb, nullptr) << std::hex << OLIBCErrGet();
    void *pValue = nullptr;
    size_t cbValue = 0;
    EXPECT_EQ(OLIBCBdbGet(pDb, "BOB", 4, &pValue, &cbValue), 0);
    EXPECT_EQ(std::string(static_cast<const char *>(pValue), cbValue), "new line");
    OLIBCBdbFree(pValue);
    EXPECT_EQ(OLIBCBdbClose(pDb), 0);
    EXPECT_TRUE(FileExists(kPath)) << "the new cache was removed";
    EXPECT_EQ(SyslogTextsSince(mark), std::vector<std::string>{});
}

// The engine's 1.85 layer does not honour O_EXCL or O_NOFOLLOW: a file that
// must be new cannot be made safe by those flags.
TEST(BdbOpenSafety, EngineIgnoresExclAndNoFollow)
{
    MakeCache("/tmp/real.db", 0644);
    DB *db = dbopen("/tmp/real.db", O_RDWR | O_CREAT | O_EXCL, 0644, DB_BTREE, nullptr);
    EXPECT_NE(db, nullptr) << "O_EXCL honoured: an existing file was refused";
    if (db != nullptr) {
        db->close(db);
    }
    ASSERT_EQ(symlink("/tmp/real.db", "/tmp/link.db"), 0);
    db = dbopen("/tmp/link.db", O_RDWR | O_NOFOLLOW, 0644, DB_BTREE, nullptr);
    EXPECT_NE(db, nullptr) << "O_NOFOLLOW honoured: a link was refused";
    if (db != nullptr) {
        db->close(db);
    }
}

TEST(BdbOpenSafety, FixedPageSizeMakesANearlyEmptyCache8192Bytes)
{
    OLIBBDB *pDb = OLIBCBdbOpen(kPath, O_RDWR | O_CREAT, 1);
    ASSERT_NE(pDb, nullptr);
    ASSERT_EQ(OLIBCBdbDeprecatedSet(pDb, 0), 0);
    ASSERT_EQ(OLIBCBdbConfSyncTimeSet(pDb, 1000), 0);
    ASSERT_EQ(OLIBCBdbClose(pDb), 0);
    EXPECT_EQ(SizeOf(kPath), 8192);
    std::string out;
    ASSERT_EQ(RunProgram({"/usr/bin/db5.3_stat", "-d", kPath}, &out), 0);
    EXPECT_NE(out.find("4096\tUnderlying database page size"), std::string::npos) << out;
}

TEST(BdbOpenSafety, ListKeyIsSizedToTheUpperCasedName)
{
    OLIBBDB *pDb = OLIBCBdbOpen(kPath, O_RDWR | O_CREAT, 0);
    ASSERT_NE(pDb, nullptr);
    OLIBSZLIST *pslList = OLIBCSzListAlloc(0);
    ASSERT_GE(OLIBCSzListPush(&pslList, "photo"), 0);

    // "\xc5\x89" upper-cases into "\xca\xbcN": the key is 4 bytes with its NUL.
    ASSERT_EQ(OLIBCListDBSet1(pDb, "\xc5\x89" "a", pslList, 0), 0);
    void *pValue = nullptr;
    size_t cbValue = 0;
    EXPECT_EQ(OLIBCBdbGet(pDb, "\xca\xbcNA", 5, &pValue, &cbValue), 0);
    OLIBCBdbFree(pValue);
    OLIBSZLIST *pslGot = OLIBCListDBGet1(pDb, "\xc5\x89" "A", 0);
    ASSERT_NE(pslGot, nullptr);
    EXPECT_STREQ(OLIBCSzListGet(pslGot, 0), "photo");
    OLIBCSzListFree(pslGot);

    // 491 bytes of upper-cased text fit (492 with the NUL); 492 do not, also
    // when the name itself is shorter.
    EXPECT_EQ(OLIBCListDBSet1(pDb, std::string(491, 'a').c_str(), pslList, 0), 0);
    EXPECT_EQ(OLIBCListDBSet(pDb, std::string(491, 'a').c_str(), pslList), 0);
    OLIBCErrSet(0);
    EXPECT_EQ(OLIBCListDBSet1(pDb, std::string(492, 'a').c_str(), pslList, 0), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0100u);
    std::string grows;  // 163 x "\xc5\x89": 326 bytes, upper-cased 489
    for (int i = 0; i < 163; i++) {
        grows += "\xc5\x89";
    }
    EXPECT_EQ(OLIBCListDBSet1(pDb, grows.c_str(), pslList, 0), 0);
    grows += "\xc5\x89";  // 328 bytes, upper-cased 492
    OLIBCErrSet(0);
    EXPECT_EQ(OLIBCListDBSet1(pDb, grows.c_str(), pslList, 0), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0100u);
    OLIBCSzListFree(pslList);
    EXPECT_EQ(OLIBCBdbClose(pDb), 0);
}

TEST(BdbOpenSafety, NumbersOfAnyKeyAreBigEndian)
{
    OLIBBDB *pDb = OLIBCBdbOpen(kPath, O_RDWR | O_CREAT, 1);
    ASSERT_NE(pDb, nullptr);
    ASSERT_EQ(OLIBCBdbNumberSet(pDb, "#CURRENT_UID", 12, 1025), 0);
    ASSERT_EQ(OLIBCBdbNumberSet(pDb, "#CURRENT_UID", 12, 1026), 0);  // held once
    void *pValue = nullptr;
    size_t cbValue = 0;
    ASSERT_EQ(OLIBCBdbGet(pDb, "#CURRENT_UID", 12, &pValue, &cbValue), 0);
    EXPECT_EQ(std::string(static_cast<char *>(pValue), cbValue), std::string("\x00\x00\x04\x02", 4));
    OLIBCBdbFree(pValue);
    int32_t number = 0;
    EXPECT_EQ(OLIBCBdbNumberGet(pDb, "#CURRENT_UID", 12, &number), 0);
    EXPECT_EQ(number, 1026);
    ASSERT_EQ(OLIBCBdbNumberSet(pDb, "#ORVA@EXPIRE@TIME", 17, -2), 0);
    EXPECT_EQ(OLIBCBdbNumberGet(pDb, "#ORVA@EXPIRE@TIME", 17, &number), 0);
    EXPECT_EQ(number, -2);

    OLIBCErrSet(0);
    EXPECT_EQ(OLIBCBdbNumberGet(pDb, "#CURRENT_GID", 12, &number), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x2000u);
    ASSERT_EQ(OLIBCBdbSet(pDb, "#CURRENT_GID", 12, "abc", 3), 0);
    EXPECT_EQ(OLIBCBdbNumberGet(pDb, "#CURRENT_GID", 12, &number), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0A00u);
    OLIBCErrSet(0);
    EXPECT_EQ(OLIBCBdbNumberGet(pDb, "#CURRENT_UID", 12, nullptr), -1);
    EXPECT_EQ(OLIBCBdbNumberSet(nullptr, "#CURRENT_UID", 12, 1), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_EQ(OLIBCBdbClose(pDb), 0);
}
