/*
 * Stores, changes, renames, reads and deletes account users through the user database handle and
 * checks the exact records left in its six files. A typical test calls Prepare to lay out the
 * account files and set the clock, opens a handle, builds an ORVAUSER, passes it to ORVAUserDBSet
 * and frees it. CloseAndRead then closes the handle and returns the raw records, which One and
 * UidRecords pick out by key. The expected strings depend on the fixed clock, so the shadow day,
 * the salt and the LCT stamp are the same on each run. Some tests check hashes against openssl,
 * crypt and chpasswd instead.
 */
#include <crypt.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "account_test_util.h"
#include "orva/proc.h"
#include "sandbox/clock_harness.h"

using namespace orvatest;
using namespace accounttest;

namespace {

// 2024-11-30 20:53:20 UTC: day 20057, "LCT-674B7B40", new salt "0A".
constexpr time_t kNow = 1733000000;
const char *const kNowLCT = "LCT-674B7B40:";
const char *const kLmPassword = "E5991052A854EFB93B16FA52F622F879";
const char *const kNtPassword = "88710D362516B0F75D6E48043025A8D9";
// The fixture's smb fields and hash.
const char *const kFixtureLm = "NO PASSWORDXXXXXXXXXXXXXXXXXXXXX";
const char *const kFixtureHash = "$1$abcdefgh$Wq1Yx9dYv0D4Q3r2NIR8p.";

// Indexes into a CacheSet and into kUserDBSuffixes, so the order must match the order of the six
// files. The loops over file 0 to 5 walk the same range.
enum { kName, kMisc, kShadow, kSmb, kUid, kApp };

// Leaves the remaining AccountUser fields at their defaults, which is enough for tests that look
// only at names and uids.
AccountUser User(const std::string &name, uint32_t uid)
{
    AccountUser u;
    u.name = name;
    u.uid = uid;
    return u;
}

// The account files, the appliance's language and the clock.
void Prepare(std::vector<AccountUser> users = StdUsers())
{
    // An ASSERT in this helper returns from the helper alone, so the calling test goes on even
    // when the set-up failed.
    ASSERT_EQ(setenv("ICU_DATA", ORVA_TEST_ICU_DATA, 1), 0);
    SetUpAccounts(users);
    // The code page is what lets a store make a LAN Manager hash. NoCodePageWritesNoLanManagerHash
    // overwrites this file after Prepare to take it away again.
    WriteFile("/etc/orvainfo.conf", "codepage=\"enu\"\n", 0644);
    SetWallClock(kNow);
}

// Uses EXPECT because the ASSERT macros need a function returning void. A test that would crash on
// a null handle has to check the result itself.
ORVAUSERDB *Open()
{
    ORVAUSERDB *pDb = ORVAUserDBOpen();
    EXPECT_NE(pDb, nullptr);
    return pDb;
}

// The live records once the handle is closed (its pages written).
CacheSet CloseAndRead(ORVAUSERDB *pDb)
{
    ORVAUserDBClose(pDb);
    return ReadCacheSet(ORVA_USERDB_BASE);
}

// Gives the single value stored under a key of one file. A missing key yields "<absent>", so
// absence can be compared like a value. A duplicate key records a failure and the first value is
// still returned.
std::string One(const CacheSet &set, int file, const std::string &key)
{
    auto range = set[file].equal_range(Z(key));
    if (range.first == range.second) {
        return "<absent>";
    }
    EXPECT_EQ(std::distance(range.first, range.second), 1) << key;
    return range.first->second;
}

// The uid file may hold several records under one key, one for each user sharing the uid, so the
// values come back as a list in stored order.
std::vector<std::string> UidRecords(const CacheSet &set, uint32_t uid)
{
    char szKey[32];
    // Uid keys are sixteen digits padded with zeros: 1030 becomes "0000000000001030".
    snprintf(szKey, sizeof(szKey), "%016u", uid);
    std::vector<std::string> values;
    auto range = set[kUid].equal_range(Z(szKey));
    for (auto it = range.first; it != range.second; ++it) {
        values.push_back(it->second);
    }
    return values;
}

// Builds a record with the gid fixed at 100. An allocation failure is only recorded, so the result
// may be null; the caller releases it with ORVAUserFree.
ORVAUSER *NewRecord(const char *szName, const char *szPassword, uint32_t uid, const char *szDescription,
                    const char *szHome, const char *szShell, int32_t expiry, uint32_t fCannotChange,
                    const char *szMail)
{
    ORVAUSER *pUser = nullptr;
    EXPECT_EQ(ORVAUserAlloc(&pUser, szName, szPassword, uid, 100, szDescription, szHome, szShell, expiry,
                            fCannotChange, szMail),
              0);
    return pUser;
}

// Reads one user by its upper-cased key, the form the records are stored under. On failure it
// reports the library error in hex and returns null, which callers check before using the fields.
ORVAUSER *Get(ORVAUSERDB *pDb, const char *szKey)
{
    ORVAUSER *pUser = nullptr;
    EXPECT_EQ(ORVAUserDBGet(pDb, szKey, &pUser), 0) << szKey << std::hex << " 0x" << OLIBCErrGet();
    return pUser;
}

}  // namespace

