/*
 * Checks the calls that look up, change and number single groups in an open group database.
 * Lookups and changes take the upper-cased name as key, with its length not counting the NUL,
 * while the stored line keeps the group's own spelling. A change touches up to three files: the
 * group line, the gid record and the description. V and Values read those files from disk, so the
 * tests close the handle before they look at the result. Refused calls are told apart by the OLIBC
 * error code, which is cleared beforehand.
 */
#include <string.h>

#include <string>
#include <vector>

#include "group_test_util.h"

using namespace orvatest;
using namespace accounttest;
using namespace grouptest;

namespace {

std::string V(int i, const std::string &key) { return Value(ORVA_GROUPDB_BASE, i, key); }

// Collects the records under one key, since groups that share a gid have one gid record each. A
// missing key gives an empty vector.
std::vector<std::string> Values(int i, const std::string &key)
{
    std::vector<std::string> values;
    const auto records = Records(ORVA_GROUPDB_BASE, i);
    auto range = records.equal_range(key);
    for (auto it = range.first; it != range.second; ++it) {
        values.push_back(it->second);
    }
    return values;
}

// Adds the null pointer that ends the member list, so callers pass names only. The caller frees
// the group with ORVAGroupFree.
ORVAGROUP *Group(const char *szName, uint32_t gid, std::vector<const char *> members)
{
    members.push_back(nullptr);
    ORVAGROUP *pGroup = nullptr;
    EXPECT_EQ(ORVAGroupAlloc2(&pGroup, szName, gid, const_cast<char **>(members.data())), 0);
    return pGroup;
}

}  // namespace

// The limit is 15 characters and not bytes: the name of two-byte letters is longer than 15 bytes
// and still passes. Spaces may stand inside a name but not at its ends, "." and ".." are refused
// while "..." is not, and a cut-off UTF-8 sequence makes the name invalid.
TEST(GroupEntries, NameRule)
{
    struct Case {
        const char *szName;
        int valid;
    } const cases[] = {
        {"abcdefghijklmno", 1}, {"abcdefghijklmnop", 0}, {"a b", 1}, {" ab", 0}, {"-ab", 0}, {"ab ", 0},
        {"a/b", 0}, {"a:b", 0}, {"a.b_c-d", 1}, {"", 0}, {".", 0}, {"..", 0}, {"...", 1}, {".a", 1},
        {"\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4"
         "\xc3\xa4\xc3\xa4",
         1},
        {"ab\xc3", 0}, {"\xff\xfe", 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ORVAGroupIsValidName(c.szName), c.valid) << c.szName;
    }
    EXPECT_EQ(ORVAGroupIsValidName(nullptr), 0);
}

TEST(GroupEntries, CheckExists)
{
    SetUpGroups();
    ORVAGROUPDB *pDb = ORVAGroupDBOpen();
    ASSERT_NE(pDb, nullptr);
    char szName[64];
    EXPECT_EQ(ORVAGroupDBCheckExists(pDb, "STAFF", 5, szName, sizeof(szName)), 1);
    EXPECT_STREQ(szName, "staff");
    // No buffer with size 0 asks only whether the group exists; no buffer with another size, as
    // further down, is an argument error.
    EXPECT_EQ(ORVAGroupDBCheckExists(pDb, "STAFF", 5, nullptr, 0), 1);
    char szSmall[4];
    // "staff" needs 6 bytes with its NUL. A buffer of 4 gives 0, the same result as for a missing
    // group, so 0 alone does not prove that the name is free.
    EXPECT_EQ(ORVAGroupDBCheckExists(pDb, "STAFF", 5, szSmall, sizeof(szSmall)), 0);
    OLIBCErrSet(0);
    EXPECT_EQ(ORVAGroupDBCheckExists(pDb, "GHOST", 5, szName, sizeof(szName)), 0);
    EXPECT_EQ(OLIBCErrGet(), 0x1800u);
    OLIBCErrSet(0);
    EXPECT_EQ(ORVAGroupDBCheckExists(pDb, "STAFF", 5, nullptr, 4), 0);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    ORVAGroupDBClose(pDb);
}

