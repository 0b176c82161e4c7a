/*
 * Checks when a domain member's user database is rebuilt because of its domain list. SetUpMember()
 * makes a live set from a list with one name; each case may then change the list or force the
 * call. New inodes show that the files were replaced, and the records show which names were read.
 */
#include <unistd.h>

#include "account_test_util.h"

using namespace orvatest;
using namespace accounttest;

namespace {

const char kList[] = "/usr/orva/etc/private/domain_user";

void SetUpMember()
{
    SetUpAccounts();
    WriteDomainSettings(DomainSettings());
    WriteFile(kList, "EXAMPLE\\dom1:1\n", 0600);
    // The open below records this time as the list's sync time, which later calls compare with the
    // file.
    SetMTime(kList, time(nullptr) - 10);  // fresh
    ORVAUSERDB *pDb = ORVAUserDBOpen();
    ASSERT_NE(pDb, nullptr);
    ORVAUserDBClose(pDb);
}

}  // namespace

TEST(UserDBDomainRebuild, TheListFileDecides)
{
    struct Case {
        const char *szName;
        int fForce;
        bool fChangeList;
        int result;
    } const cases[] = {
        {"fresh list matching its sync time", 0, false, 0},
        {"list changed", 0, true, 1},
        {"forced", 1, false, 1},
    };
    for (const Case &c : cases) {
        SetUpMember();
        const std::vector<ino_t> before = LiveInodes();
        if (c.fChangeList) {
            WriteFile(kList, "EXAMPLE\\dom1:1\nEXAMPLE\\dom2:2\n", 0600);
            // Five seconds after the first time, so the change shows even if the whole test runs
            // within one second.
            SetMTime(kList, time(nullptr) - 5);
        }
        const size_t mark = SyslogMark();
        EXPECT_EQ(ORVAUserDBDomainRebuild(c.fForce), c.result) << c.szName;
        if (c.result == 1) {
            EXPECT_NE(LiveInodes(), before) << c.szName;
            EXPECT_TRUE(SyslogHas(mark, "user_db_domain_rebuild:<digits> domain user rebuild successful"));
        } else {
            EXPECT_EQ(LiveInodes(), before) << c.szName;
        }
        const auto records = ReadCacheRecords(UserDBPath(ORVA_USERDB_BASE, 0), false);
        // dom2 is only in the changed list, so finding it proves that the rebuild read the new
        // file.
        EXPECT_EQ(records.count(Z("EXAMPLE\\DOM2")), c.fChangeList ? 1u : 0u) << c.szName;
        EXPECT_EQ(records.count(Z("EXAMPLE\\DOM1")), 1u) << c.szName;
    }

    // No list yet: nothing to do, said at information priority.
    SetUpMember();
    ASSERT_EQ(unlink(kList), 0);
    const std::vector<ino_t> before = LiveInodes();
    const size_t mark = SyslogMark();
    // Even a forced call returns 0 without a list and leaves the live files alone.
    EXPECT_EQ(ORVAUserDBDomainRebuild(1), 0);
    EXPECT_TRUE(SyslogHas(mark, "user_db_domain_rebuild:<digits> /usr/orva/etc/private/domain_user not ready, "
                                "skip rebuilding domain user db."));
    EXPECT_EQ(LiveInodes(), before);
}
