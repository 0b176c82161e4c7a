// Lookups of users the system's name service knows beside the local files,
// through the test module "fixture".
#include <stdlib.h>

#include <string>
#include <vector>

#include "account_test_util.h"

using namespace orvatest;
using namespace accounttest;

namespace {

// 3145728 characters, so this one field makes the passwd record far larger than a small fixed
// lookup buffer could hold.
const std::string kBigGecos(3 * 1024 * 1024, 'g');

// Leaves one local user, alice with uid 1026, and puts all other users of these tests behind the
// module. Tests that need more module users or a failure change the files under /etc/nssfixture
// afterwards.
void Prepare()
{
    ASSERT_EQ(setenv("ICU_DATA", ORVA_TEST_ICU_DATA, 1), 0);
    AccountUser alice;
    alice.name = "alice";
    alice.uid = 1026;
    SetUpAccounts({alice});
    WriteFile("/etc/orvainfo.conf", ReadFile("/etc/orvainfo.conf") + "codepage=\"enu\"\n", 0644);
    // glibc forms the library name from the service word in nsswitch.conf: "fixture" loads
    // libnss_fixture.so.2. The two names must change together, or the module is not found.
    WriteFile("/lib/x86_64-linux-gnu/libnss_fixture.so.2", ReadFile(ORVA_TEST_NSS_FIXTURE), 0644);
    WriteFile("/etc/nsswitch.conf", "passwd: files fixture\ngroup: files fixture\nshadow: files fixture\n", 0644);
    WriteFile("/etc/nssfixture/passwd",
              "CORP\\bob:x:5001:5002:Bob B:/home/CORP/bob:/bin/sh\n"
              "zoe:x:5003:100:zoe:/home/zoe:/bin/sh\n"
              "CORP\\ghost:x:4294967295:100::/:/bin/sh\n"
              "CORP\\big:x:5004:100:" + kBigGecos + ":/home/big:/bin/sh\n"
              "carol@corp:x:5005:5006:Carol:/home/carol:/bin/bash\n",
              0644);
    // Only bob has a shadow entry. Its eighth field, 20400, is the expiry in days since 1970; the
    // 20000 before it is the day of the last password change.
    WriteFile("/etc/nssfixture/shadow", "CORP\\bob:$1$s$h:20000:0:99999:7::20400:\n", 0600);
    WriteFile("/etc/nssfixture/group", "CORP\\staff:x:5002:CORP\\bob\n", 0644);
}

// Joins the fields in passwd order but leaves out the password, so the result is a passwd line
// without its "x" field.
std::string Text(const ORVAUSER *p)
{
    return std::string(p->szName) + ":" + std::to_string(p->uid) + ":" + std::to_string(p->gid) + ":" +
           p->szDescription + ":" + p->szHome + ":" + p->szShell;
}

}  // namespace

TEST(UserNss, DomainAndLdapUsersThroughTheNameService)
{
    Prepare();
    struct Case {
        const char *szName;
        int ret;
        uint32_t err;
        const char *szText;
    };
    const Case cases[] = {
        {"CORP\\bob", 0, 0, "CORP\\bob:5001:5002:Bob B:/home/CORP/bob:/bin/sh"},
        {"carol@corp", 0, 0, "carol@corp:5005:5006:Carol:/home/carol:/bin/bash"},
        {"zoe", -1, 0x1D00, nullptr},  // written like a local name: the cache answers
        {"CORP\\nobody", -1, 0x1D00, nullptr},
    };
    for (const Case &c : cases) {
        // Starts at null in each round, so a record freed in the round before cannot pass for a
        // new one.
        ORVAUSER *pUser = nullptr;
        EXPECT_EQ(ORVAUserGet(c.szName, &pUser), c.ret) << c.szName;
        // A case that should succeed but yields no record also takes the else branch, where its
        // error is compared with 0 and so gets printed.
        if (c.ret == 0 && pUser != nullptr) {
            EXPECT_EQ(Text(pUser), c.szText);
        } else {
            EXPECT_EQ(OLIBCErrGet(), c.err) << c.szName;
        }
        ORVAUserFree(pUser);
    }
    // The shadow entry gives the hash and the expiry.
    ORVAUSER *pUser = nullptr;
    ASSERT_EQ(ORVAUserGet("CORP\\bob", &pUser), 0);
    EXPECT_STREQ(pUser->szPassword, "$1$s$h");
    EXPECT_EQ(pUser->expireDay, 20400);
    ORVAUserFree(pUser);

    // A record of several MiB passes through the growing buffer.
    pUser = nullptr;
    ASSERT_EQ(ORVAUserGet("CORP\\big", &pUser), 0);
    EXPECT_EQ(std::string(pUser->szDescription), kBigGecos);
    ORVAUserFree(pUser);

    // The service's own failure is not "no such user".
    WriteFile("/etc/nssfixture/unavail", "CORP\\bob\n", 0644);
    pUser = nullptr;
    // The same name was found above, so the failure also shows that the service is asked again.
    // 0x2A00 keeps it apart from 0x1D00, the error of an unknown user.
    EXPECT_EQ(ORVAUserGet("CORP\\bob", &pUser), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x2A00);
}

