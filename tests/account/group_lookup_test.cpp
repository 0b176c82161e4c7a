// Group lookups: local groups from the database, domain groups and users'
// memberships from the name service (the test module "fixture").
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "group_test_util.h"
#include "orva/group_lookup.h"
#include "orva/lock.h"
#include "sandbox/lock_harness.h"

using namespace orvatest;
using namespace accounttest;
using namespace grouptest;

namespace {

using V = std::vector<std::string>;

// Lays out the sources a lookup can draw on: the local group file, the lists of domain and LDAP
// group names, and the fixture module's own passwd and group files. A failed ASSERT in here
// returns from this helper only, and the calling test goes on.
void Prepare(const std::string &extraGroups = "")
{
    ASSERT_EQ(setenv("ICU_DATA", ORVA_TEST_ICU_DATA, 1), 0);
    SetUpGroups(std::string(kStdGroup) + extraGroups);
    DomainSettings settings;  // a domain member with SMB on, bound to LDAP
    settings.ldapbinded = "yes";
    WriteDomainSettings(settings);
    // Zed is written before amy on purpose. EnumMasks expects amy first, so the result must come
    // in an order that ignores case and not in file order.
    WriteFile("/usr/orva/etc/private/domain_group", "EXAMPLE\\Zed:1\nEXAMPLE\\amy:1\n", 0644);
    WriteFile("/usr/orva/etc/private/ldap_group", "g1@ldap.test:1\n", 0644);
    WriteFile("/lib/x86_64-linux-gnu/libnss_fixture.so.2", ReadFile(ORVA_TEST_NSS_FIXTURE), 0644);
    WriteFile("/etc/nsswitch.conf", "passwd: files fixture\ngroup: files fixture\nshadow: files fixture\n", 0644);
    WriteFile("/etc/nssfixture/passwd", "CORP\\bob:x:5001:5002:Bob:/home/bob:/bin/sh\n", 0644);
    // 4294967295 is 0xFFFFFFFF, the value that stands for no gid. CORP\nogid is thus a group that
    // is found but has no usable number.
    WriteFile("/etc/nssfixture/group", "CORP\\staff:x:5002:CORP\\bob\nCORP\\nogid:x:4294967295:\n", 0644);
}

V Names(const OLIBSZLIST *pList)
{
    V names;
    for (int i = 0; i < pList->nItem; i++) {
        names.push_back(OLIBCSzListGet(pList, i));
    }
    return names;
}

// Walks to the null pointer that ends the array, so the group must come from a successful lookup.
V Members(const ORVAGROUP *pGroup)
{
    V members;
    for (char **pp = pGroup->rgszMembers; *pp != nullptr; pp++) {
        members.push_back(*pp);
    }
    return members;
}

}  // namespace

TEST(GroupLookup, EnumMasks)
{
    // sys, with gid 500, must stay out of the list for mask 1 while big, with gid 70000, is in it.
    // root, with gid 0, is left out as well.
    Prepare("sys:x:500:\nbig:x:70000:\n");
    struct Case {
        uint32_t mask;
        int ret;
        V names;
    } const cases[] = {
        {1, 5, {"administrators", "big", "http", "staff", "users"}},
        {2, 2, {"EXAMPLE\\amy", "EXAMPLE\\Zed"}},
        {8, 1, {"g1@ldap.test"}},
        {4, -1, {"first"}},
        {0, -1, {"first"}},
    };
    // Masks 1, 2 and 8 pick local, domain and LDAP groups, and the return value is the number of
    // names added. Masks 4 and 0 name no kind that can be listed and are refused.
    for (const Case &c : cases) {
        OLIBSZLIST *pList = OLIBCSzListAlloc(512);
        // The entry put in beforehand serves both outcomes: on success the new names follow it,
        // and on a refused mask it must still be the only one.
        ASSERT_GE(OLIBCSzListPush(&pList, "first"), 0);
        OLIBCErrSet(0);
        EXPECT_EQ(ORVAGroupEnum(&pList, c.mask), c.ret) << c.mask;
        V want = c.names;
        if (c.ret >= 0) {
            want.insert(want.begin(), "first");  // appended to what was there
        } else {
            EXPECT_EQ(OLIBCErrGet(), 0x0D00u) << c.mask;
        }
        EXPECT_EQ(Names(pList), want) << c.mask;
        OLIBCSzListFree(pList);
    }
}

