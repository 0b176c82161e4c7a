/*
 * Checks how a comma-separated list of user and group names is cut down to the names the stores
 * know, spelled as they are stored. The stores are written first and the databases opened after
 * that, because the call under test takes open handles. The result comes back in a heap buffer,
 * passed by address together with its size, which the caller frees. The array form at the end
 * needs no handles.
 */
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "group_test_util.h"

using namespace orvatest;
using namespace accounttest;
using namespace grouptest;

TEST(ValidUserList, Cases)
{
    struct Case {
        const char *szName;
        const char *szList;
        bool fMember;      // ads with SMB on
        bool fGroupDb;
        const char *szOut;  // nullptr: fails with 0x4000
    } const cases[] = {
        {"case, nobody, unknown", "ALICE,nobody,ghost,alice,NoBody", false, false, "alice"},
        {"order kept", "bob,alice", false, false, "bob,alice"},
        {"empty list", "", false, false, ""},
        {"empty tokens", ",,bob,", false, false, "bob"},
        {"blanks around names", " alice , bob\t,\tnobody ", false, false, "alice,bob"},
        {"names in quotes", "\"bob\", \"@STAFF\" ,\" \",\"\"", false, true, "bob,@staff"},
        {"group in stored case", "@STAFF,@ghosts,bob", false, true, "@staff,bob"},
        {"group without a database", "bob,@staff", false, false, nullptr},
        {"domain user, no member", "EXAMPLE\\joe,bob", false, false, "bob"},
        {"domain user, member, no fresh mark", "EXAMPLE\\joe,bob", true, false, "EXAMPLE\\joe,bob"},
        {"domain group, member, no fresh mark", "@EXAMPLE\\g", true, true, "@EXAMPLE\\g"},
    };
    for (const Case &c : cases) {
        SetUpGroups();
        DomainSettings settings;
        if (!c.fMember) {
            settings.security = "user";
        }
        WriteDomainSettings(settings);
        ORVAUSERDB *pUserDb = ORVAUserDBOpen();
        ASSERT_NE(pUserDb, nullptr);
        ORVAGROUPDB *pGroupDb = ORVAGroupDBOpen();
        ASSERT_NE(pGroupDb, nullptr);
        char *szOut = nullptr;
        size_t cbOut = 0;
        OLIBCErrSet(0);
        // The group database is opened for every case but passed only when fGroupDb is set. With a
        // null handle, "bob,@staff" fails as a whole with 0x4000; the group is not just dropped.
        const int ret = ORVAUserGetValidUserList2(c.szList, &szOut, &cbOut, c.fGroupDb ? pGroupDb : nullptr, pUserDb);
        if (c.szOut == nullptr) {
            EXPECT_EQ(ret, -1) << c.szName;
            EXPECT_EQ(OLIBCErrGet(), 0x4000u) << c.szName;
            EXPECT_EQ(szOut, nullptr) << c.szName;
        } else {
            ASSERT_EQ(ret, 0) << c.szName;
            EXPECT_STREQ(szOut, c.szOut) << c.szName;
            // cbOut is the size of the buffer, not the length of the text, so it may be larger:
            // "alice" needs at least 6.
            EXPECT_GE(cbOut, strlen(c.szOut) + 1) << c.szName;
        }
        free(szOut);
        ORVAGroupDBClose(pGroupDb);
        ORVAUserDBClose(pUserDb);
    }
}

TEST(ValidUserList, FreshDomainMarkMeansLookUp)
{
    SetUpGroups();
    WriteDomainSettings(DomainSettings());
    ORVAUSERDB *pUserDb = ORVAUserDBOpen();
    ASSERT_NE(pUserDb, nullptr);
    // 17 is the key length without the terminator. With the same settings but no mark, the table
    // above keeps joe in this list; a mark of the current time makes the stored names decide.
    ASSERT_EQ(OLIBCBdbNumberSet(pUserDb->pPWDName, "#ORVA@EXPIRE@TIME", 17, static_cast<int32_t>(time(nullptr))), 0);
    char *szOut = nullptr;
    size_t cbOut = 0;
    ASSERT_EQ(ORVAUserGetValidUserList2("EXAMPLE\\joe,bob", &szOut, &cbOut, nullptr, pUserDb), 0);
    EXPECT_STREQ(szOut, "bob");  // joe is not stored
    free(szOut);
    ORVAUserDBClose(pUserDb);
}

TEST(ValidUserList, FailureLeavesTheOutputAndArrayForm)
{
    SetUpGroups();
    ORVAUSERDB *pUserDb = ORVAUserDBOpen();
    ASSERT_NE(pUserDb, nullptr);
    char *szOut = strdup("old");
    size_t cbOut = 4;
    char *szKept = szOut;
    const int fault = FaultAdd(FK_OP_MALLOC, "", 1, ENOMEM, 1);
    EXPECT_EQ(ORVAUserGetValidUserList2("alice,bob", &szOut, &cbOut, nullptr, pUserDb), -1);
    // One hit shows that the -1 comes from the failed allocation and not from the names.
    EXPECT_EQ(FaultHits(fault), 1u);
    FaultClearAll();
    EXPECT_EQ(szOut, szKept);
    EXPECT_STREQ(szOut, "old");
    EXPECT_EQ(cbOut, 4u);
    ORVAUserDBClose(pUserDb);

    // The array form opens the user database itself.
    const char *rgNames[] = {"BOB", "ghost", "alice", nullptr};
    // szOut still owns the 4-byte "old" buffer. "bob,alice" needs 10 bytes, so the call may
    // replace it, and szKept must not be used from here on.
    ASSERT_EQ(ORVAUserGetValidUserList(rgNames, &szOut, &cbOut), 0);
    EXPECT_STREQ(szOut, "bob,alice");
    free(szOut);
    OLIBCErrSet(0);
    EXPECT_EQ(ORVAUserGetValidUserList(nullptr, &szOut, &cbOut), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
}
