/*
 * Exercises the OLIBCBdb wrappers, which keep a key-value cache in a Berkeley DB btree file with
 * its values scrambled. A test opens a handle, stores records through it and reads them back by
 * key or by cursor, in places after closing and opening again to see what reached the file.
 * Failures show as -1 or a null handle plus a code from OLIBCErrGet, often cleared first so that
 * an old code cannot pass for a new one. Sync times and the deprecated flag are records in the
 * same file under keys starting with #ORVA@, so they turn up in walks that do not skip them.
 */
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <utime.h>

#include <string>
#include <vector>

#include "orva/base.h"
#include "sandbox/harness.h"

using namespace orvatest;

namespace {

// The expected log line in the format error test spells this path out, so the two have to change
// together.
const char kPath[] = "/tmp/.db.test";

// Owns a buffer that the get calls allocate, reuse and grow through p and cb. The destructor
// releases p, so a copy of a Buf would release the same memory twice.
struct Buf {
    void *p = nullptr;
    size_t cb = 0;
    ~Buf() { OLIBCBdbFree(p); }
    // Takes the length from cb, not from a NUL, because values may contain NUL bytes.
    std::string str() const { return std::string(static_cast<const char *>(p), cb); }
};

// A key as the caches store text keys: with its NUL.
std::string K(const std::string &s) { return std::string(s.c_str(), s.size() + 1); }

int Set(OLIBBDB *pDb, const std::string &key, const std::string &value)
{
    return OLIBCBdbSet(pDb, key.data(), key.size(), value.data(), value.size());
}

std::string Get(OLIBBDB *pDb, const std::string &key)
{
    Buf b;
    if (OLIBCBdbGet(pDb, key.data(), key.size(), &b.p, &b.cb) != 0) {
        return "<none>";
    }
    return b.str();
}

// Every key of a walk, in order.
std::vector<std::string> Walk(OLIBBDB *pDb, int first, int then, int fSkip)
{
    std::vector<std::string> keys;
    Buf k, v;
    EXPECT_EQ(OLIBCBdbCursorSetType(pDb, first), 0);
    while (OLIBCBdbCursorGet(pDb, fSkip, &k.p, &k.cb, &v.p, &v.cb) == 0) {
        keys.push_back(k.str());
        // The start type serves for the first record only. Left in place it would ask for the
        // start again, so the walk goes on with the step type, such as 4 after 2 or 5 after 3.
        if (pDb->cursorType == first) {
            EXPECT_EQ(OLIBCBdbCursorSetType(pDb, then), 0);
        }
    }
    // The loop stops on any failure; this code tells the end of the records from a real error.
    EXPECT_EQ(OLIBCErrGet(), 0xB500u);
    return keys;
}

}  // namespace

TEST(BdbOpen, CreatesWithTheCacheModes)
{
    OLIBBDB *pDb = OLIBCBdbOpen(kPath, O_RDWR | O_CREAT, 0);
    ASSERT_NE(pDb, nullptr);
    // 4 is the step forwards, so a new handle can be walked without setting a type first.
    EXPECT_EQ(pDb->cursorType, 4);
    EXPECT_EQ(OLIBCBdbClose(pDb), 0);
    EXPECT_EQ(FileMode(kPath), 0644u);

    pDb = OLIBCBdbOpenMode("/tmp/.db.secret", O_RDWR | O_CREAT, 0, OLIB_BDB_MODE_SECRET);
    ASSERT_NE(pDb, nullptr);
    EXPECT_EQ(OLIBCBdbClose(pDb), 0);
    EXPECT_EQ(FileMode("/tmp/.db.secret"), 0600u);

    // A world-writable cache is tightened when root opens it.
    ASSERT_EQ(chmod(kPath, 0666), 0);
    // Opened without O_CREAT, so the mode is corrected on an existing file too, not just at
    // creation.
    pDb = OLIBCBdbOpen(kPath, O_RDWR, 0);
    ASSERT_NE(pDb, nullptr);
    EXPECT_EQ(FileMode(kPath), 0644u);
    EXPECT_EQ(OLIBCBdbClose(pDb), 0);
}

