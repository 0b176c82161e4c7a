// The domain users in use: kind bit 4 of the user enumeration, read from the
// shares' write lists (this program links the share library).
#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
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
    return "[" + name + "]\n\tpath=/volume1/" + name + "\n\tguest ok=no\n\twriteable=no\n\twrite list=" + writeList +
           "\n";
}

// Users alice and bob, three domain users and an LDAP user; "sales" holds a
// domain user and a local one.
void Prepare(const std::string &shares)
{
    grouptest::SetUpGroups(std::string(grouptest::kStdGroup) + "sales:x:65538:EXAMPLE\\Amy,alice\n", "");
    orvatest::DomainSettings s;
    s.ldapbinded = "yes";
    orvatest::WriteDomainSettings(s);
    WriteDefaults();
    orvatest::WriteFile("/usr/orva/etc/private/domain_user", "EXAMPLE\\zed:1\nEXAMPLE\\Amy:1\nEXAMPLE\\bob:1\n", 0600);
    orvatest::WriteFile("/usr/orva/etc/private/ldap_user", "carol@example.test:1\n", 0600);
    orvatest::WriteFile("/etc/orvainfo.conf", orvatest::ReadFile("/etc/orvainfo.conf") + "codepage=\"enu\"\n", 0644);
    orvatest::WriteFile("/etc/nsswitch.conf", "passwd: files\ngroup: files\nshadow: files\n", 0644);
    // Joined to the domain: the user database lists the domain users then.
    WriteSmbConf("[global]\n\tsecurity=ads\n\trealm=EXAMPLE.TEST\n\tworkgroup=EXAMPLE\n" + shares);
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

// Every allocation of the walk failing in turn, each in a child of its own
// (the database library crashes on some of its own failed allocations):
// each failure answers -1 with the caller's list as given. Forty domain
// names outgrow the first sizes of the split's list, the name hash and the
// caller's list, so the split, the hash and the push each fail somewhere.
TEST(UserDomainUsed, FailedSplitOrPushLeavesTheListAsGiven)
{
    std::string names;
    for (int i = 0; i < 40; i++) {
        names += (i == 0 ? "" : ",") + std::string("EXAMPLE\\u") + std::to_string(100 + i);
    }
    Prepare(Section("a", names));
    ASSERT_EQ(Enum(ORVA_USER_ENUM_DOMAIN_USED).ret, 40);  // the database built
    // Rules that never fire count the allocations of the database's open
    // and of a whole walk: only the walk's own ones after the open are
    // failed, the database library's open being its own affair.
    const auto count = [](const std::function<void()> &run) {
        const int id = orvatest::FaultAdd(FK_OP_MALLOC, "", UINT32_MAX, ENOMEM);
        run();
        const unsigned c = __atomic_load_n(&orvatest::FakeKernel()->faults[id].calls, __ATOMIC_ACQUIRE);
        orvatest::FaultClearAll();
        return c;
    };
    const unsigned cOpen = count([] { ORVAShareDBClose(ORVAShareDBOpen()); });
    OLIBSZLIST *pWarm = OLIBCSzListAlloc(512);
    const unsigned cTotal = count([&] { EXPECT_EQ(ORVAUserPushDomainUserUsed(&pWarm), 40); });
    OLIBCSzListFree(pWarm);
    enum { kFailedClean = 10, kSucceeded, kListChanged, kWrongCount, kSkipped };
    const size_t mark = orvatest::SyslogMark();
    int cFailedClean = 0;
    for (unsigned n = cOpen + 1; n <= cTotal; n++) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            char szErr[] = "/tmp/walk-err.XXXXXX";
            const int fdErr = mkstemp(szErr);
            if (fdErr < 0 || dup2(fdErr, 2) < 0) {
                _exit(1);
            }
            OLIBSZLIST *pList = OLIBCSzListAlloc(512);
            if (pList == nullptr || OLIBCSzListPush(&pList, "given") < 0) {
                _exit(1);
            }
            orvatest::FaultAdd(FK_OP_MALLOC, "", n, ENOMEM);
            const int ret = ORVAUserPushDomainUserUsed(&pList);
            orvatest::FaultClearAll();
            int code = kSucceeded;
            if (ret < 0) {
                const bool fGiven = pList->nItem == 1 && strcmp(OLIBCSzListGet(pList, 0), "given") == 0;
                code = fGiven ? kFailedClean : kListChanged;
            } else if (ret != 40 || pList->nItem != 41) {
                code = kWrongCount;
            }
            // The database library reports its own failed allocations on
            // standard error: those runs are not this code's.
            if (orvatest::ReadFile(szErr).find("BDB") != std::string::npos) {
                code = kSkipped;
            }
            _exit(code);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status)) << n;
        const int code = WEXITSTATUS(status);
        EXPECT_TRUE(code == kFailedClean || code == kSucceeded || code == kSkipped) << n << ": " << code;
        cFailedClean += code == kFailedClean ? 1 : 0;
    }
    EXPECT_GT(cFailedClean, 5);
    EXPECT_TRUE(orvatest::SyslogHas(mark, "user_push_domain_user_used:<digits> OLIBCStrSep failed"));
    EXPECT_TRUE(orvatest::SyslogHas(mark, "user_push_domain_user_used:<digits> HashSetValue EXAMPLE\\u<digits> fail"));
    EXPECT_TRUE(orvatest::SyslogHas(mark, "user_push_domain_user_used:<digits> ListPush EXAMPLE\\u<digits> fail"));
}

TEST(UserDomainUsed, BadArguments)
{
    OLIBSZLIST *pNull = nullptr;
    OLIBCErrSet(0);
    EXPECT_EQ(ORVAUserPushDomainUserUsed(&pNull), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_EQ(ORVAUserPushDomainUserUsed(nullptr), -1);
}