TEST(GroupEntries, Delete)
{
    struct Case {
        const char *szUpper;
        int ret;
        uint32_t err;
    } const cases[] = {
        {"HTTP", 0, 0}, {"USERS", -1, 0xB700}, {"GHOST", -1, 0x1800}, {"EXAMPLE\\DOM", -1, 0}, {"STAFF", 0, 0},
    };
    // STAFF has to stay the last case: the check after the loop reads the set that its deletion
    // leaves behind.
    for (const Case &c : cases) {
        // The added team shares gid 65537 with staff, so deleting staff must remove one of two
        // records under the same key.
        SetUpGroups(std::string(kStdGroup) + "team:x:65537:\n");
        ORVAGROUPDB *pDb = ORVAGroupDBOpen();
        ASSERT_NE(pDb, nullptr);
        OLIBCErrSet(0);
        EXPECT_EQ(ORVAGroupDBDelete(pDb, c.szUpper, static_cast<uint32_t>(strlen(c.szUpper))), c.ret) << c.szUpper;
        if (c.ret != 0) {
            EXPECT_EQ(OLIBCErrGet(), c.err) << c.szUpper;
        }
        ORVAGroupDBClose(pDb);
        if (c.ret != 0) {
            continue;
        }
        EXPECT_EQ(V(0, Z(c.szUpper)), "<none>") << c.szUpper;
        EXPECT_EQ(V(2, Z(c.szUpper)), "<none>") << c.szUpper;
    }
    // Two groups of one gid: the other keeps its gid record.
    EXPECT_EQ(Values(1, Z("0000000000065537")), std::vector<std::string>{Z("TEAM")});
}

TEST(GroupEntries, Set)
{
    SetUpGroups();
    ORVAGROUPDB *pDb = ORVAGroupDBOpen();
    ASSERT_NE(pDb, nullptr);
    // Rename: the description moves along with the new spelling.
    ORVAGROUP *pGroup = Group("Crew", 65537, {"bob", "ghost"});
    // The old key picks the group and the new one comes from the name in pGroup. The member
    // "ghost" is no known user and is dropped from the stored line.
    ASSERT_EQ(ORVAGroupDBSet(pDb, "STAFF", 5, pGroup), 0);
    ORVAGroupFree(pGroup);
    ORVAGroupDBClose(pDb);  // on disk for the reads below
    EXPECT_EQ(V(0, Z("STAFF")), "<none>");
    EXPECT_EQ(V(0, Z("CREW")), Z("Crew:x:65537:bob"));
    EXPECT_EQ(V(2, Z("STAFF")), "<none>");
    EXPECT_EQ(V(2, Z("CREW")), Z("Crew:Staff of the office"));
    // Exactly one record: the rename replaces the old gid record and does not add a second one
    // beside it.
    EXPECT_EQ(Values(1, Z("0000000000065537")), std::vector<std::string>{Z("CREW")});

    // A system group under its own name: name record rewritten, gid kept.
    pDb = ORVAGroupDBOpen();
    ASSERT_NE(pDb, nullptr);
    pGroup = Group("administrators", 101, {"alice"});
    ASSERT_EQ(ORVAGroupDBSet(pDb, "ADMINISTRATORS", 14, pGroup), 0);
    ORVAGroupFree(pGroup);
    ORVAGroupDBClose(pDb);
    EXPECT_EQ(V(0, Z("ADMINISTRATORS")), Z("administrators:x:101:alice"));
    EXPECT_EQ(Values(1, Z("0000000000000101")), std::vector<std::string>{Z("ADMINISTRATORS")});
    pDb = ORVAGroupDBOpen();
    ASSERT_NE(pDb, nullptr);
    struct Case {
        const char *szOld;
        const char *szName;
        uint32_t gid;
        uint32_t err;
    } const fails[] = {
        {"USERS", "users", 100, 0xB700},
        {"ADMINISTRATORS", "admins", 101, 0xB700},
        {"GHOST", "ghost", 65600, 0x1800},
        {nullptr, "bad/name", 65600, 0x1600},
    };
    // USERS is refused even under its own name, ADMINISTRATORS only when renamed. A null old name
    // means a new group, so the last case gets as far as the name rule and fails there with
    // 0x1600.
    for (const Case &c : fails) {
        pGroup = Group(c.szName, c.gid, {});
        OLIBCErrSet(0);
        EXPECT_EQ(ORVAGroupDBSet(pDb, c.szOld, c.szOld ? static_cast<uint32_t>(strlen(c.szOld)) : 0, pGroup), -1)
            << c.szName;
        EXPECT_EQ(OLIBCErrGet(), c.err) << c.szName;
        ORVAGroupFree(pGroup);
    }
    // A new group: name and gid records only.
    pGroup = Group("new", 0xFFFFFFFF, {"ghost"});
    ASSERT_EQ(ORVAGroupDBSet(pDb, nullptr, 0, pGroup), 0);
    ORVAGroupFree(pGroup);
    ORVAGroupDBClose(pDb);
    EXPECT_EQ(V(0, Z("ADMINS")), "<none>");
    EXPECT_EQ(V(0, Z("USERS")), Z("users:x:100:alice,bob"));
    // The gid 0xFFFFFFFF is written as the signed number -1.
    EXPECT_EQ(V(0, Z("NEW")), Z("new:x:-1:"));
    EXPECT_EQ(V(2, Z("NEW")), "<none>");
}

