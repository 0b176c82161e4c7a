/*
 * Pins down how a user record and its strings are packed into one block of memory. A record is
 * made by ORVAUserAlloc, read back through its fields and released by ORVAUserFree. Passing the
 * same pointer variable again rebuilds the record in its block, so a string that points into that
 * block is refused as an argument.
 */
#include <string.h>

#include <string>

#include "orva/account.h"
#include "sandbox/harness.h"

using namespace orvatest;

TEST(UserAlloc, FieldsKindsAndNullStrings)
{
    struct Case {
        const char *szName;
        uint32_t kind;
    } const cases[] = {
        {"alice", 1},
        {"EXAMPLE\\bob", 2},
        {"EXAMPLE\\bob@example.test", 2},  // the backslash wins
        {"carol@example.test", 8},
    };
    for (const Case &c : cases) {
        ORVAUSER *pUser = nullptr;
        // For alice the strings take 6 + 13 + 13 + 8 + 8 = 48 bytes after the header; the null
        // mail adds nothing to cbCapacity.
        ASSERT_EQ(ORVAUserAlloc(&pUser, c.szName, "$1$salt$hash", 1026, 100, "Alice: admin", "/home/a", "/bin/sh",
                                -1, 1, nullptr),
                  0);
        EXPECT_STREQ(pUser->szName, c.szName);
        EXPECT_EQ(pUser->kind, c.kind) << c.szName;
        EXPECT_STREQ(pUser->szPassword, "$1$salt$hash");
        EXPECT_STREQ(pUser->szDescription, "Alice: admin");
        EXPECT_STREQ(pUser->szHome, "/home/a");
        EXPECT_STREQ(pUser->szShell, "/bin/sh");
        EXPECT_STREQ(pUser->szMail, "");  // null mail reads ""
        EXPECT_EQ(pUser->uid, 1026u);
        EXPECT_EQ(pUser->gid, 100u);
        EXPECT_EQ(pUser->expireDay, -1);
        EXPECT_EQ(pUser->fCannotChangePassword, 1u);
        EXPECT_EQ(pUser->privilege, 0u);
        // Header plus each given string with its NUL.
        EXPECT_EQ(pUser->cbCapacity, sizeof(ORVAUSER) + strlen(c.szName) + 1 + 13 + 13 + 8 + 8);
        ORVAUserFree(pUser);
    }
    ORVAUSER *pUser = nullptr;
    ASSERT_EQ(ORVAUserAlloc(&pUser, "dave", nullptr, 0xFFFFFFFF, 0xFFFFFFFF, nullptr, nullptr, nullptr, 0, 0,
                            nullptr),
              0);
    // Null strings take no byte of their own: they all point at the block's last byte, the NUL of
    // the last stored string. The second check compares addresses, not text.
    for (const char *sz : {pUser->szPassword, pUser->szDescription, pUser->szHome, pUser->szShell, pUser->szMail}) {
        EXPECT_STREQ(sz, "");
        EXPECT_EQ(sz, reinterpret_cast<char *>(pUser) + pUser->cbCapacity - 1);
    }
    ORVAUserFree(pUser);
    ORVAUserFree(nullptr);
}

TEST(UserAlloc, RebuildInPlaceAndStringsOfTheBlockRefused)
{
    ORVAUSER *pUser = nullptr;
    ASSERT_EQ(ORVAUserAlloc(&pUser, "alice", "hash", 1026, 100, "desc", "/home", "/bin/sh", -1, 0, "a@b.test"), 0);
    const uint32_t cbFirst = pUser->cbCapacity;

    // Any byte of the block, its last included, is the record's own.
    char *pBlock = reinterpret_cast<char *>(pUser);
    // The last pointer lies one past the end of the block and must be refused like those inside
    // it.
    const char *rgInside[] = {pUser->szName, pUser->szDescription, pUser->szMail, pBlock + cbFirst - 1,
                              pBlock + cbFirst};
    for (const char *sz : rgInside) {
        for (int field = 0; field < 6; field++) {
            // The name defaults to a valid one, so for fields 1 to 5 the borrowed pointer is the
            // only reason to refuse.
            const char *rg[6] = {"bob", nullptr, nullptr, nullptr, nullptr, nullptr};
            rg[field] = sz;
            // Cleared on each pass, or the code left by the pass before would satisfy the check.
            OLIBCErrSet(0);
            EXPECT_EQ(ORVAUserAlloc(&pUser, rg[0], rg[1], 1, 1, rg[2], rg[3], rg[4], -1, 0, rg[5]), -1)
                << "field " << field << " offset " << (sz - pBlock);
            EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
        }
    }
    // After thirty refused calls the old record must still be readable, so a refusal has to come
    // before the block is overwritten.
    EXPECT_STREQ(pUser->szName, "alice");

    // Smaller record: the block is reused; a larger one grows it.
    ASSERT_EQ(ORVAUserAlloc(&pUser, "bo", nullptr, 7, 8, nullptr, nullptr, nullptr, 3, 0, nullptr), 0);
    // cbCapacity is the size of the block, not what the present record needs, so it does not
    // shrink with the strings.
    EXPECT_EQ(pUser->cbCapacity, cbFirst);
    EXPECT_STREQ(pUser->szName, "bo");
    EXPECT_STREQ(pUser->szMail, "");
    EXPECT_EQ(pUser->uid, 7u);
    // The first record's strings took 39 bytes, so this one cannot fit and the block may move;
    // pointers into the old block must not be used afterwards.
    const std::string longDesc(3000, 'd');
    ASSERT_EQ(ORVAUserAlloc(&pUser, "carol", "h", 9, 9, longDesc.c_str(), "/h", "/s", 3, 0, "m"), 0);
    EXPECT_EQ(pUser->szDescription, longDesc);
    EXPECT_STREQ(pUser->szMail, "m");
    EXPECT_GT(pUser->cbCapacity, 3000u);
    ORVAUserFree(pUser);

    OLIBCErrSet(0);
    // Null asks for a new block; the address just freed would be taken for a block to rebuild.
    pUser = nullptr;
    EXPECT_EQ(ORVAUserAlloc(nullptr, "x", nullptr, 0, 0, nullptr, nullptr, nullptr, 0, 0, nullptr), -1);
    EXPECT_EQ(ORVAUserAlloc(&pUser, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, 0, 0, nullptr), -1);
    EXPECT_EQ(ORVAUserAlloc(&pUser, "", nullptr, 0, 0, nullptr, nullptr, nullptr, 0, 0, nullptr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_EQ(pUser, nullptr);
}