TEST(UserNss, IdsAndUidFallback)
{
    Prepare();
    uint32_t uid = 0;
    uint32_t gid = 0;
    ASSERT_EQ(ORVAUserGetUGID("CORP\\bob", &uid, &gid), 0);
    EXPECT_EQ(uid, 5001u);
    EXPECT_EQ(gid, 5002u);
    // The module does list this user, but with uid 4294967295, which is -1 as a uid_t and stands
    // for no real user.
    EXPECT_EQ(ORVAUserGetUGID("CORP\\ghost", &uid, nullptr), -1);

    // The cache first, then the name service.
    ORVAUSER *pUser = nullptr;
    ASSERT_EQ(ORVAUserGetByUid(1026, &pUser), 0);
    EXPECT_STREQ(pUser->szName, "alice");
    ORVAUserFree(pUser);
    pUser = nullptr;
    // A lookup by name does not find zoe, as the first test shows, but a uid says nothing of how
    // the name is written, so the service is asked.
    ASSERT_EQ(ORVAUserGetByUid(5003, &pUser), 0);
    EXPECT_STREQ(pUser->szName, "zoe");
    ORVAUserFree(pUser);

    // getent, through the same module, agrees.
    for (const char *szKey : {"CORP\\bob", "5001", "carol@corp", "5005"}) {
        std::string line;
        ASSERT_EQ(RunProgram({"/usr/bin/getent", "passwd", szKey}, &line), 0) << szKey;
        pUser = nullptr;
        const std::string key = szKey;
        const int ret = isdigit(static_cast<unsigned char>(key[0]))
                            ? ORVAUserGetByUid(static_cast<uint32_t>(std::stoul(key)), &pUser)
                            : ORVAUserGet(szKey, &pUser);
        ASSERT_EQ(ret, 0) << szKey;
        std::string want = line.substr(0, line.find('\n'));
        // Drops two characters, ":x", and keeps the second colon: "zoe:x:5003" would become
        // "zoe:5003", the form Text gives.
        want.erase(want.find(":x:"), 2);
        EXPECT_EQ(Text(pUser), want) << szKey;
        ORVAUserFree(pUser);
    }
    std::string all;
    ASSERT_EQ(RunProgram({"/usr/bin/getent", "passwd"}, &all), 0);
    EXPECT_NE(all.find("carol@corp:x:5005:5006:Carol:/home/carol:/bin/bash\n"), std::string::npos);
}

TEST(UserNss, SharedUidAndNullRecord)
{
    Prepare();
    // Two module users of one uid unknown to the cache: the service's first;
    // a module user sharing a cached uid: the cache's user.
    WriteFile("/etc/nssfixture/passwd",
              ReadFile("/etc/nssfixture/passwd") + "CORP\\first:x:5010:100::/:/bin/sh\n"
                                                   "CORP\\second:x:5010:100::/:/bin/sh\n"
                                                   "CORP\\twin:x:1026:100::/:/bin/sh\n",
              0644);
    ORVAUSER *pUser = nullptr;
    // Both records carry uid 5010, so the order of the lines in the module's file decides which
    // one is returned.
    ASSERT_EQ(ORVAUserGetByUid(5010, &pUser), 0);
    EXPECT_STREQ(pUser->szName, "CORP\\first");
    ORVAUserFree(pUser);
    pUser = nullptr;
    ASSERT_EQ(ORVAUserGetByUid(1026, &pUser), 0);
    EXPECT_STREQ(pUser->szName, "alice");
    ORVAUserFree(pUser);

    // No record to fill: refused before any lookup, for module names too.
    const size_t mark = SyslogMark();
    // bob and uid 5001 both exist in the module, so 0x0D00 here can only come from the null
    // pointer, not from a failed search.
    EXPECT_EQ(ORVAUserGet("CORP\\bob", nullptr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00);
    EXPECT_EQ(ORVAUserGetByUid(5001, nullptr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00);
    EXPECT_TRUE(SyslogHas(mark, "user_get:<digits> Invaild Argument (NULL != ppUser)=[0]"));
    EXPECT_TRUE(SyslogHas(mark, "user_get_by_uid:<digits> Invaild Argument (((void *)0) != ppUser)=[0]"));
}