// The length limit counts characters and not bytes: 64 two-byte letters take 128 bytes and pass,
// while one more "a" makes 65 characters and fails.
TEST(UserEntries, NameRule)
{
    std::string multi64;
    for (int i = 0; i < 64; i++) {
        multi64 += "\xc3\xa9";  // é
    }
    // A space or hyphen is fine inside a name but not at its start, and a trailing space is
    // refused too. A leading dot is allowed, though "." and ".." are not. "\xff" and "a\xc3" are
    // malformed UTF-8, the second being a sequence cut short.
    struct Case {
        std::string name;
        int valid;
    } const cases[] = {
        {multi64, 1},
        {std::string(64, 'a'), 1},
        {std::string(65, 'a'), 0},
        {multi64 + "a", 0},
        {" alice", 0},
        {"-alice", 0},
        {"alice ", 0},
        {"", 0},
        {"al ice.x_y-9", 1},
        {"caf\xc3\xa9", 1},
        {".alice", 1},
        {".", 0},
        {"..", 0},
        {"\xff", 0},
        {"a\xc3", 0},
        {"a:b", 0},
        {"a/b", 0},
        {"a@b", 0},
        {"a\\b", 0},
        {"a\nb", 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ORVAUserIsValidName(c.name.c_str()), c.valid) << c.name;
    }
    EXPECT_EQ(ORVAUserIsValidName(nullptr), 0);
}

// Adds one user and checks the line written to each file, first through the read call and then as
// raw records.
TEST(UserEntries, NewUserStoresFourLines)
{
    Prepare();
    ORVAUSERDB *pDb = Open();
    ORVAUSER *pUser =
        NewRecord("Carol", "password", 1030, "Ops: west; 2", "/volume1/carol", "/bin/sh", -1, 0, "carol@example.test");
    // A null old key with length 0 asks for a new user; the other tests pass the existing key to
    // change or rename one.
    ASSERT_EQ(ORVAUserDBSet(pDb, nullptr, 0, pUser), 0) << std::hex << OLIBCErrGet();
    ORVAUserFree(pUser);

    // Read back: the description's colon and semicolon come back as given.
    pUser = Get(pDb, "CAROL");
    ASSERT_NE(pUser, nullptr);
    EXPECT_STREQ(pUser->szDescription, "Ops: west; 2");
    EXPECT_STREQ(pUser->szMail, "carol@example.test");
    EXPECT_EQ(pUser->fCannotChangePassword, 0u);
    EXPECT_EQ(pUser->expireDay, -1);
    ORVAUserFree(pUser);

    const CacheSet set = CloseAndRead(pDb);
    // Colons separate the fields, so the description is escaped: ":" becomes ";," and ";" becomes
    // ";;". "Ops: west; 2" is thus stored as "Ops;, west;; 2".
    EXPECT_EQ(One(set, kName, "CAROL"), Z("Carol:x:1030:100:Ops;, west;; 2:/volume1/carol:/bin/sh"));
    // The fourth field, the minimum age, is 0 because the user may change the password, and the
    // expiry field stays empty for expireDay -1. The salt and day 20057 both come from the fixed
    // clock.
    EXPECT_EQ(One(set, kShadow, "CAROL"), Z("Carol:$1$0A$eIUq2ZsLgOyO1cogfDiJH1:20057:0:99999:7:::"));
    EXPECT_EQ(One(set, kMisc, "CAROL"), Z("Carol:0:carol@example.test"));
    EXPECT_EQ(One(set, kSmb, "CAROL"), Z(std::string("Carol:1030:") + kLmPassword + ":" + kNtPassword +
                                          ":[U          ]:" + kNowLCT));
    // The uid record holds the upper-cased key and not the name as typed, so a lookup by uid can
    // go straight on to the name file.
    EXPECT_EQ(UidRecords(set, 1030), std::vector<std::string>{Z("CAROL")});
    // A new user starts without an application list, so that file gets no record at all.
    EXPECT_EQ(One(set, kApp, "CAROL"), "<absent>");
}

// Stores a record whose optional strings are null and checks both the defaults written to the
// files and what the store leaves in the caller's record.
TEST(UserEntries, NewUserFlagsExpiryAndDefaults)
{
    Prepare();
    ORVAUSERDB *pDb = Open();
    char szDescription[] = "temp";
    ORVAUSER *pUser = NewRecord("Dave", "x", 1031, "unused", nullptr, nullptr, 20100, 1, nullptr);
    ASSERT_NE(pUser, nullptr);
    // The fields are replaced directly, one of them with a stack buffer. This works only as long
    // as ORVAUserFree does not release the field pointers one by one.
    pUser->szPassword = nullptr;
    pUser->szShell = nullptr;
    pUser->szMail = nullptr;
    pUser->szHome = nullptr;
    pUser->szDescription = szDescription;
    ASSERT_EQ(ORVAUserDBSet(pDb, nullptr, 0, pUser), 0) << std::hex << OLIBCErrGet();
    // Home and description as the caller gave them; the other defaults kept.
    EXPECT_EQ(pUser->szHome, nullptr);
    EXPECT_EQ(pUser->szDescription, szDescription);
    EXPECT_STREQ(pUser->szShell, "/bin/csh");
    EXPECT_STREQ(pUser->szPassword, "");
    EXPECT_STREQ(pUser->szMail, "");
    ORVAUserFree(pUser);

    pUser = Get(pDb, "DAVE");
    ASSERT_NE(pUser, nullptr);
    EXPECT_EQ(pUser->fCannotChangePassword, 1u);
    EXPECT_EQ(pUser->expireDay, 20100);
    ORVAUserFree(pUser);

    const CacheSet set = CloseAndRead(pDb);
    EXPECT_EQ(One(set, kName, "DAVE"), Z("Dave:x:1031:100:temp:/var/services/homes/Dave:/bin/csh"));
    // Forbidding password changes is written as a minimum age of 100000 days, which reads back as
    // fCannotChangePassword 1. The expiry day 20100 goes into the eighth field. The null password
    // was hashed as an empty string.
    EXPECT_EQ(One(set, kShadow, "DAVE"), Z("Dave:$1$0A$LerWJHJoKD/hm18YuSAEu/:20057:100000:99999:7::20100:"));
    EXPECT_EQ(One(set, kMisc, "DAVE"), Z("Dave:0:"));
}