TEST(BdbOpen, FileThatIsNotADatabaseIsRemoved)
{
    // An empty file is treated like foreign text, not as a new database. Both are removed and the
    // open still fails, so the caller has to create the cache with another call. The file is
    // written anew in each round because the round before removed it.
    for (const char *szContent : {"alice:x:1026:100::/home/alice:/bin/sh\n", ""}) {
        WriteFile(kPath, szContent);
        size_t mark = SyslogMark();
        OLIBCErrSet(0);
        EXPECT_EQ(OLIBCBdbOpen(kPath, O_RDWR, 1), nullptr);
        EXPECT_EQ(OLIBCErrGet(), 0xB100u);
        EXPECT_FALSE(FileExists(kPath));
        EXPECT_TRUE(SyslogHas(mark, "bdb_open_mode:<digits> [/tmp/.db.test] format error, remove it."));
    }
}

// A valid cache is never removed for a duplicates setting that differs.
TEST(BdbOpen, OtherDuplicatesSettingKeepsTheCache)
{
    OLIBBDB *pDb = OLIBCBdbOpen(kPath, O_RDWR | O_CREAT, 0);
    ASSERT_NE(pDb, nullptr);
    ASSERT_EQ(Set(pDb, K("ALICE"), "line"), 0);
    ASSERT_EQ(OLIBCBdbClose(pDb), 0);

    OLIBCErrSet(0);
    EXPECT_EQ(OLIBCBdbOpen(kPath, O_RDWR, 1), nullptr);
    // Not 0xB100, the code that goes with removing the file: the handle is refused, but the
    // records stay readable with the right setting.
    EXPECT_EQ(OLIBCErrGet(), 0x0900u);
    ASSERT_TRUE(FileExists(kPath));
    pDb = OLIBCBdbOpen(kPath, O_RDWR, 0);
    ASSERT_NE(pDb, nullptr);
    EXPECT_EQ(Get(pDb, K("ALICE")), "line");
    EXPECT_EQ(OLIBCBdbClose(pDb), 0);
}

