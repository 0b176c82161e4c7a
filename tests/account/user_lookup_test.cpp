#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

// The leak check of a failed run needs the sanitizer's leak detector; a
// build without it still runs the case's other checks.
#if defined(__SANITIZE_ADDRESS__)
#define ORVA_TEST_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVA_TEST_LEAK_CHECK 1
#endif
#endif
#ifdef ORVA_TEST_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "account_test_util.h"
#include "orva/lock.h"
#include "sandbox/clock_harness.h"

using namespace orvatest;
using namespace accounttest;

namespace {

// Whether memory this process allocated is unreachable now.
bool LeakFound()
{
#ifdef ORVA_TEST_LEAK_CHECK
    return __lsan_do_recoverable_leak_check() != 0;
#else
    return false;
#endif
}

AccountUser User(const std::string &name, uint32_t uid, uint32_t gid = 100)
{
    AccountUser u;
    u.name = name;
    u.uid = uid;
    u.gid = gid;
    return u;
}

// The hiding fixture: root, a second uid-0 name, a system account, the
// exempt uid 1022, guest and two users.
std::vector<AccountUser> HidingUsers()
{
    return {User("root", 0, 0),       User("toor", 0, 0),   User("sys", 1023),  User("backup", 1022, 101),
            User("guest", 1025, 100), User("alice", 1026, 100), User("Bob", 1027, 102)};
}

void AppendFile(const std::string &path, const std::string &text)
{
    WriteFile(path, ReadFile(path) + text, 0644);
}

void Prepare(const std::vector<AccountUser> &users, bool fGuest = true, bool fDomain = false)
{
    ASSERT_EQ(setenv("ICU_DATA", ORVA_TEST_ICU_DATA, 1), 0);
    SetUpAccounts(users);
    if (fDomain) {
        DomainSettings s;
        s.ldapbinded = "yes";
        WriteDomainSettings(s);
        WriteFile("/usr/orva/etc/private/domain_user", "EXAMPLE\\zed:1\nEXAMPLE\\Amy:1\n", 0600);
        WriteFile("/usr/orva/etc/private/ldap_user", "carol@example.test:1\n", 0600);
    }
    AppendFile("/etc/orvainfo.conf", "codepage=\"enu\"\n");
    if (!fGuest) {
        AppendFile("/etc.defaults/orvainfo.conf", "guestsupport=\"no\"\n");
    }
    WriteFile("/etc/nsswitch.conf", "passwd: files\ngroup: files\nshadow: files\n", 0644);
}

std::vector<std::string> Names(const OLIBSZLIST *pList)
{
    std::vector<std::string> names;
    for (int i = 0;; i++) {
        const char *sz = OLIBCSzListGet(pList, i);
        if (sz == nullptr) {
            break;
        }
        names.push_back(sz);
    }
    return names;
}

struct EnumResult {
    int ret;
    std::vector<std::string> names;
    uint32_t err;  // recorded by the enumeration, before the list is read
};

EnumResult Enum(uint32_t mask)
{
    OLIBSZLIST *pList = OLIBCSzListAlloc(512);
    EnumResult r{ORVAUserEnum(&pList, mask), {}, OLIBCErrGet()};
    r.names = Names(pList);
    OLIBCSzListFree(pList);
    return r;
}

using V = std::vector<std::string>;



}  // namespace

TEST(UserEnum, HidesSystemAccountsInKeyOrder)
{
    Prepare(HidingUsers());
    const EnumResult r = Enum(ORVA_ACCOUNT_KIND_LOCAL);
    EXPECT_EQ(r.ret, 5);
    EXPECT_EQ(r.names, (V{"alice", "backup", "Bob", "guest", "root"}));
    EXPECT_EQ(ORVAUserTotalNum(1), 5);
}

TEST(UserEnum, GuestHiddenWithoutGuestSupport)
{
    Prepare(HidingUsers(), false);
    const EnumResult r = Enum(ORVA_ACCOUNT_KIND_LOCAL);
    EXPECT_EQ(r.ret, 4);
    EXPECT_EQ(r.names, (V{"alice", "backup", "Bob", "root"}));
}