// Without the appliance's language the LAN Manager field is the smbpasswd
// "no hash"; the NT hash is still made.
TEST(UserEntries, NoCodePageWritesNoLanManagerHash)
{
    Prepare();
    // Replaces the whole file written by Prepare, so the codepage line is gone before the database
    // is opened.
    WriteFile("/etc/orvainfo.conf", "hostname=\"appliance\"\n", 0644);
    ORVAUSERDB *pDb = Open();
    ORVAUSER *pUser = NewRecord("Erin", "password", 1032, "", "/home/erin", "/bin/sh", -1, 0, "");
    ASSERT_EQ(ORVAUserDBSet(pDb, nullptr, 0, pUser), 0);
    ORVAUserFree(pUser);
    const CacheSet set = CloseAndRead(pDb);
    EXPECT_EQ(One(set, kSmb, "ERIN"), Z(std::string("Erin:1032:") + std::string(32, 'X') + ":" + kNtPassword +
                                         ":[U          ]:" + kNowLCT));
}

// A password field holding the stored hash, as ORVAUserDBGet returns it, means an unchanged
// password. It must not be hashed a second time, or the user could no longer log in.
TEST(UserEntries, ChangeWithStoredHashKeepsHashes)
{
    Prepare();
    ORVAUSERDB *pDb = Open();
    ORVAUSER *pUser = Get(pDb, "ALICE");
    ASSERT_NE(pUser, nullptr);
    EXPECT_STREQ(pUser->szPassword, kFixtureHash);
    // The key length passed here leaves out the terminating NUL: 5 for "ALICE". The raw record
    // calls further down count it, as in the length 6 given to OLIBCBdbDelete.
    ASSERT_EQ(ORVAUserDBSet(pDb, "ALICE", 5, pUser), 0) << std::hex << OLIBCErrGet();
    ORVAUserFree(pUser);
    const CacheSet set = CloseAndRead(pDb);
    // The hash is kept, but the last-change day still moves to the current day, 20057. The LCT
    // stamp in the smb record moves in the same way.
    EXPECT_EQ(One(set, kShadow, "ALICE"), Z(std::string("alice:") + kFixtureHash + ":20057:0:99999:7:::"));
    EXPECT_EQ(One(set, kSmb, "ALICE"), Z(std::string("alice:1026:") + kFixtureLm + ":" + kNtPassword +
                                          ":[U          ]:" + kNowLCT));
    EXPECT_EQ(UidRecords(set, 1026), std::vector<std::string>{Z("ALICE")});
}

TEST(UserEntries, NewPasswordKeepsSaltAndRecomputesSmbHashes)
{
    Prepare();
    ORVAUSERDB *pDb = Open();
    ORVAUSER *pUser = Get(pDb, "BOB");
    ASSERT_NE(pUser, nullptr);
    // Plain text here, unlike the stored hash in the test above, so the store hashes it. The
    // literal is only borrowed by the record until it is freed.
    pUser->szPassword = const_cast<char *>("password");
    ASSERT_EQ(ORVAUserDBSet(pDb, "BOB", 3, pUser), 0) << std::hex << OLIBCErrGet();
    ORVAUserFree(pUser);
    const CacheSet set = CloseAndRead(pDb);
    // The salt "abcdefgh" of the old hash is reused; the clock's salt "0A" is for users without
    // one. The smb record also gains a real LAN Manager hash in place of the fixture's "NO
    // PASSWORD" text.
    EXPECT_EQ(One(set, kShadow, "BOB"), Z("bob:$1$abcdefgh$G//4keteveJp0qb8z2DxG/:20057:0:99999:7:::"));
    EXPECT_EQ(One(set, kSmb, "BOB"), Z(std::string("bob:1027:") + kLmPassword + ":" + kNtPassword +
                                        ":[U          ]:" + kNowLCT));
}

// The application list is not part of ORVAUSER, so a rename has to move that record from the old
// key to the new one by itself.
TEST(UserEntries, RenameCarriesApplicationList)
{
    Prepare();
    ORVAUSERDB *pDb = Open();
    // Opening and closing once puts the live set on disk, so the application list can be read
    // before the rename.
    ORVAUserDBClose(pDb);
    const std::string apps = One(ReadCacheSet(ORVA_USERDB_BASE), kApp, "ALICE");
    // Without this check a fixture lacking the list would make the later comparison pass as
    // "<absent>" against "<absent>".
    ASSERT_NE(apps, "<absent>");
    pDb = Open();
    ORVAUSER *pOld = Get(pDb, "ALICE");
    ORVAUSER *pUser = nullptr;
    ASSERT_EQ(ORVAUserAlloc(&pUser, "Alicia", pOld->szPassword, pOld->uid, pOld->gid, pOld->szDescription,
                            pOld->szHome, pOld->szShell, pOld->expireDay, 0, pOld->szMail),
              0);
    // The old record is freed before the store, so the new one must hold its own copies of the
    // strings taken from it.
    ORVAUserFree(pOld);
    ASSERT_EQ(ORVAUserDBSet(pDb, "ALICE", 5, pUser), 0) << std::hex << OLIBCErrGet();
    ORVAUserFree(pUser);
    const CacheSet set = CloseAndRead(pDb);
    EXPECT_EQ(One(set, kApp, "ALICIA"), apps);
    // Covers the six files by key. The uid file is keyed by number, so a leftover there would show
    // up as a value, which the UidRecords check below catches.
    for (int file = 0; file < 6; file++) {
        EXPECT_EQ(set[file].count(Z("ALICE")), 0u) << kUserDBSuffixes[file];
    }
    EXPECT_EQ(UidRecords(set, 1026), std::vector<std::string>{Z("ALICIA")});
    EXPECT_EQ(One(set, kSmb, "ALICIA"), Z(std::string("Alicia:1026:") + kFixtureLm + ":" + kNtPassword +
                                           ":[U          ]:" + kNowLCT));
}