// The search starts one past the counter and skips gids that have a record: from 65600, with 65601
// and 65602 taken, it ends at 65603. After 95536 it goes on at 65536.
TEST(GroupEntries, FreeGid)
{
    struct Case {
        const char *szName;
        std::string group;
        uint32_t gid;  // 0: fails with 0x1900
    } const cases[] = {
        {"after the index", "#$_@GID__INDEX@_$65600$\ng:x:65600:\n", 65601},
        {"95536 wraps", "#$_@GID__INDEX@_$95536$\ng:x:65537:\n", 65536},
        {"taken skipped", "#$_@GID__INDEX@_$65600$\na:x:65601:\nb:x:65602:\n", 65603},
    };
    for (const Case &c : cases) {
        SetUpGroups(c.group, "");
        ORVAGROUPDB *pDb = ORVAGroupDBOpen();
        ASSERT_NE(pDb, nullptr);
        uint32_t gid = 0;
        ASSERT_EQ(ORVAGroupGetFreeGid(pDb, &gid), 0) << c.szName;
        EXPECT_EQ(gid, c.gid) << c.szName;
        ORVAGroupDBClose(pDb);
    }
    // Without "#CURRENT_GID": the highest gid + 1; every gid taken: 0x1900.
    SetUpGroups("g:x:70000:\n", "");
    ORVAGROUPDB *pDb = ORVAGroupDBOpen();
    ASSERT_NE(pDb, nullptr);
    // This key is stored without a NUL, so its length is 12, unlike the gid keys below.
    ASSERT_EQ(OLIBCBdbDelete(pDb->pGRPGID, "#CURRENT_GID", 12), 0);
    uint32_t gid = 0;
    ASSERT_EQ(ORVAGroupGetFreeGid(pDb, &gid), 0);
    EXPECT_EQ(gid, 70001u);
    // Both ends belong to the range; one gid left out would be found and the call would succeed.
    for (uint32_t g = 65536; g <= 95536; g++) {
        char szKey[17];
        snprintf(szKey, sizeof(szKey), "%016u", g);
        // The key is 16 digits and a NUL, 17 bytes in all. The value names no group, as a record
        // under the key is enough to make the gid count as taken.
        ASSERT_EQ(OLIBCBdbSet(pDb->pGRPGID, szKey, sizeof(szKey), "X", 2), 0);
    }
    OLIBCErrSet(0);
    EXPECT_EQ(ORVAGroupGetFreeGid(pDb, &gid), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x1900u);
    ORVAGroupDBClose(pDb);
}

TEST(GroupEntries, PackFromUnix)
{
    SetUpGroups();
    char szName[] = "g";
    char szGhost[] = "ghost";
    char szAlice[] = "ALICE";
    char *rgMembers[] = {szGhost, nullptr};
    struct group entry = {szName, nullptr, 0xFFFFFFFF, rgMembers};
    char *szBuf = nullptr;
    uint32_t cbBuf = 0;
    // The result counts the NUL: "g:x:-1:" is 7 characters, so 8. The unknown member is dropped,
    // and the null password in the entry itself is set to "x".
    EXPECT_EQ(ORVAGroupDBPackFromUnix(&entry, &szBuf, &cbBuf), 8);
    EXPECT_STREQ(szBuf, "g:x:-1:");
    EXPECT_STREQ(entry.gr_passwd, "x");
    char *rgTwo[] = {szAlice, szGhost, nullptr};
    entry.gr_mem = rgTwo;
    entry.gr_gid = 65537;
    // The second call gets the buffer and size left by the first, so there is one buffer to free
    // at the end. "ALICE" comes out in its stored spelling.
    EXPECT_EQ(ORVAGroupDBPackFromUnix(&entry, &szBuf, &cbBuf), static_cast<int>(strlen("g:x:65537:alice") + 1));
    EXPECT_STREQ(szBuf, "g:x:65537:alice");
    free(szBuf);
}