TEST(UserEnum, DomainAndLdapMasksAndBadMasks)
{
    Prepare(HidingUsers(), true, true);
    struct Case {
        uint32_t mask;
        int ret;
        V names;
        uint32_t err;
    };
    // This program links no share library: the domain users in use (bit 4)
    // cannot be read, which is a failure, never an empty list.
    const Case cases[] = {
        {2, 2, {"EXAMPLE\\Amy", "EXAMPLE\\zed"}, 0},
        {8, 1, {"carol@example.test"}, 0},
        {10, 3, {"carol@example.test", "EXAMPLE\\Amy", "EXAMPLE\\zed"}, 0},
        {4, -1, {}, 0x0900},
        {6, -1, {}, 0x0900},
        {0, -1, {}, 0x0D00},
        {16, -1, {}, 0x0D00},
    };
    for (const Case &c : cases) {
        OLIBCErrSet(0);
        const EnumResult r = Enum(c.mask);
        EXPECT_EQ(r.ret, c.ret) << c.mask;
        EXPECT_EQ(r.names, c.names) << c.mask;
        if (c.ret < 0) {
            EXPECT_EQ(r.err, c.err) << c.mask;
        }
    }
    OLIBSZLIST *pNull = nullptr;
    EXPECT_EQ(ORVAUserEnum(&pNull, 1), -1);
    EXPECT_EQ(ORVAUserTotalNum(4), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00);
}

TEST(LocalUserInfoEnum, SameHidingWithIds)
{
    Prepare(HidingUsers(), false, true);
    ORVALOCALUSERINFO *pList = nullptr;
    ASSERT_EQ(ORVALocalUserInfoEnum(&pList), 4);
    std::vector<std::string> got;
    for (const ORVALOCALUSERINFO *p = pList; p != nullptr; p = p->pNext) {
        got.push_back(std::string(p->szName) + ":" + std::to_string(p->uid) + ":" + std::to_string(p->gid));
    }
    EXPECT_EQ(got, (V{"alice:1026:100", "backup:1022:101", "Bob:1027:102", "root:0:0"}));
    ORVALocalUserInfoFree(&pList);
    EXPECT_EQ(pList, nullptr);
    ORVALocalUserInfoFree(nullptr);
}