// "Bob" collides with the existing "bob" because users are compared by upper-cased key. Renaming
// alice to it and adding it as a new user both fail with 0x1C00.
TEST(UserEntries, RenameOntoAnotherUserRefused)
{
    Prepare();
    ORVAUSERDB *pDb = Open();
    ORVAUSER *pUser = Get(pDb, "ALICE");
    ASSERT_NE(pUser, nullptr);
    ORVAUSER *pBob = nullptr;
    ASSERT_EQ(ORVAUserAlloc(&pBob, "Bob", pUser->szPassword, 1026, 100, "", "/h", "/bin/sh", -1, 0, ""), 0);
    EXPECT_EQ(ORVAUserDBSet(pDb, "ALICE", 5, pBob), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x1C00u);
    EXPECT_EQ(ORVAUserDBSet(pDb, nullptr, 0, pBob), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x1C00u);
    ORVAUserFree(pUser);
    ORVAUserFree(pBob);
    ORVAUserDBClose(pDb);
}

// Users sharing a uid: changing or deleting one leaves the other's record.
TEST(UserEntries, SharedUidRecordsKept)
{
    // Both names share uid 1030, so the uid file holds two records under one key and a removal has
    // to match the value as well as the key.
    Prepare({User("twin1", 1030), User("twin2", 1030)});
    ORVAUSERDB *pDb = Open();
    ORVAUSER *pUser = Get(pDb, "TWIN1");
    ASSERT_NE(pUser, nullptr);
    pUser->szMail = const_cast<char *>("t1@example.test");
    ASSERT_EQ(ORVAUserDBSet(pDb, "TWIN1", 5, pUser), 0) << std::hex << OLIBCErrGet();
    ORVAUserFree(pUser);
    CacheSet set = CloseAndRead(pDb);
    // TWIN1 now comes last: its uid record was taken out and added again behind TWIN2, whose
    // record was not touched.
    EXPECT_EQ(UidRecords(set, 1030), (std::vector<std::string>{Z("TWIN2"), Z("TWIN1")}));

    pDb = Open();
    ASSERT_EQ(ORVAUserDBDelete(pDb, "TWIN1"), 0);
    set = CloseAndRead(pDb);
    EXPECT_EQ(UidRecords(set, 1030), std::vector<std::string>{Z("TWIN2")});
    EXPECT_NE(One(set, kName, "TWIN2"), "<absent>");
}

// Values that would break the line format are refused with 0x0D00 before anything is written.
// Otherwise a newline in a home directory could add a whole account line of its own, here one with
// uid 0.
TEST(UserEntries, LineInjectionRefused)
{
    Prepare();
    ORVAUSERDB *pDb = Open();
    const CacheSet before = CloseAndRead(pDb);
    // Each row spoils one field: a newline in the home, a colon in the shell, a carriage return in
    // the mail, a newline in the description and a DEL byte in the shell. A colon in the
    // description is not listed, since it is escaped on storing.
    struct Case {
        const char *szHome;
        const char *szShell;
        const char *szMail;
        const char *szDescription;
    } const cases[] = {
        {"/h\nevil:x:0:0::/root:/bin/sh", "/bin/sh", "", ""},
        {"/h", "/bin/sh:0", "", ""},
        {"/h", "/bin/sh", "a@b.test\r", ""},
        {"/h", "/bin/sh", "", "line\nevil:x:0:0::/:/bin/sh"},
        {"/h", "/bin/sh\x7f", "", ""},
    };
    for (const Case &c : cases) {
        // Runs each row as a new user and as a change of bob, since both ways must refuse it.
        for (const char *szOld : {static_cast<const char *>(nullptr), "BOB"}) {
            pDb = Open();
            ORVAUSER *pUser = NewRecord(szOld != nullptr ? "bob" : "Mallory", "p", 1040, c.szDescription, c.szHome,
                                        c.szShell, -1, 0, c.szMail);
            // Cleared so that the code checked below can only come from this store.
            OLIBCErrSet(0);
            EXPECT_EQ(ORVAUserDBSet(pDb, szOld, szOld != nullptr ? 3 : 0, pUser), -1) << c.szHome << c.szShell;
            EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
            ORVAUserFree(pUser);
            EXPECT_EQ(CloseAndRead(pDb), before);
        }
    }
}

