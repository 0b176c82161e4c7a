/*
 * Checks how a group record is built, from separate fields or from a packed line of the form
 * name:password:gid:members. Both ways fill an ORVAGROUP whose member array ends with a null
 * pointer, drop empty names and nobody, and derive the kind from the form of the name. A block can
 * be handed back to be rebuilt, and cbCapacity tells how much it can hold. The tests need no
 * account files or database.
 */
#include <string.h>

#include <string>
#include <vector>

#include "group_test_util.h"

namespace {

std::vector<std::string> MembersOf(const ORVAGROUP *pGroup)
{
    std::vector<std::string> members;
    for (char **pp = pGroup->rgszMembers; *pp != nullptr; pp++) {
        members.emplace_back(*pp);
    }
    return members;
}

}  // namespace

TEST(GroupRecord, Alloc2DropsNobodyAndEmptyKeepsDuplicates)
{
    ORVAGROUP *pGroup = nullptr;
    char szAlice[] = "alice";
    char szNobody[] = "nobody";
    char szEmpty[] = "";
    char *rgMembers[] = {szAlice, szNobody, szEmpty, szAlice, nullptr};
    ASSERT_EQ(ORVAGroupAlloc2(&pGroup, "staff", 65537, rgMembers), 0);
    EXPECT_STREQ(pGroup->szName, "staff");
    EXPECT_EQ(pGroup->gid, 65537u);
    EXPECT_EQ(pGroup->kind, 1u);
    EXPECT_EQ(MembersOf(pGroup), (std::vector<std::string>{"alice", "alice"}));
    // The least the block must hold: the struct, three pointers (two members and the closing
    // null), 6 bytes for "staff" and 12 for "alice" twice, each with its NUL.
    EXPECT_GE(pGroup->cbCapacity, sizeof(ORVAGROUP) + 3 * sizeof(char *) + 6 + 12);

    // Strings of the block being rebuilt are refused, its own name first.
    OLIBCErrSet(0);
    // Rebuilding writes over the block, so a name or member that lies inside it would be destroyed
    // while being read. The call is refused before anything changes, and the name is still "staff"
    // afterwards.
    EXPECT_EQ(ORVAGroupAlloc2(&pGroup, pGroup->szName, 1, rgMembers), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    char *rgOwn[] = {pGroup->rgszMembers[0], nullptr};
    EXPECT_EQ(ORVAGroupAlloc2(&pGroup, "x", 1, rgOwn), -1);
    EXPECT_STREQ(pGroup->szName, "staff");

    // Rebuilt in place into a smaller record: the capacity stays the block's.
    const uint32_t cbOld = pGroup->cbCapacity;
    char *rgNone[] = {nullptr};
    ASSERT_EQ(ORVAGroupAlloc2(&pGroup, "g", 7, rgNone), 0);
    EXPECT_EQ(pGroup->cbCapacity, cbOld);
    EXPECT_TRUE(MembersOf(pGroup).empty());
    ORVAGroupFree(pGroup);
}

TEST(GroupRecord, UnpackTable)
{
    struct Case {
        const char *szPacked;
        uint32_t err;  // 0: unpacked
        uint32_t gid;
        uint32_t kind;
        std::vector<std::string> members;
    } const cases[] = {
        {"staff:x:65537:", 0, 65537, 1, {}},
        {"staff:*:65537:alice,,nobody,bob", 0, 65537, 1, {"alice", "bob"}},
        {"DOM\\g:x:-1:", 0, 0xFFFFFFFF, 2, {}},
        {"g@ldap.test:x:-1:", 0, 0xFFFFFFFF, 8, {}},
        {"staff:x:abc:", 0, 0, 1, {}},
        {"staff:x:4294967295:", 0, 0xFFFFFFFF, 1, {}},
        {"staff:x:4294967296:", 0x4000, 0, 0, {}},
        {"staff:x:99999999999999999999:", 0x4000, 0, 0, {}},
        {"staff:x:65537", 0x4000, 0, 0, {}},
        {"staff:x:65537:a:b", 0x4000, 0, 0, {}},
        {":x:65537:", 0x1600, 0, 0, {}},
    };
    // The gid may go up to 4294967295, and one more is refused instead of wrapping to 0. "-1"
    // gives the same 0xFFFFFFFF, and "abc" is read as 0. A line needs exactly four fields, and an
    // empty name has its own error, 0x1600.
    for (const Case &c : cases) {
        OLIBCErrSet(0);
        ORVAGROUP *pGroup = nullptr;
        const int ret = ORVAGroupDBUnpack(c.szPacked, &pGroup);
        if (c.err != 0) {
            EXPECT_EQ(ret, -1) << c.szPacked;
            EXPECT_EQ(OLIBCErrGet(), c.err) << c.szPacked;
            // The short form reports the same refusals by returning null.
            EXPECT_EQ(ORVAGroupAlloc(c.szPacked), nullptr) << c.szPacked;
        } else {
            ASSERT_EQ(ret, 0) << c.szPacked;
            EXPECT_EQ(pGroup->gid, c.gid) << c.szPacked;
            EXPECT_EQ(pGroup->kind, c.kind) << c.szPacked;
            EXPECT_EQ(MembersOf(pGroup), c.members) << c.szPacked;
        }
        ORVAGroupFree(pGroup);
    }
    OLIBCErrSet(0);
    EXPECT_EQ(ORVAGroupAlloc(nullptr), nullptr);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
}
