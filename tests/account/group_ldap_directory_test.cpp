// LDAP groups from a real directory, through the LDAP client daemon and the
// C library, as the appliance reaches them.
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "group_test_util.h"
#include "orva/group_lookup.h"
#include "sandbox/ldap_harness.h"

using namespace orvatest;
using namespace accounttest;
using namespace grouptest;

// The program check comes first because GTEST_SKIP returns from the test, so on a machine without
// the LDAP programs no directory is started.
TEST(GroupLdapDirectory, GroupsAndMembershipsFromTheDirectory)
{
    const std::string missing = LdapMissingProgram();
    if (!missing.empty()) {
        GTEST_SKIP() << missing << " is not installed";
    }
    ASSERT_EQ(setenv("ICU_DATA", ORVA_TEST_ICU_DATA, 1), 0);
    SetUpGroups(kStdGroup);
    ASSERT_TRUE(StartLdapDirectory());

    ORVAGROUP *pGroup = nullptr;
    ASSERT_EQ(ORVAGroupGet("administrators@example.com", &pGroup), 0);
    EXPECT_STREQ(pGroup->szName, "administrators@example.com");
    EXPECT_EQ(pGroup->gid, 1000001u);
    ASSERT_NE(pGroup->rgszMembers[0], nullptr);
    EXPECT_STREQ(pGroup->rgszMembers[0], "bob@example.com");
    // The member array ends with a null pointer, so a null at index 1 shows that bob is the only
    // member.
    EXPECT_EQ(pGroup->rgszMembers[1], nullptr);
    ORVAGroupFree(pGroup);

    OLIBSZLIST *pList = OLIBCSzListAlloc(512);
    ASSERT_EQ(ORVAGroupInfoListGetByUser("bob@example.com", &pList, 1), 0);
    std::vector<std::string> names;
    // The list gives null past its last entry, which ends the loop without a count.
    for (int i = 0; OLIBCSzListGet(pList, i) != nullptr; i++) {
        names.push_back(OLIBCSzListGet(pList, i));
    }
    OLIBCSzListFree(pList);
    EXPECT_NE(std::find(names.begin(), names.end(), "administrators@example.com"), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), "staff@example.com"), names.end());

    uint32_t gid = 0;
    ASSERT_EQ(ORVAGroupGetGID("staff@example.com", &gid), 0);
    EXPECT_EQ(gid, 1000002u);
    // A name the directory lacks gives 0x1800, the same code as an unknown local group.
    EXPECT_EQ(ORVAGroupGetGID("nobody@example.com", &gid), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x1800u);
}