// Every allocation of a store made to fail in turn (alone, or with all after
// it so that the records cannot be put back either): each failure leaves
// every record as it was, or the live set removed so that the next open
// rebuilds it from the account files, until the store goes through.
TEST(UserEntries, StoreIsAllOrNothing)
{
    Prepare();
    ORVAUSERDB *pDb = Open();
    const CacheSet before = CloseAndRead(pDb);
    // A null old key adds a user, and a null password passes the stored hash on unchanged. With
    // times 1 a single allocation fails; with 0 the chosen one and those after it fail.
    struct Case {
        const char *szOld;
        const char *szName;
        const char *szPassword;
        unsigned times;
    } const cases[] = {
        {nullptr, "Carol", "password", 1},
        {"BOB", "bob", "password", 1},
        {"ALICE", "Alicia", nullptr, 1},
        {"ALICE", "Alicia", nullptr, 0},
    };
    for (const Case &c : cases) {
        const size_t mark = SyslogMark();
        unsigned cRemoved = 0;
        int ret = -1;
        unsigned n = 1;
        // n is the number of the allocation made to fail. It grows until a run succeeds because
        // the store needs fewer than n allocations. The bound of 3000 stops the loop if a store
        // keeps failing.
        for (; ret != 0 && n < 3000; n++) {
            pDb = Open();
            ASSERT_NE(pDb, nullptr);
            ORVAUSER *pUser = nullptr;
            if (c.szOld != nullptr) {
                ORVAUSER *pOld = Get(pDb, c.szOld);
                ASSERT_EQ(ORVAUserAlloc(&pUser, c.szName, c.szPassword != nullptr ? c.szPassword : pOld->szPassword,
                                        pOld->uid, pOld->gid, pOld->szDescription, pOld->szHome, pOld->szShell, -1,
                                        0, pOld->szMail),
                          0);
                ORVAUserFree(pOld);
            } else {
                pUser = NewRecord(c.szName, c.szPassword, 1030, "d", "/h", "/bin/sh", -1, 0, "m");
            }
            // Armed only after the record is built and cleared before the record is freed and the
            // handle closed, so the failures fall within the store itself.
            FaultAdd(FK_OP_MALLOC, "", n, 12 /* ENOMEM */, c.times);
            ret = ORVAUserDBSet(pDb, c.szOld, c.szOld != nullptr ? strlen(c.szOld) : 0, pUser);
            FaultClearAll();
            ORVAUserFree(pUser);
            ORVAUserDBClose(pDb);
            if (ret == 0) {
                // Leaves n at the number of the run that succeeded, which the check after the loop
                // uses.
                break;
            }
            // A set that could not be put back is removed: the next open
            // rebuilds it from the account files.
            if (access((std::string(ORVA_USERDB_BASE) + kUserDBSuffixes[0]).c_str(), F_OK) != 0) {
                cRemoved++;
                ORVAUserDBClose(Open());
            }
            // Compares the whole set, so a store that stopped halfway and left even one changed
            // record fails here, with the value of n to repeat it.
            ASSERT_EQ(ReadCacheSet(ORVA_USERDB_BASE), before) << (c.szOld ? c.szOld : c.szName) << " n=" << n;
        }
        EXPECT_EQ(ret, 0) << c.szName;
        // At least three runs must have failed first. If the injected failures did not reach the
        // store, the first run would succeed and the loop would prove nothing.
        EXPECT_GT(n, 3u) << c.szName;
        // With the later allocations failing too, at least one run must have been unable to
        // restore the records and must have removed the set. A single failure must not lead to
        // that.
        if (c.times == 0) {
            EXPECT_GT(cRemoved, 0u);
            EXPECT_TRUE(SyslogHas(mark, "user_db_set:<digits> user records of ALICIA could not be put back, removing "
                                        "the user database"));
        } else {
            EXPECT_EQ(cRemoved, 0u) << c.szName;
        }
        // Back to the account files' state for the next case.
        RemoveLiveSet();
        ORVAUserDBClose(Open());
        ASSERT_EQ(ReadCacheSet(ORVA_USERDB_BASE), before);
    }
}

// Deletion of the system users listed with 0xB800 is refused, as is renaming admin, but admin's
// other fields may change. Ordinary users go completely, with their uid and application records.
TEST(UserEntries, DeleteAndSystemUsers)
{
    AccountUser admin = User("admin", 1024);
    admin.apps = {"app1"};
    AccountUser alice = User("alice", 1026);
    alice.apps = {"app1", "app2"};
    Prepare({admin, User("sys1022", 1022), User("guest", 1025), alice, User("sys1000", 1000)});
    ORVAUSERDB *pDb = Open();
    ORVAUserDBClose(pDb);
    // Makes sure alice has an application record to lose; the absence checked at the end would
    // otherwise say nothing.
    ASSERT_EQ(ReadCacheSet(ORVA_USERDB_BASE)[kApp].count(Z("ALICE")), 1u);
    pDb = Open();
    // A low uid alone does not protect a user: sys1022 can be deleted while sys1000 cannot. An
    // unknown key gives 0x1D00, which callers can tell from the refusal 0xB800.
    struct Case {
        const char *szKey;
        int ret;
        uint32_t err;
    } const cases[] = {
        {"ADMIN", -1, 0xB800},
        {"SYS1000", -1, 0xB800},
        {"GUEST", -1, 0xB800},
        {"SYS1022", 0, 0},
        {"NOBODY", -1, 0x1D00},
    };
    for (const Case &c : cases) {
        // A successful delete is expected to leave the error at 0, so the code of the previous row
        // must not linger.
        OLIBCErrSet(0);
        EXPECT_EQ(ORVAUserDBDelete(pDb, c.szKey), c.ret) << c.szKey;
        EXPECT_EQ(OLIBCErrGet(), c.err) << c.szKey;
    }
    // A system user changed under its own name keeps its uid record; a
    // rename is refused.
    ORVAUSER *pUser = Get(pDb, "ADMIN");
    ASSERT_NE(pUser, nullptr);
    pUser->szMail = const_cast<char *>("admin@example.test");
    EXPECT_EQ(ORVAUserDBSet(pDb, "ADMIN", 5, pUser), 0) << std::hex << OLIBCErrGet();
    ORVAUSER *pRenamed = nullptr;
    // Keeps uid 1024 and alters the name, so the refusal is down to the rename.
    ASSERT_EQ(ORVAUserAlloc(&pRenamed, "root2", pUser->szPassword, 1024, 100, "", "/h", "/bin/sh", -1, 0, ""), 0);
    EXPECT_EQ(ORVAUserDBSet(pDb, "ADMIN", 5, pRenamed), -1);
    EXPECT_EQ(OLIBCErrGet(), 0xB800u);
    ORVAUserFree(pUser);
    ORVAUserFree(pRenamed);
    ASSERT_EQ(ORVAUserDBDelete(pDb, "ALICE"), 0);
    const CacheSet set = CloseAndRead(pDb);
    EXPECT_EQ(UidRecords(set, 1024), std::vector<std::string>{Z("ADMIN")});
    EXPECT_EQ(One(set, kMisc, "ADMIN"), Z("admin:0:admin@example.test"));
    EXPECT_EQ(set[kName].count(Z("ROOT2")), 0u);
    EXPECT_EQ(set[kApp].count(Z("ADMIN")), 1u);
    for (int file = 0; file < 6; file++) {
        EXPECT_EQ(set[file].count(Z("ALICE")), 0u) << kUserDBSuffixes[file];
        EXPECT_EQ(set[file].count(Z("SYS1022")), 0u) << kUserDBSuffixes[file];
    }
    // The loop above looks for names as keys and so cannot see records filed under a uid; these
    // two checks do.
    EXPECT_TRUE(UidRecords(set, 1026).empty());
    EXPECT_TRUE(UidRecords(set, 1022).empty());
}