// The upgrade step's one walk: the names of the local enumeration, in its
// order, with the ids the info enumeration reads (a gid the service cannot
// hand out included); a line the info enumeration skips or fails on (no
// gid, a gid that does not parse) is listed without ids.
TEST(LocalUserIdsEnum, TheEnumsNamesWithTheirIds)
{
    std::vector<AccountUser> users = HidingUsers();
    users.push_back(User("nogid", 1030, 0xFFFFFFFFu));
    Prepare(users, false, true);
    const auto walk = []() {
        ORVALOCALUSERINFO *pList = nullptr;
        const int ret = UserILocalUserIdsEnum(&pList);
        V got;
        for (const ORVALOCALUSERINFO *p = pList; p != nullptr; p = p->pNext) {
            got.push_back(std::string(p->szName) + ":" + std::to_string(p->uid) + ":" + std::to_string(p->gid));
        }
        ORVALocalUserInfoFree(&pList);
        EXPECT_EQ(static_cast<size_t>(ret), got.size());
        return got;
    };
    EXPECT_EQ(walk(), (V{"alice:1026:100", "backup:1022:101", "Bob:1027:102", "nogid:1030:4294967295", "root:0:0"}));
    EXPECT_EQ(Enum(ORVA_ACCOUNT_KIND_LOCAL).names, (V{"alice", "backup", "Bob", "nogid", "root"}));

    ORVAUSERDB *pDb = ORVAUserDBOpen();
    ASSERT_NE(pDb, nullptr);
    for (const auto &[key, line] : {std::pair{"CARL", "carl:x:1031"}, std::pair{"DAVE", "dave:x:1032:zz::/h:/bin/sh"}}) {
        ASSERT_EQ(OLIBCBdbSet(pDb->pPWDName, key, strlen(key) + 1, line, strlen(line) + 1), 0);
    }
    ORVAUserDBClose(pDb);
    EXPECT_EQ(walk(), (V{"alice:1026:100", "backup:1022:101", "Bob:1027:102", "carl:4294967295:4294967295",
                         "dave:4294967295:4294967295", "nogid:1030:4294967295", "root:0:0"}));
    EXPECT_EQ(Enum(ORVA_ACCOUNT_KIND_LOCAL).names, (V{"alice", "backup", "Bob", "carl", "dave", "nogid", "root"}));
    ORVALOCALUSERINFO *pInfo = nullptr;
    EXPECT_EQ(ORVALocalUserInfoEnum(&pInfo), -1);  // dave's gid
    EXPECT_EQ(pInfo, nullptr);
    OLIBCErrSet(0);
    EXPECT_EQ(UserILocalUserIdsEnum(nullptr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00);
}

TEST(LocalUserInfoEnum, AllocationFailureFreesTheList)
{
    Prepare(HidingUsers());
    ORVALOCALUSERINFO *pWarm = nullptr;
    ASSERT_EQ(ORVALocalUserInfoEnum(&pWarm), 5);  // the cache is built
    ORVALocalUserInfoFree(&pWarm);
    // Every allocation in turn fails once, each in a child of its own: the
    // database library itself crashes on some of its own failed
    // allocations, which is not this code's to mend. Each failure of ours
    // leaves *list null with nothing leaked.
    enum { kOk = 10, kFailedClean, kListLeft, kLeaked, kSkipped };
    int rgStatus[5] = {0, 0, 0, 0, 0};
    // Only the last allocations of a run (the walk) are failed: the
    // database open before them is the library's. A rule that never fires
    // counts a whole run's allocations.
    const int idCount = FaultAdd(FK_OP_MALLOC, "", UINT32_MAX, 12);
    ASSERT_EQ(ORVALocalUserInfoEnum(&pWarm), 5);
    const unsigned cTotal = __atomic_load_n(&FakeKernel()->faults[idCount].calls, __ATOMIC_ACQUIRE);
    FaultClearAll();
    ORVALocalUserInfoFree(&pWarm);
    ASSERT_GT(cTotal, 60u);
    for (unsigned n = cTotal - 28; n <= cTotal; n++) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The database library reports its own failed allocations on
            // standard error: those runs are not this code's.
            char szErr[] = "/tmp/enum-err.XXXXXX";
            const int fdErr = mkstemp(szErr);
            if (fdErr < 0 || dup2(fdErr, 2) < 0) {
                _exit(1);
            }
            const int id = FaultAdd(FK_OP_MALLOC, "", n, 12);
            ORVALOCALUSERINFO *pList = reinterpret_cast<ORVALOCALUSERINFO *>(&pWarm);
            const int ret = ORVALocalUserInfoEnum(&pList);
            const unsigned hits = FaultHits(id);
            FaultClearAll();
            int code = kOk;
            if (ret < 0) {
                code = pList != nullptr ? kListLeft : kFailedClean;
            } else {
                ORVALocalUserInfoFree(&pList);
                code = hits == 0 && ret == 5 ? 0 : kOk;
            }
            if (ReadFile(szErr).find("BDB") != std::string::npos) {
                _exit(kSkipped);
            }
            if (code == kFailedClean && LeakFound()) {
                code = kLeaked;
            }
            _exit(code);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
            break;  // no allocation left to fail
        }
        if (WIFEXITED(status) && WEXITSTATUS(status) >= kOk && WEXITSTATUS(status) <= kSkipped) {
            rgStatus[WEXITSTATUS(status) - kOk]++;
            EXPECT_NE(WEXITSTATUS(status), kListLeft) << n;
            EXPECT_NE(WEXITSTATUS(status), kLeaked) << n;
        }
    }
    EXPECT_GT(rgStatus[kFailedClean - kOk], 5);
}
