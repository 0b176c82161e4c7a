// The domain users in use: kind bit 4 of the user enumeration, read from the
// shares' write lists (this program links the share library).
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "orva/user.h"
#include "orva/user_domain_used.h"
#include "share_test_util.h"

using namespace sharetest;

namespace {

using V = std::vector<std::string>;

std::string Section(const std::string &name, const std::string &writeList)
{
    return "[" + name + "]\n\tpath=/volume1/" + name + "\n\tguest ok=no\n\twriteable=yes\n\twrite list=" + writeList +
           "\n";
}

// Users alice and bob, three domain users and an LDAP user; "sales" holds a
// domain user and a local one.
void Prepare(const std::string &shares)
{
    grouptest::SetUpGroups(std::string(grouptest::kStdGroup) + "sales:x:65538:EXAMPLE\\Amy,alice\n", "");
    WriteDefaults();
    orvatest::DomainSettings s;
    s.ldapbinded = "yes";
    orvatest::WriteDomainSettings(s);
    orvatest::WriteFile("/usr/orva/etc/private/domain_user", "EXAMPLE\\zed:1\nEXAMPLE\\Amy:1\nEXAMPLE\\bob:1\n", 0600);
    orvatest::WriteFile("/usr/orva/etc/private/ldap_user", "carol@example.test:1\n", 0600);
    orvatest::WriteFile("/etc/orvainfo.conf", orvatest::ReadFile("/etc/orvainfo.conf") + "codepage=\"enu\"\n", 0644);
    orvatest::WriteFile("/etc/nsswitch.conf", "passwd: files\ngroup: files\nshadow: files\n", 0644);
    WriteSmbConf("[global]\n\tworkgroup=WORK\n" + shares);
    unlink(ORVA_SHAREDB_PATH);
}

struct Result {
    int ret;
    V names;
};

Result Enum(uint32_t mask, const char *szFirst = nullptr)
{
    OLIBSZLIST *pList = OLIBCSzListAlloc(512);
    if (szFirst != nullptr) {
        OLIBCSzListPush(&pList, szFirst);
    }
    Result r{ORVAUserEnum(&pList, mask), {}};
    for (int i = 0; i < pList->nItem; i++) {
        r.names.push_back(OLIBCSzListGet(pList, i));
    }
    OLIBCSzListFree(pList);
    return r;
}

// Share "a" names a domain user, a local user, "@users", an LDAP user and a
// domain user again; "b" a group with a domain member and one not in the
// database.
const std::string kShares = Section("a", "EXAMPLE\\zed,alice,@users,carol@example.test,EXAMPLE\\zed") +
                            Section("b", "@sales,EXAMPLE\\nobody");

}  // namespace

TEST(UserDomainUsed, WriteListsDirectlyAndThroughGroupsOnce)
{
    Prepare(kShares);
    const Result r = Enum(ORVA_USER_ENUM_DOMAIN_USED);
    EXPECT_EQ(r.ret, 3);
    EXPECT_EQ(r.names, (V{"EXAMPLE\\zed", "EXAMPLE\\Amy", "EXAMPLE\\nobody"}));
}

TEST(UserDomainUsed, DomainUsersGroupListsAllAndEndsTheScan)
{
    Prepare(Section("a", "@EXAMPLE\\domain users,EXAMPLE\\late") + Section("b", "EXAMPLE\\other"));
    const Result r = Enum(ORVA_USER_ENUM_DOMAIN_USED);
    EXPECT_EQ(r.ret, 3);
    EXPECT_EQ(r.names, (V{"EXAMPLE\\Amy", "EXAMPLE\\bob", "EXAMPLE\\zed"}));
}

TEST(UserDomainUsed, WithDomainMaskListedTwice)
{
    Prepare(kShares);
    const Result r = Enum(ORVA_USER_ENUM_DOMAIN_USED | ORVA_ACCOUNT_KIND_DOMAIN);
    EXPECT_EQ(r.ret, 6);
    EXPECT_EQ(r.names, (V{"EXAMPLE\\zed", "EXAMPLE\\Amy", "EXAMPLE\\nobody", "EXAMPLE\\Amy", "EXAMPLE\\bob",
                          "EXAMPLE\\zed"}));
}

TEST(UserDomainUsed, NoSharesNoneAndTheListKept)
{
    Prepare("");
    const Result r = Enum(ORVA_USER_ENUM_DOMAIN_USED, "given");
    EXPECT_EQ(r.ret, 0);
    EXPECT_EQ(r.names, (V{"given"}));
}

TEST(UserDomainUsed, ShareDatabaseNotOpenedFailsWithTheListKept)
{
    Prepare(kShares);
    // A folder where the database goes: it neither opens nor is rebuilt.
    ASSERT_EQ(mkdir(ORVA_SHAREDB_PATH, 0755), 0);
    OLIBCErrSet(0);
    const Result r = Enum(ORVA_USER_ENUM_DOMAIN_USED, "given");
    EXPECT_EQ(r.ret, -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0900u);
    EXPECT_EQ(r.names, (V{"given"}));
}

// Every allocation of the walk failing in turn: each failure answers -1 with
// the caller's list as given, and the split and the name hash log their
// lines.
TEST(UserDomainUsed, FailedSplitOrPushLeavesTheListAsGiven)
{
    Prepare(kShares);
    ASSERT_EQ(Enum(ORVA_USER_ENUM_DOMAIN_USED).ret, 3);  // the database built
    const size_t mark = orvatest::SyslogMark();
    int failures = 0;
    for (unsigned nth = 1; nth <= 400; nth++) {
        OLIBSZLIST *pList = OLIBCSzListAlloc(512);
        ASSERT_GE(OLIBCSzListPush(&pList, "given"), 0);
        orvatest::FaultAdd(FK_OP_MALLOC, "", nth, ENOMEM);
        const int ret = ORVAUserPushDomainUserUsed(&pList);
        orvatest::FaultClearAll();
        const int n = pList->nItem;
        const std::string first = n > 0 ? OLIBCSzListGet(pList, 0) : "";
        OLIBCSzListFree(pList);
        if (ret >= 0) {
            EXPECT_EQ(ret, 3);
            break;
        }
        failures++;
        EXPECT_EQ(n, 1) << nth;
        EXPECT_EQ(first, "given") << nth;
    }
    EXPECT_GT(failures, 0);
    EXPECT_TRUE(orvatest::SyslogHas(mark, "user_push_domain_user_used:<digits> OLIBCStrSep failed"));
    EXPECT_TRUE(orvatest::SyslogHas(mark, "user_push_domain_user_used:<digits> HashSetValue EXAMPLE\\zed fail"));
}

TEST(UserDomainUsed, BadArguments)
{
    OLIBSZLIST *pNull = nullptr;
    OLIBCErrSet(0);
    EXPECT_EQ(ORVAUserPushDomainUserUsed(&pNull), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_EQ(ORVAUserPushDomainUserUsed(nullptr), -1);
}