// The guest-support answer is kept per process: one case each.
TEST(UserEntries, GuestDeletableWithoutGuestSupport)
{
    Prepare({User("guest", 1025)});
    // Has to be written before the first question about guest support, because the answer then
    // stays for the life of the process.
    WriteFile("/etc.defaults/orvainfo.conf", "guestsupport=\"no\"\n", 0644);
    EXPECT_EQ(ORVAUserIsGuestSupport(), 0);
    ORVAUSERDB *pDb = Open();
    EXPECT_EQ(ORVAUserDBDelete(pDb, "GUEST"), 0);
    ORVAUserDBClose(pDb);
}

TEST(UserEntries, GuestKeptWithGuestSupport)
{
    Prepare({User("guest", 1025)});
    WriteFile("/etc.defaults/orvainfo.conf", "guestsupport=\"yes\"\n", 0644);
    EXPECT_EQ(ORVAUserIsGuestSupport(), 1);
    ORVAUSERDB *pDb = Open();
    EXPECT_EQ(ORVAUserDBDelete(pDb, "GUEST"), -1);
    EXPECT_EQ(OLIBCErrGet(), 0xB800u);
    ORVAUserDBClose(pDb);
}

// Free uids come from a ring starting at 1024. The search begins after "#CURRENT_UID", or after
// the highest uid in use when that record is missing, and wraps to the start when it leaves the
// ring.
TEST(UserEntries, FreeUid)
{
    Prepare({User("alice", 1026), User("high", 6000)});
    ORVAUSERDB *pDb = Open();
    ASSERT_NE(pDb, nullptr);
    // Marks a range of uids as used with dummy records. The key length 17 is sixteen digits plus
    // the terminating NUL.
    auto take = [&](uint32_t first, uint32_t last) {
        for (uint32_t uid = first; uid <= last; uid++) {
            char szKey[32];
            snprintf(szKey, sizeof(szKey), "%016u", uid);
            ASSERT_EQ(OLIBCBdbSet(pDb->pPWDUID, szKey, 17, "X", 2), 0);
        }
    };
    uint32_t uid = 0;
    // No "#CURRENT_UID": the highest uid + 1, out of the ring: from 1024.
    ASSERT_EQ(OLIBCBdbDelete(pDb->pPWDUID, "#CURRENT_UID", 12) == 0 || OLIBCErrGet() == 0x2000u, true);
    take(1024, 1024);
    ASSERT_EQ(ORVAUserGetFreeUid(pDb, &uid), 0);
    // The highest uid is 6000, so the search would start at 6001, outside the ring. It restarts at
    // 1024, which is taken, and gives 1025.
    EXPECT_EQ(uid, 1025u);
    ASSERT_EQ(OLIBCBdbDelete(pDb->pPWDUID, "0000000000006000", 17), 0);
    ASSERT_EQ(ORVAUserGetFreeUid(pDb, &uid), 0);
    EXPECT_EQ(uid, 1027u);  // highest 1026

    ASSERT_EQ(OLIBCBdbNumberSet(pDb->pPWDUID, "#CURRENT_UID", 12, 5120), 0);
    take(1025, 1030);
    ASSERT_EQ(ORVAUserGetFreeUid(pDb, &uid), 0);
    // Starting after 5120 wraps to 1024, and 1024 to 1030 are in use. Uid 5121 is free but not
    // handed out, which shows that it lies outside the ring.
    EXPECT_EQ(uid, 1031u);
    ASSERT_EQ(OLIBCBdbNumberSet(pDb->pPWDUID, "#CURRENT_UID", 12, 2000), 0);
    ASSERT_EQ(ORVAUserGetFreeUid(pDb, &uid), 0);
    EXPECT_EQ(uid, 2001u);

    // Fills what is left of the ring. The search must then end with 0x1F00 after one round and
    // leave the caller's uid at 7.
    take(1031, 5120);
    uid = 7;
    EXPECT_EQ(ORVAUserGetFreeUid(pDb, &uid), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x1F00u);
    EXPECT_EQ(uid, 7u);
    ORVAUserDBClose(pDb);
}

// Returns 1 when the user exists and copies out the name as stored, not the key. The buffer size
// must include room for the NUL.
TEST(UserEntries, CheckExists)
{
    Prepare({User("alice", 1026), User("bob", 1027)});
    ORVAUSERDB *pDb = Open();
    char szOut[8];
    // "alice" needs 6 bytes and does not fit in 4, so the answer is 0 although the user exists.
    // "bob" with its NUL fills the 4 bytes exactly.
    EXPECT_EQ(ORVAUserDBCheckExists(pDb, "ALICE", 5, szOut, 4), 0);
    EXPECT_EQ(ORVAUserDBCheckExists(pDb, "BOB", 3, szOut, 4), 1);
    EXPECT_STREQ(szOut, "bob");
    EXPECT_EQ(ORVAUserDBCheckExists(pDb, "ALICE", 5, szOut, sizeof(szOut)), 1);
    EXPECT_STREQ(szOut, "alice");
    // A null buffer of size 0 asks only whether the user exists. A null buffer with a non-zero
    // size is an argument error, 0x0D00.
    EXPECT_EQ(ORVAUserDBCheckExists(pDb, "ALICE", 5, nullptr, 0), 1);
    EXPECT_EQ(ORVAUserDBCheckExists(pDb, "CAROL", 5, szOut, sizeof(szOut)), 0);
    EXPECT_EQ(OLIBCErrGet(), 0x1D00u);
    EXPECT_EQ(ORVAUserDBCheckExists(pDb, "ALICE", 5, nullptr, 4), 0);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    ORVAUserDBClose(pDb);
}