TEST(GroupLookup, GetLocalAndFromTheNameService)
{
    // Each member takes 11 characters, so 6000 of them with 5999 commas make 71999 bytes. That is
    // beyond 65536, so a reader with a 64 KiB limit would fail or cut the entry.
    std::string bigLine = "CORP\\big:x:5100:";
    for (int i = 0; i < 6000; i++) {
        char sz[32];
        snprintf(sz, sizeof(sz), "%sCORP\\m%05d", i == 0 ? "" : ",", i);
        bigLine += sz;
    }
    Prepare();
    WriteFile("/etc/nssfixture/group", ReadFile("/etc/nssfixture/group") + bigLine + "\n", 0644);

    ORVAGROUP *pGroup = nullptr;
    // The name is asked for as "Staff" and comes back as "staff": the lookup ignores case and the
    // record keeps the stored spelling.
    ASSERT_EQ(ORVAGroupGet("Staff", &pGroup), 0);
    EXPECT_STREQ(pGroup->szName, "staff");
    EXPECT_EQ(pGroup->gid, 65537u);
    // The line in the file reads Alice,ghost,nobody,bob,alice. ghost has no account, nobody is
    // dropped, and the two spellings of alice become one member.
    EXPECT_EQ(Members(pGroup), (V{"alice", "bob"}));
    // A block given is rebuilt with the next group.
    ASSERT_EQ(ORVAGroupGet("http", &pGroup), 0);
    EXPECT_STREQ(pGroup->szName, "http");
    EXPECT_EQ(pGroup->gid, 102u);
    EXPECT_EQ(Members(pGroup), V{});
    ORVAGroupFree(pGroup);

    // A domain name never opens the database.
    for (int i = 0; i < 3; i++) {
        // The three files of the live set are removed so that the check after the lookup can tell
        // whether anything opened and rebuilt them.
        unlink(GroupDBPath(ORVA_GROUPDB_BASE, i).c_str());
    }
    pGroup = nullptr;
    ASSERT_EQ(ORVAGroupGet("CORP\\staff", &pGroup), 0);
    EXPECT_EQ(pGroup->gid, 5002u);
    EXPECT_EQ(Members(pGroup), (V{"CORP\\bob"}));
    ORVAGroupFree(pGroup);
    for (int i = 0; i < 3; i++) {
        EXPECT_FALSE(FileExists(GroupDBPath(ORVA_GROUPDB_BASE, i))) << i;
    }
    // An entry of more than 64 KiB is read whole.
    pGroup = nullptr;
    ASSERT_EQ(ORVAGroupGet("CORP\\big", &pGroup), 0);
    const V big = Members(pGroup);
    // Fatal on a wrong count, because the next line indexes element 5999.
    ASSERT_EQ(big.size(), 6000u);
    EXPECT_EQ(big[5999], "CORP\\m05999");
    ORVAGroupFree(pGroup);

    // Starts at 7 to show that the call writes its output even when it returns -1. A caller can't
    // count on the old value being kept after a failure.
    uint32_t gid = 7;
    EXPECT_EQ(ORVAGroupGetGID("CORP\\nogid", &gid), -1);
    EXPECT_EQ(gid, 0xFFFFFFFFu);
    ASSERT_EQ(ORVAGroupGetGID("users", &gid), 0);
    EXPECT_EQ(gid, 100u);

    struct Case {
        const char *szName;
        uint32_t err;
    } const fails[] = {{"ghost", 0x1800}, {"CORP\\none", 0x1800}};
    for (const Case &c : fails) {
        pGroup = nullptr;
        // Cleared in each round, so that the code read afterwards comes from this call and not
        // from the previous case.
        OLIBCErrSet(0);
        EXPECT_EQ(ORVAGroupGet(c.szName, &pGroup), -1) << c.szName;
        EXPECT_EQ(OLIBCErrGet(), c.err) << c.szName;
        EXPECT_EQ(pGroup, nullptr);
    }
    // The service's own failure is not "no such group".
    WriteFile("/etc/nssfixture/unavail", "CORP\\staff\n", 0644);
    OLIBCErrSet(0);
    EXPECT_EQ(ORVAGroupGet("CORP\\staff", &pGroup), -1);
    // 0x2A00 differs from the 0x1800 of an unknown group, so a caller can tell an unreachable
    // service from a name that doesn't exist.
    EXPECT_EQ(OLIBCErrGet(), 0x2A00u);

    // Only log text written after the mark is searched, so messages of the lookups above can't
    // satisfy the checks.
    const size_t mark = SyslogMark();
    EXPECT_EQ(ORVAGroupGet(nullptr, &pGroup), -1);
    EXPECT_EQ(ORVAGroupGet("staff", nullptr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_TRUE(SyslogHas(mark, "group_get:<digits> Invaild Argument (((void *)0) != szGroupName)=[0]"));
    EXPECT_TRUE(SyslogHas(mark, "group_get:<digits> Invaild Argument (NULL != ppGroup)=[0]"));
}

TEST(GroupLookup, ListMembersAndCursor)
{
    Prepare();
    ORVAGROUPDB *pDb = ORVAGroupDBOpen();
    ASSERT_NE(pDb, nullptr);
    const std::string crew = "crew:x:65600:alice,nobody,bob";
    // Written straight into the by-name database, since crew is not in the group file. The key is
    // the upper-cased name, and both lengths count the closing NUL: 5 for CREW, size() + 1 for the
    // line.
    ASSERT_EQ(OLIBCBdbSet(pDb->pGRPName, "CREW", 5, crew.c_str(), crew.size() + 1), 0);
    ORVAGroupDBClose(pDb);

    OLIBSZLIST *pList = OLIBCSzListAlloc(512);
    ASSERT_EQ(ORVAGroupListMember("Users", &pList), 0);
    // root is not on the line of users, so the result holds more than the names written there.
    EXPECT_EQ(Names(pList), (V{"alice", "bob", "root"}));
    OLIBCSzListFree(pList);

    // bob leaves the account files: the group still names him.
    AccountUser alice = StdUsers()[0];
    // Only alice is written back. The account files then get a time later than kT0, the time the
    // group sources carry.
    WriteAccountFiles({alice});
    SetAccountTimes(kT0 + 50);
    pList = OLIBCSzListAlloc(512);
    ASSERT_EQ(ORVAGroupListMember("crew", &pList), 0);
    // The stored line still reads alice,nobody,bob. The members without an account are filtered
    // when the list is made, not in the record.
    EXPECT_EQ(Names(pList), (V{"alice"}));
    OLIBCSzListFree(pList);

    // Mask 0xB, all 0: every kind in key order, hidden groups left out.
    pDb = ORVAGroupDBOpen();
    ASSERT_NE(pDb, nullptr);
    V seen;
    ORVAGROUP *pGroup = nullptr;
    // Each call rebuilds the same block with the next group, so a name must be copied before the
    // next step, and one free after the loop is enough. Any failure ends the loop too, which is
    // why the error is compared with 0xB500 afterwards.
    while (ORVAGroupDBGetByCursor(pDb, &pGroup, 0xB, 0) == 0) {
        seen.push_back(pGroup->szName);
    }
    EXPECT_EQ(OLIBCErrGet(), 0xB500u);
    EXPECT_EQ(seen,
              (V{"administrators", "crew", "EXAMPLE\\amy", "EXAMPLE\\Zed", "g1@ldap.test", "http", "staff", "users"}));
    ORVAGroupFree(pGroup);
    ORVAGroupDBClose(pDb);
}

TEST(GroupLookup, UserInSixtyGroups)
{
    Prepare();
    std::string groups = ReadFile("/etc/nssfixture/group");
    // Gives bob sixty more groups, g0 to g59, with the gids 6000 to 6059.
    for (int i = 0; i < 60; i++) {
        groups += "CORP\\g" + std::to_string(i) + ":x:" + std::to_string(6000 + i) + ":CORP\\bob\n";
    }
    WriteFile("/etc/nssfixture/group", groups, 0644);

    OLIBSZLIST *pList = OLIBCSzListAlloc(512);
    ASSERT_EQ(ORVAGroupInfoListGetByUser("CORP\\bob", &pList, 1), 0);
    V names = Names(pList);
    OLIBCSzListFree(pList);
    ASSERT_EQ(names.size(), 61u);  // the primary group and the sixty
    // bob belongs to staff twice, through the primary gid 5002 of his passwd line and as a named
    // member. It must be listed once.
    EXPECT_EQ(std::count(names.begin(), names.end(), "CORP\\staff"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "CORP\\g59"), 1);

    pList = OLIBCSzListAlloc(512);
    // With 0 as the last argument the same groups come as gids in decimal text instead of names.
    ASSERT_EQ(ORVAGroupInfoListGetByUser("CORP\\bob", &pList, 0), 0);
    V gids = Names(pList);
    OLIBCSzListFree(pList);
    EXPECT_EQ(gids.size(), 61u);
    EXPECT_EQ(std::count(gids.begin(), gids.end(), "6059"), 1);

    OLIBSZHASH *pHash = OLIBCSzHashAlloc(512);
    // This form maps a group's name to its gid as text, and the name is found under its upper-case
    // spelling.
    ASSERT_EQ(ORVAGroupInfoHashGetByUser("CORP\\bob", &pHash, 1, 1), 0);
    EXPECT_STREQ(OLIBCSzHashGetValue(pHash, "CORP\\G59"), "6059");
    EXPECT_STREQ(OLIBCSzHashGetValue(pHash, "CORP\\STAFF"), "5002");
    OLIBCSzHashFree(pHash);
    pHash = OLIBCSzHashAlloc(512);
    // With 0, 0 the map is turned round: the gid is the key, and the value is the name as the
    // service spells it.
    ASSERT_EQ(ORVAGroupInfoHashGetByUser("CORP\\bob", &pHash, 0, 0), 0);
    EXPECT_STREQ(OLIBCSzHashGetValue(pHash, "6000"), "CORP\\g0");
    OLIBCSzHashFree(pHash);
    pHash = OLIBCSzHashAlloc(512);
    // Here the gid is both key and value, which makes the hash a plain set for membership checks.
    ASSERT_EQ(ORVAGroupInfoGidHashGetByUser("CORP\\bob", &pHash), 0);
    EXPECT_STREQ(OLIBCSzHashGetValue(pHash, "6030"), "6030");
    OLIBCSzHashFree(pHash);

    pList = OLIBCSzListAlloc(512);
    OLIBCErrSet(0);
    EXPECT_EQ(ORVAGroupInfoListGetByUser("CORP\\nobody", &pList, 1), -1);
    // An unknown user has a code of its own, 0x1D00, apart from the 0x1800 of an unknown group,
    // and nothing is added to the list.
    EXPECT_EQ(OLIBCErrGet(), 0x1D00u);
    EXPECT_EQ(pList->nItem, 0);
    OLIBCSzListFree(pList);
}

TEST(GroupLookup, LockHeldElsewhere)
{
    Prepare();
    // Opened once beforehand, so that the live set is in place before the holder takes the group
    // lock.
    ORVAGroupDBClose(ORVAGroupDBOpen());
    orvatest::LockHolder holder("lock_gr", LOCK_EX);
    ORVAGROUP *pGroup = nullptr;
    ExpectLockTimeOut([&] { return ORVAGroupGet("staff", &pGroup); });
    holder.Release();
    // Nothing of the failed lookup stays held: another process takes both
    // locks exclusively at once.
    const pid_t other = fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        // With the non-blocking flag a lock still held gives a failure at once instead of a wait.
        // The child leaves through _exit so that it doesn't run the exit handlers or flush the
        // buffers it shares with the test process.
        _exit(OLIBCFileLock(ORVA_LOCK_PW | ORVA_LOCK_GR | ORVA_LOCK_EX | ORVA_LOCK_NB, 0) == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(other, &status, 0), other);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(GroupLookup, NameSortingBeforeTheReservedKeys)
{
    // "!" sorts before the reserved "#" keys: such a name is the file's first
    // record, and a walk that stayed at "first" never ended.
    Prepare();
    // "!" is 0x21 and "#" is 0x23, which puts the first name of both files ahead of the reserved
    // keys.
    WriteFile("/usr/orva/etc/private/domain_group", "!EXAMPLE\\early:1\nEXAMPLE\\late:1\n", 0644);
    WriteFile("/usr/orva/etc/private/domain_user", "!EXAMPLE\\early:1\nEXAMPLE\\late:1\n", 0644);
    OLIBSZLIST *pList = OLIBCSzListAlloc(512);
    EXPECT_EQ(ORVAGroupEnum(&pList, 2), 2);
    EXPECT_EQ(Names(pList), (V{"!EXAMPLE\\early", "EXAMPLE\\late"}));
    OLIBCSzListFree(pList);
    pList = OLIBCSzListAlloc(512);
    // The user list is walked in the same way and must end too, so it gets the same two names.
    EXPECT_EQ(ORVAUserEnum(&pList, 2), 2);
    EXPECT_EQ(Names(pList), (V{"!EXAMPLE\\early", "EXAMPLE\\late"}));
    OLIBCSzListFree(pList);
}