TEST(BdbOpen, Failures)
{
    // Separates the reasons for a failed open: a null or empty path is a bad argument, a missing
    // file without O_CREAT gives 0x0700, and a directory gives the general 0x0900.
    struct Case {
        const char *szPath;
        int flags;
        uint32_t code;
    } const cases[] = {
        {nullptr, O_RDWR | O_CREAT, 0x0D00},
        {"", O_RDWR | O_CREAT, 0x0D00},
        {"/tmp/missing.db", O_RDWR, 0x0700},
        {"/tmp", O_RDWR, 0x0900},
    };
    for (const Case &c : cases) {
        OLIBCErrSet(0);
        EXPECT_EQ(OLIBCBdbOpen(c.szPath, c.flags, 0), nullptr) << (c.szPath ? c.szPath : "null");
        EXPECT_EQ(OLIBCErrGet(), c.code) << (c.szPath ? c.szPath : "null");
    }
    size_t mark = SyslogMark();
    EXPECT_EQ(OLIBCBdbOpen("/tmp", O_RDWR, 0), nullptr);
    EXPECT_TRUE(SyslogHas(mark, "bdb_open_mode:<digits> errno=21/Is a directory, dbopen failed."));
    // A path that is a directory is no format error, so it must not be removed.
    EXPECT_TRUE(FileExists("/tmp"));

    // Permission: an unprivileged process and a secret cache.
    OLIBBDB *pDb = OLIBCBdbOpenMode("/tmp/.db.secret", O_RDWR | O_CREAT, 0, OLIB_BDB_MODE_SECRET);
    ASSERT_NE(pDb, nullptr);
    ASSERT_EQ(OLIBCBdbClose(pDb), 0);
    // Giving up root cannot be undone, so it happens in a child and the test process keeps its
    // rights.
    pid_t pid = fork();
    if (pid == 0) {
        // The group goes first: after setuid the process would no longer be allowed to change it.
        if (setgid(65534) != 0 || setuid(65534) != 0) {
            _exit(2);
        }
        OLIBBDB *p = OLIBCBdbOpen("/tmp/.db.secret", O_RDWR, 0);
        // The error code lives in the child's memory, so it is checked here and passed on as the
        // exit status; 2 is kept for a failed change of account.
        _exit(p == nullptr && OLIBCErrGet() == 0x0300 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(FileExists("/tmp/.db.secret"));
}

TEST(BdbRecords, ValuesReadBackAndAreScrambledInTheFile)
{
    OLIBBDB *pDb = OLIBCBdbOpen(kPath, O_RDWR | O_CREAT, 0);
    ASSERT_NE(pDb, nullptr);
    const std::string line = "alice:x:1026:100:Alice Liddell:/home/alice:/bin/sh";
    const std::string binary("\0\x01\xff\0zz", 6);
    ASSERT_EQ(Set(pDb, K("ALICE"), line), 0);
    ASSERT_EQ(Set(pDb, K("BIN"), binary), 0);
    EXPECT_EQ(Get(pDb, K("ALICE")), line);
    EXPECT_EQ(Get(pDb, K("BIN")), binary);
    // Without duplicates a second set replaces.
    ASSERT_EQ(Set(pDb, K("ALICE"), "short"), 0);
    EXPECT_EQ(Get(pDb, K("ALICE")), "short");
    // Puts the long line back, so that the search of the closed file below looks for a value that
    // is really stored.
    ASSERT_EQ(Set(pDb, K("ALICE"), line), 0);
    ASSERT_EQ(OLIBCBdbClose(pDb), 0);

    std::string file = ReadFile(kPath);
    EXPECT_NE(file.find("ALICE"), std::string::npos);     // keys as given
    EXPECT_EQ(file.find("Alice Liddell"), std::string::npos);  // values not in clear
    EXPECT_EQ(file.find("alice:x:"), std::string::npos);

    pDb = OLIBCBdbOpen(kPath, O_RDWR, 0);
    ASSERT_NE(pDb, nullptr);
    EXPECT_EQ(Get(pDb, K("ALICE")), line);
    // The growable buffer is reused and grown across reads.
    Buf b;
    // Lengths include the NUL: 4 for BIN, 6 for ALICE. The 6-byte value is read first and the
    // 50-byte line second, so the same buffer has to grow.
    ASSERT_EQ(OLIBCBdbGet(pDb, K("BIN").data(), 4, &b.p, &b.cb), 0);
    EXPECT_EQ(b.str(), binary);
    ASSERT_EQ(OLIBCBdbGet(pDb, K("ALICE").data(), 6, &b.p, &b.cb), 0);
    EXPECT_EQ(b.str(), line);
    EXPECT_EQ(OLIBCBdbClose(pDb), 0);
}

TEST(BdbRecords, AbsentKeysAndArguments)
{
    OLIBBDB *pDb = OLIBCBdbOpen(kPath, O_RDWR | O_CREAT, 0);
    ASSERT_NE(pDb, nullptr);
    Buf b;
    OLIBCErrSet(0);
    EXPECT_EQ(OLIBCBdbGet(pDb, "NONE", 5, &b.p, &b.cb), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x2000u);
    OLIBCErrSet(0);
    // Deleting an absent key is a failure with the same code as reading one, not a silent success.
    EXPECT_EQ(OLIBCBdbDelete(pDb, "NONE", 5), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x2000u);
    ASSERT_EQ(Set(pDb, K("A"), "1"), 0);
    EXPECT_EQ(OLIBCBdbDelete(pDb, "A", 2), 0);
    EXPECT_EQ(Get(pDb, K("A")), "<none>");

    OLIBCErrSet(0);
    EXPECT_EQ(OLIBCBdbGet(nullptr, "A", 2, &b.p, &b.cb), -1);
    EXPECT_EQ(OLIBCBdbGet(pDb, "A", 0, &b.p, &b.cb), -1);
    EXPECT_EQ(OLIBCBdbGet(pDb, "A", 2, nullptr, &b.cb), -1);
    EXPECT_EQ(OLIBCBdbSet(pDb, "A", 2, "", 0), -1);  // values have a byte at least
    EXPECT_EQ(OLIBCBdbSet(pDb, nullptr, 2, "v", 1), -1);
    EXPECT_EQ(OLIBCBdbDelete(pDb, "A", 0), -1);
    // Types run from 1 to 5; 0 and 6 are the nearest values outside.
    EXPECT_EQ(OLIBCBdbCursorSetType(pDb, 0), -1);
    EXPECT_EQ(OLIBCBdbCursorSetType(pDb, 6), -1);
    EXPECT_EQ(OLIBCBdbCursorSetType(nullptr, 2), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_EQ(OLIBCBdbClose(pDb), 0);
    OLIBCErrSet(0);
    EXPECT_EQ(OLIBCBdbClose(nullptr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
}

TEST(BdbRecords, DuplicatesAndReservedKeys)
{
    OLIBBDB *pDb = OLIBCBdbOpen(kPath, O_RDWR | O_CREAT, 1);
    ASSERT_NE(pDb, nullptr);
    const std::string uid = K("0000000000001026");
    ASSERT_EQ(Set(pDb, uid, K("ALICE")), 0);
    ASSERT_EQ(Set(pDb, uid, K("BOB")), 0);
    // A plain get reaches just one of the two records; BOB can be read only with a cursor.
    EXPECT_EQ(Get(pDb, uid), K("ALICE"));  // the first record of the key
    ASSERT_EQ(OLIBCBdbDeprecatedSet(pDb, 0), 0);
    // The second set replaces the first even in a file that allows duplicates: the walk below
    // finds one deprecated record, but uid twice.
    ASSERT_EQ(OLIBCBdbDeprecatedSet(pDb, 1), 0);
    EXPECT_EQ(OLIBCBdbDeprecatedGet(pDb), 1);
    EXPECT_EQ(Walk(pDb, 2, 4, 0), (std::vector<std::string>{K("#ORVA@DEPRECATED"), uid, uid}));
    // Deleting a duplicated key deletes all its records.
    EXPECT_EQ(OLIBCBdbDelete(pDb, uid.data(), uid.size()), 0);
    EXPECT_EQ(Walk(pDb, 2, 4, 0), (std::vector<std::string>{K("#ORVA@DEPRECATED")}));
    EXPECT_EQ(OLIBCBdbClose(pDb), 0);
}

TEST(BdbCursor, WalksSkipReservedKeys)
{
    OLIBBDB *pDb = OLIBCBdbOpen(kPath, O_RDWR | O_CREAT, 0);
    ASSERT_NE(pDb, nullptr);
    // Stored out of order, so the sorted walks below show the order of the tree and not that of
    // insertion.
    for (const char *sz : {"CAROL", "ALICE", "BOB"}) {
        ASSERT_EQ(Set(pDb, K(sz), std::string("line of ") + sz), 0);
    }
    ASSERT_EQ(OLIBCBdbConfSyncTimeSet(pDb, 1700000000), 0);
    ASSERT_EQ(OLIBCBdbDeprecatedSet(pDb, 0), 0);
    const std::vector<std::string> forward = {K("ALICE"), K("BOB"), K("CAROL")};
    const std::vector<std::string> backward = {K("CAROL"), K("BOB"), K("ALICE")};
    EXPECT_EQ(Walk(pDb, 2, 4, 1), forward);
    EXPECT_EQ(Walk(pDb, 3, 5, 1), backward);
    // Three names plus the sync time and the deprecated flag make five. Reserved keys sort before
    // the names because # is lower than any letter, so a forward walk meets them first and a
    // backward walk last.
    EXPECT_EQ(Walk(pDb, 2, 4, 0).size(), 5u);

    // A fresh handle walks from the first record with its direction 4.
    ASSERT_EQ(OLIBCBdbClose(pDb), 0);
    pDb = OLIBCBdbOpen(kPath, O_RDWR, 0);
    ASSERT_NE(pDb, nullptr);
    Buf k, v;
    std::vector<std::string> keys;
    while (OLIBCBdbCursorGet(pDb, 1, &k.p, &k.cb, &v.p, &v.cb) == 0) {
        keys.push_back(k.str());
        EXPECT_EQ(v.str(), "line of " + std::string(k.str().c_str()));
    }
    EXPECT_EQ(keys, forward);
    EXPECT_EQ(OLIBCErrGet(), 0xB500u);

    // At a given key: the smallest key not below it; a reserved record
    // found there is passed over forwards, not read again for ever.
    for (const auto &[szFrom, szFound] : {std::pair{"BA", "BOB"}, std::pair{"#", "ALICE"}, std::pair{"#ORVA@S", "ALICE"}}) {
        // k is both the key to look for and the key found, so each round replaces it with a heap
        // copy that the library and Buf can release. It has no NUL: BA lands on BOB, and #ORVA@S
        // lands on the sync time record and moves on to ALICE.
        OLIBCBdbFree(k.p);
        k.cb = strlen(szFrom);
        k.p = strdup(szFrom);
        ASSERT_EQ(OLIBCBdbCursorSetType(pDb, 1), 0);
        ASSERT_EQ(OLIBCBdbCursorGet(pDb, 1, &k.p, &k.cb, &v.p, &v.cb), 0) << szFrom;
        EXPECT_EQ(k.str(), K(szFound)) << szFrom;
    }
    EXPECT_EQ(OLIBCBdbClose(pDb), 0);
}

TEST(BdbReserved, SyncTimeAndDeprecatedAreBigEndian)
{
    OLIBBDB *pDb = OLIBCBdbOpen(kPath, O_RDWR | O_CREAT, 0);
    ASSERT_NE(pDb, nullptr);
    EXPECT_EQ(OLIBCBdbDeprecatedGet(pDb), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x2000u);
    // With no time stored the answer is an error, not 1, so a caller must not take the result as a
    // plain yes or no.
    EXPECT_EQ(OLIBCBdbIsNeedToRebuild(pDb, 5), -1);
    ASSERT_EQ(OLIBCBdbConfSyncTimeSet(pDb, 0x01020304), 0);
    void *pValue = nullptr;
    ASSERT_EQ(OLIBCBdbConfSyncTimeGet(pDb, &pValue), 0);
    EXPECT_EQ(memcmp(pValue, "\x01\x02\x03\x04", 4), 0);
    OLIBCBdbFree(pValue);
    // The result pointer must be null on entry; a set one is refused instead of being overwritten,
    // which would lose its memory.
    void *pNotNull = &pValue;
    EXPECT_EQ(OLIBCBdbConfSyncTimeGet(pDb, &pNotNull), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_EQ(OLIBCBdbIsNeedToRebuild(pDb, 0x01020304), 0);
    EXPECT_EQ(OLIBCBdbIsNeedToRebuild(pDb, 0x01020305), 1);
    ASSERT_EQ(OLIBCBdbConfSyncTimeSet(pDb, -2), 0);
    // Negative times survive the trip through four bytes: -2 is stored as ff ff ff fe and compares
    // equal again.
    EXPECT_EQ(OLIBCBdbIsNeedToRebuild(pDb, -2), 0);
    ASSERT_EQ(OLIBCBdbDeprecatedSet(pDb, 1), 0);
    EXPECT_EQ(OLIBCBdbDeprecatedGet(pDb), 1);
    // The sync-time key has no NUL, the deprecated key has one.
    EXPECT_EQ(Get(pDb, "#ORVA@SYNC@TIME"), std::string("\xff\xff\xff\xfe", 4));
    EXPECT_EQ(Get(pDb, K("#ORVA@DEPRECATED")), std::string("\0\0\0\x01", 4));
    // A value of another length is no number.
    ASSERT_EQ(Set(pDb, K("#ORVA@DEPRECATED"), "12345"), 0);
    // Five bytes are stored where four are expected, and the code differs from 0x2000 for an
    // absent key.
    OLIBCErrSet(0);
    EXPECT_EQ(OLIBCBdbDeprecatedGet(pDb), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0A00u);
    EXPECT_EQ(OLIBCBdbClose(pDb), 0);
}

TEST(BdbReserved, FileSyncTimes)
{
    OLIBBDB *pDb = OLIBCBdbOpen(kPath, O_RDWR | O_CREAT, 0);
    ASSERT_NE(pDb, nullptr);
    const char szList[] = "/usr/orva/etc/private/domain_user";
    WriteFile(szList, "DOMAIN\\alice:\n");
    struct utimbuf times = {1600000000, 1600000000};
    ASSERT_EQ(utime(szList, &times), 0);

    // Unlike the rebuild check, which fails without a stored time, this one answers 1, so a file
    // never recorded counts as changed.
    EXPECT_EQ(OLIBCBdbFileIsChanged(pDb, szList, 0), 1);  // nothing stored yet
    ASSERT_EQ(OLIBCBdbFileSyncTimeSet(pDb, szList), 0);
    time_t t = 0;
    ASSERT_EQ(OLIBCBdbFileSyncTimeGet(pDb, szList, &t), 0);
    EXPECT_EQ(t, 1600000000);
    EXPECT_EQ(Get(pDb, K("#ORVA@SYNC@TIME@/usr/orva/etc/private/domain_user")), std::string("\x5f\x5e\x10\x00", 4));
    EXPECT_EQ(OLIBCBdbFileIsChanged(pDb, szList, 0), 0);
    // The last argument is the tolerance in seconds, in both directions: with 2, a shift of 2 or
    // -2 is no change, while 3 or -3 is.
    for (const auto &[delta, changed] : {std::pair{2, 0}, std::pair{-2, 0}, std::pair{3, 1}, std::pair{-3, 1}}) {
        times = {1600000000 + delta, 1600000000 + delta};
        ASSERT_EQ(utime(szList, &times), 0);
        EXPECT_EQ(OLIBCBdbFileIsChanged(pDb, szList, 2), changed) << delta;
    }

    // Paths whose key would not fit are refused by both.
    const std::string longPath = "/" + std::string(239, 'p');
    // The key is the 16 characters of #ORVA@SYNC@TIME@, the path and a NUL. This path of 239
    // characters makes 256 bytes and still fits; longPath has one more and would need 257.
    const std::string okPath = "/" + std::string(238, 'p');
    WriteFile(okPath, "");
    EXPECT_EQ(OLIBCBdbFileSyncTimeSet(pDb, okPath.c_str()), 0);
    EXPECT_EQ(OLIBCBdbFileSyncTimeGet(pDb, okPath.c_str(), &t), 0);
    OLIBCErrSet(0);
    // longPath is never created, yet the code is not the 0x2700 of a missing file, so the length
    // is checked before the file is looked at.
    EXPECT_EQ(OLIBCBdbFileSyncTimeSet(pDb, longPath.c_str()), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0100u);
    OLIBCErrSet(0);
    EXPECT_EQ(OLIBCBdbFileSyncTimeGet(pDb, longPath.c_str(), &t), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0100u);
    EXPECT_EQ(OLIBCBdbFileSyncTimeSet(pDb, "/tmp/no-such-file"), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x2700u);

    size_t mark = SyslogMark();
    EXPECT_EQ(OLIBCBdbFileSyncTimeSet(pDb, nullptr), -1);
    // The match is literal, spelling included, and quotes the failed condition with its value 0; a
    // renamed parameter would change the line.
    EXPECT_TRUE(SyslogHas(mark, "bdb_file_sync_time_set:<digits> Invaild Argument (NULL != szFileName)=[0]"));
    EXPECT_EQ(OLIBCBdbFileSyncTimeGet(nullptr, szList, &t), -1);
    EXPECT_TRUE(SyslogHas(mark, "bdb_file_sync_time_get:<digits> Invaild Argument (((void *)0) != pDb)=[0]"));
    EXPECT_EQ(OLIBCBdbFileSyncTimeGet(pDb, szList, nullptr), -1);
    EXPECT_TRUE(SyslogHas(mark, "bdb_file_sync_time_get:<digits> Invaild Argument (NULL != ptimeSync)=[0]"));
    EXPECT_EQ(OLIBCBdbFileIsChanged(pDb, nullptr, 0), -1);
    EXPECT_TRUE(SyslogHas(mark, "bdb_file_is_changed:<digits> Invaild Argument (NULL != szFileName)=[0]"));
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_EQ(OLIBCBdbClose(pDb), 0);
}

TEST(BdbDbt, EncodeAndCopyout)
{
    char szIn[] = "value";
    DBT part;
    ASSERT_EQ(OLIBCBdbDbtSet(&part, szIn, 5), 0);
    EXPECT_EQ(OLIBCBdbDbtSet(nullptr, szIn, 5), -1);
    EXPECT_EQ(OLIBCBdbDbtSet(&part, nullptr, 5), -1);

    // The machine is its own inverse.
    Buf scrambled, plain;
    // The last argument turns the scrambler on. It keeps the length, and running its output
    // through it again gives "value" back; with 0 the bytes are copied as they are.
    ASSERT_EQ(OLIBCBdbDbtCopyout(&part, &scrambled.p, &scrambled.cb, 1), 0);
    ASSERT_EQ(scrambled.cb, 5u);
    EXPECT_NE(scrambled.str(), "value");
    // back only points into the buffer of scrambled, which has to outlive it.
    DBT back = {scrambled.p, scrambled.cb};
    ASSERT_EQ(OLIBCBdbDbtCopyout(&back, &plain.p, &plain.cb, 1), 0);
    EXPECT_EQ(plain.str(), "value");
    ASSERT_EQ(OLIBCBdbDbtCopyout(&part, &plain.p, &plain.cb, 0), 0);
    EXPECT_EQ(plain.str(), "value");

    size_t mark = SyslogMark();
    // One byte short for the five of "value". Encode writes into the caller's buffer and refuses
    // when it is too small, where copyout would grow it; this one is on the stack and could not be
    // reallocated.
    char out[4];
    void *pOut = out;
    size_t cbOut = sizeof(out);
    EXPECT_EQ(OLIBCBdbDbtEncode(&part, &pOut, &cbOut), -1);
    EXPECT_TRUE(SyslogHas(mark, "bdb_dbt_encode:<digits> iLen is not enough!!"));
    EXPECT_EQ(OLIBCBdbDbtEncode(&part, nullptr, &cbOut), -1);
    EXPECT_TRUE(SyslogHas(mark, "bdb_dbt_encode:<digits> Invaild Argument (((void *)0) != ppData)=[0]"));
    EXPECT_EQ(OLIBCBdbDbtEncode(&part, &pOut, nullptr), -1);
    EXPECT_TRUE(SyslogHas(mark, "bdb_dbt_encode:<digits> Invaild Argument (NULL != pcbData)=[0]"));
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
}

TEST(BdbClose, FailedWriteOfThePagesIsReported)
{
    for (const auto &[err, code] : {std::pair{EIO, 0x6C00u}, std::pair{ENOSPC, 0x2900u}}) {
        OLIBBDB *pDb = OLIBCBdbOpen(kPath, O_RDWR | O_CREAT, 0);
        ASSERT_NE(pDb, nullptr);
        ASSERT_EQ(Set(pDb, K("ALICE"), "line"), 0);
        size_t mark = SyslogMark();
        // Armed after the set has succeeded: the record is still in memory, and close is what
        // writes it out. That makes the result of close the only sign that data was lost.
        int id = FaultAdd(FK_OP_WRITE, kPath, 1, err, 0);
        OLIBCErrSet(0);
        EXPECT_EQ(OLIBCBdbClose(pDb), -1);
        // Proves that the failure came from the injected fault and not from something else in
        // close.
        EXPECT_GT(FaultHits(id), 0u);
        FaultClearAll();
        EXPECT_EQ(OLIBCErrGet(), code);
        EXPECT_TRUE(SyslogHas(mark, "bdb_close:<digits> errno=<digits>/<any>, db->close failed."));
        // Removes what the failed close left, so that the next round starts with a new file.
        unlink(kPath);
    }
}

// The engine's own dump tool reads a cache written through the wrappers.
TEST(BdbCache, DbDumpReadsWhatTheWrappersWrote)
{
    OLIBBDB *pDb = OLIBCBdbOpen(kPath, O_RDWR | O_CREAT, 1);
    ASSERT_NE(pDb, nullptr);
    ASSERT_EQ(Set(pDb, K("ALICE"), "password"), 0);
    ASSERT_EQ(OLIBCBdbConfSyncTimeSet(pDb, 0x01020304), 0);
    // The 31 characters and the added NUL make 32 bytes, 64 hex digits in the dump, since
    // scrambling keeps the length.
    ASSERT_EQ(Set(pDb, K("USER"), std::string("alice:x:1026:100::/home:/bin/sh") + '\0'), 0);
    // The dump tool is another process and sees only what is in the file, so the cache is closed
    // first.
    ASSERT_EQ(OLIBCBdbClose(pDb), 0);

    std::string out;
    ASSERT_EQ(RunProgram({"/usr/bin/db5.3_dump", kPath}, &out), 0);
    // Header lines, then key and value lines (hex, each with one blank first).
    const std::string records = out.substr(out.find("HEADER=END\n") + 11);
    // Values as the scrambler with the default key material makes them.
    EXPECT_EQ(records,
              " 234f5256414053594e434054494d45\n"  // "#ORVA@SYNC@TIME", no NUL
              " 2f34abc6\n"
              " 414c49434500\n"
              " d13b08db79d5dbc8\n"
              " 5553455200\n"
              " ba86cd2e26fd4fb95f5e58b59cd5d4f3c8b0ae6a19be67845b6413a9a5debe85\n"
              "DATA=END\n");
    EXPECT_NE(out.find("type=btree\n"), std::string::npos);
    EXPECT_NE(out.find("duplicates=1\n"), std::string::npos);
}