TEST(UserEntries, ReadingRules)
{
    Prepare({User("alice", 1026), User("admin", 1024)});
    ORVAUSERDB *pDb = Open();
    ASSERT_NE(pDb, nullptr);
    // Writes a raw line past the packing code, so malformed records can be stored. Key and value
    // both include their terminating NUL.
    auto put = [&](OLIBBDB *p, const char *szKey, const std::string &value) {
        ASSERT_EQ(OLIBCBdbSet(p, szKey, strlen(szKey) + 1, value.c_str(), value.size() + 1), 0);
    };
    // The member pointer selects the file that gets the bad line. Wrong field counts, a number
    // without leading digits and a misc line without a colon give 0x4000; an empty name gives
    // 0x1A00. "10a" is read as 10.
    struct Case {
        OLIBBDB *ORVAUSERDB::*pFile;
        std::string line;
        uint32_t err;
    } const cases[] = {
        {&ORVAUSERDB::pPWDName, "x:x:1030:100::/h", 0x4000},
        {&ORVAUSERDB::pPWDName, "x:x:1030:100::/h:/bin/sh:extra", 0x4000},
        {&ORVAUSERDB::pPWDName, "x:x:10a:100::/h:/bin/sh", 0},  // digits then text read as before
        {&ORVAUSERDB::pPWDName, "x:x:abc:100::/h:/bin/sh", 0x4000},
        {&ORVAUSERDB::pPWDName, ":x:1030:100::/h:/bin/sh", 0x1A00},
        {&ORVAUSERDB::pPWDShadow, "x:h:1:0:99999:7::", 0x4000},
        {&ORVAUSERDB::pPWDShadow, "x:h:1:z:99999:7::::", 0x4000},
        {&ORVAUSERDB::pPWDOrvaser, "x-no-colon", 0x4000},
    };
    for (const Case &c : cases) {
        // Puts back good lines in all three files first, so that the row's own line is the only
        // bad one and nothing carries over from the previous row.
        put(pDb->pPWDName, "XTEST", "xtest:x:1030:100::/h:/bin/sh");
        put(pDb->pPWDShadow, "XTEST", "xtest:h:1:0:99999:7:::");
        put(pDb->pPWDOrvaser, "XTEST", "xtest:0:");
        put(pDb->*c.pFile, "XTEST", c.line);
        ORVAUSER *pUser = nullptr;
        OLIBCErrSet(0);
        EXPECT_EQ(ORVAUserDBGet(pDb, "XTEST", &pUser), c.err == 0 ? 0 : -1) << c.line;
        EXPECT_EQ(OLIBCErrGet(), c.err) << c.line;
        ORVAUserFree(pUser);
    }
    ORVAUSER *pUser = nullptr;
    EXPECT_EQ(ORVAUserDBGet(pDb, "NOBODY", &pUser), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x1D00u);

    // "admin" reads no misc line; a user without one reads no mail.
    put(pDb->pPWDOrvaser, "ADMIN", "no colon");
    pUser = Get(pDb, "ADMIN");
    ASSERT_NE(pUser, nullptr);
    EXPECT_STREQ(pUser->szMail, "");
    EXPECT_EQ(pUser->privilege, 0u);
    ORVAUserFree(pUser);
    // Only the first two colons separate fields in a misc line. The mail is the rest of the line,
    // so "alice:7:a@b:c" gives privilege 7 and mail "a@b:c".
    put(pDb->pPWDOrvaser, "ALICE", "alice:7:a@b:c");
    pUser = Get(pDb, "ALICE");
    ASSERT_NE(pUser, nullptr);
    EXPECT_EQ(pUser->privilege, 7u);
    EXPECT_STREQ(pUser->szMail, "a@b:c");
    ORVAUserFree(pUser);
    ASSERT_EQ(OLIBCBdbDelete(pDb->pPWDOrvaser, "ALICE", 6), 0);
    pUser = Get(pDb, "ALICE");
    ASSERT_NE(pUser, nullptr);
    EXPECT_STREQ(pUser->szMail, "");
    ORVAUserFree(pUser);
    // A domain user: the name-file fields alone.
    put(pDb->pPWDName, "EXAMPLE\\CAROL", "EXAMPLE\\carol:x:-1:-1:::");
    pUser = Get(pDb, "EXAMPLE\\CAROL");
    ASSERT_NE(pUser, nullptr);
    EXPECT_EQ(pUser->uid, 0xFFFFFFFFu);
    EXPECT_EQ(pUser->kind, 2u);
    EXPECT_STREQ(pUser->szPassword, "");
    ORVAUserFree(pUser);
    ORVAUserDBClose(pDb);
}

// Compares the MD5-crypt code with independent implementations in both directions: they accept its
// hashes, and it reproduces one of theirs. The password holds a space and a non-ASCII letter.
TEST(UserEntries, HashesMatchRealClients)
{
    Prepare();
    // MD5-crypt as openssl makes it, and crypt(3) verifies it.
    const char *const szPassword = "S3cret p\xc3\xa4ss";
    const char *szHash = SzSDKIWrapMD5Encrypt(szPassword, "Qz7.ab");
    ASSERT_NE(szHash, nullptr);
    const std::string hash = szHash;
    WriteFile("/tmp/pw", szPassword, 0600);
    std::string out;
    ASSERT_EQ(RunProgram({"/usr/bin/openssl", "passwd", "-1", "-salt", "Qz7.ab", "-in", "/tmp/pw"}, &out), 0);
    EXPECT_EQ(out, hash + "\n");
    struct crypt_data data;
    // crypt_r expects its work area to be zeroed before the first call.
    memset(&data, 0, sizeof(data));
    // A full hash serves as the salt argument, since the salt is read from its "$1$salt$" start.
    // An equal result means the password matches.
    EXPECT_STREQ(crypt_r(szPassword, hash.c_str(), &data), hash.c_str());
    EXPECT_EQ(ORVAUserIsPasswdMD5Encrypt(hash.c_str()), 1);
    // Prefix and salt without a digest do not count as a hash, so such a string would be taken as
    // a plain password.
    EXPECT_EQ(ORVAUserIsPasswdMD5Encrypt("$1$abcdefgh"), 0);
    EXPECT_EQ(SzSDKIWrapMD5Encrypt(nullptr, ""), nullptr);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);

    // A hash the shadow suite made is given back for its password.
    if (access("/usr/sbin/chpasswd", X_OK) != 0) {
        // Skips only what needs chpasswd; the comparisons above have already run by then.
        GTEST_SKIP() << "chpasswd (passwd) missing";
    }
    const std::string input = std::string("alice:") + szPassword + "\n";
    OLIBPROCIO io = OLIBPROCIO_INIT;
    io.pvStdin = input.data();
    io.cbStdin = input.size();
    char *argv[] = {const_cast<char *>("chpasswd"), const_cast<char *>("-c"), const_cast<char *>("MD5"), nullptr};
    ASSERT_EQ(OLIBCProcExecIO("/usr/sbin/chpasswd", argv, &io), 0);
    const std::string shadow = ReadFile("/etc/shadow");
    const size_t at = shadow.find("\nalice:");
    ASSERT_NE(at, std::string::npos);
    // The search string "\nalice:" is 7 characters long, so the hash starts at at + 7 and runs up
    // to the next colon.
    const std::string made = shadow.substr(at + 7, shadow.find(':', at + 7) - at - 7);
    ASSERT_EQ(made.compare(0, 3, "$1$"), 0) << made;
    EXPECT_STREQ(SzSDKIWrapMD5Encrypt(szPassword, made.c_str()), made.c_str());
}

// Recomputes the NT hash with iconv and openssl and looks for it in the smb record. The second
// password has two-byte and three-byte UTF-8 letters, which would expose hashing of the raw bytes.
TEST(UserEntries, NtHashIsMd4OfUtf16)
{
    Prepare();
    for (const char *szPassword : {"password", "P\xc3\xa4ss w\xc3\xb6rd \xe2\x82\xac"}) {
        ORVAUSERDB *pDb = Open();
        ORVAUSER *pUser = NewRecord("Nora", szPassword, 1040, "", "/h", "/bin/sh", -1, 0, "");
        ASSERT_EQ(ORVAUserDBSet(pDb, nullptr, 0, pUser), 0);
        ORVAUserFree(pUser);
        const std::string smb = One(CloseAndRead(pDb), kSmb, "NORA");
        pDb = Open();
        // Nora must be gone before the next round, because adding a name that exists is refused.
        ASSERT_EQ(ORVAUserDBDelete(pDb, "NORA"), 0);
        ORVAUserDBClose(pDb);

        WriteFile("/tmp/pw", szPassword, 0600);
        OLIBPROCIO io = OLIBPROCIO_INIT;
        io.szStdoutFile = "/tmp/pw16";
        char *argvIconv[] = {const_cast<char *>("iconv"), const_cast<char *>("-f"), const_cast<char *>("UTF-8"),
                             const_cast<char *>("-t"), const_cast<char *>("UTF-16LE"), const_cast<char *>("/tmp/pw"),
                             nullptr};
        ASSERT_EQ(OLIBCProcExecIO("/usr/bin/iconv", argvIconv, &io), 0);
        std::string out;
        // OpenSSL 3 keeps MD4 in its legacy provider, which has to be loaded by name. With -r the
        // digest comes first on the line, so its 32 hex digits can be cut off the front.
        ASSERT_EQ(RunProgram({"/usr/bin/openssl", "dgst", "-md4", "-provider", "legacy", "-provider", "default",
                              "-r", "/tmp/pw16"},
                             &out),
                  0);
        std::string nt = out.substr(0, 32);
        for (char &c : nt) {
            c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        }
        // The flags "[U" follow the NT field directly, so the match cannot be the LAN Manager
        // field before it.
        EXPECT_NE(smb.find(":" + nt + ":[U"), std::string::npos) << smb << " " << nt;
    }
}

// Packs a domain user into a name-file line. The unset ids 0xFFFFFFFF are written as -1, a null
// shell becomes an empty last field, and the description is escaped.
TEST(UserEntries, PackLine)
{
    ORVAUSER *pUser = nullptr;
    ASSERT_EQ(ORVAUserAlloc(&pUser, "EXAMPLE\\carol", "", 0xFFFFFFFF, 0xFFFFFFFF, "a:b;c", "/h", nullptr, -1, 0,
                            nullptr),
              0);
    char *szLine = nullptr;
    size_t cbLine = 0;
    const std::string expected = "EXAMPLE\\carol:x:-1:-1:a;,b;;c:/h:";
    // Starts with no buffer and size 0: the call allocates the line and updates the size. The
    // return value counts the NUL, and the test releases the buffer with free.
    EXPECT_EQ(ORVAUserDBPack(pUser, &szLine, &cbLine), static_cast<int>(expected.size() + 1));
    EXPECT_EQ(std::string(szLine), expected);
    EXPECT_GE(cbLine, expected.size() + 1);
    EXPECT_EQ(ORVAUserDBPack(pUser, nullptr, &cbLine), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    // An empty name cannot be packed and gives 0x1A00, the code that reading a line with an empty
    // name gives too.
    pUser->szName[0] = '\0';
    EXPECT_EQ(ORVAUserDBPack(pUser, &szLine, &cbLine), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x1A00u);
    free(szLine);
    ORVAUserFree(pUser);
}
