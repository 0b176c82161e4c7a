// Shared set-up of the user set tests: users admin, alice and bob (the first
// two administrators), groups naming them, two shares whose lists name them,
// the environment daemon's stand-in and a way to run a set.
#ifndef ORVA_USER_SET_TEST_UTIL_H
#define ORVA_USER_SET_TEST_UTIL_H

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "orva/group_set.h"
#include "orva/user_set.h"
#include "sandbox/envmond_harness.h"
#include "sandbox/plugin_harness.h"
#include "share/share_test_util.h"

namespace usersettest {

constexpr char kConf[] =
    "[global]\n"
    "\tworkgroup=WORK\n"
    "[docs]\n"
    "\tpath=/volume1/docs\n"
    "\tinvalid users=bob\n"
    "\twrite list=alice,Bob,@staff\n"
    "\tread list=@users\n"
    "[public]\n"
    "\tpath=/volume1/public\n"
    "\twrite list=admin\n";

constexpr char kGroup[] =
    "#$_@GID__INDEX@_$65537$\n"
    "root:x:0:\n"
    "users:x:100:admin,alice,bob\n"
    "administrators:x:101:admin,alice\n"
    "http:x:102:\n"
    "staff:x:65537:alice,bob\n";

constexpr char kRadius[] = "/var/packages/Tunnelbay/target/scripts/radiusd.sh";

inline std::vector<orvatest::AccountUser> Users()
{
    orvatest::AccountUser admin;
    admin.name = "admin";
    admin.uid = 1024;
    orvatest::AccountUser alice;
    alice.name = "alice";
    alice.uid = 1026;
    alice.description = "Alice";
    orvatest::AccountUser bob;
    bob.name = "bob";
    bob.uid = 1027;
    bob.shell = "/bin/sh";
    return {admin, alice, bob};
}

// Accounts (uid index 1030), groups, shares; no live caches.
inline void SetUpUserSet(const std::vector<orvatest::AccountUser> &users = Users(), const std::string &group = kGroup)
{
    accounttest::SetUpAccounts(users, 1030);
    accounttest::RemoveLiveSet();
    for (int i = 0; i < 3; i++) {
        unlink(orvatest::GroupDBPath(ORVA_GROUPDB_BASE, i).c_str());
    }
    orvatest::WriteGroupFiles(group, "", accounttest::kT0);
    sharetest::WriteDefaults();
    sharetest::WriteSmbConf(kConf);
    unlink(ORVA_SHAREDB_PATH);
}

inline void AppendInfo(const std::string &path, const std::string &lines)
{
    orvatest::WriteFile(path, orvatest::ReadFile(path) + lines, 0644);
}

// A record on the heap (gid 0xFFFFFFFF: 100), freed by the caller.
inline ORVAUSER *NewUser(const char *szName, uint32_t uid = 0xFFFFFFFFu, const char *szPassword = "Pa55word",
                         int32_t expireDay = -1, const char *szDescription = "")
{
    ORVAUSER *pUser = nullptr;
    EXPECT_EQ(ORVAUserAlloc(&pUser, szName, szPassword, uid, 0xFFFFFFFFu, szDescription, nullptr, "/bin/sh",
                            expireDay, 0, ""),
              0);
    return pUser;
}

// The stored user as a change record would carry it (the stored hash as
// password), or nullptr.
inline ORVAUSER *StoredUser(const char *szName)
{
    ORVAUSER *pUser = nullptr;
    if (ORVAUserGet(szName, &pUser) != 0) {
        return nullptr;
    }
    return pUser;
}

struct Entry {
    const char *szOld;
    ORVAUSER *pUser;
};

struct Outcome {
    int ret = 0;
    uint32_t err = 0;
    std::vector<uint32_t> codes;
    uint32_t fPluginError = 0;
};

// Runs one set and frees the records.
inline Outcome Set(const std::vector<Entry> &entries)
{
    std::vector<const char *> rgOld;
    std::vector<ORVAUSER *> rgUsers;
    for (const Entry &e : entries) {
        rgOld.push_back(e.szOld);
        rgUsers.push_back(e.pUser);
    }
    OLIBMRESULT *pResult = OLIBCMResultAlloc();
    Outcome out;
    out.ret = ORVAUserSet(rgOld.data(), rgUsers.data(), static_cast<int>(entries.size()), &pResult);
    out.err = OLIBCErrGet();
    if (pResult != nullptr) {
        for (uint32_t i = 0; i < pResult->nItems; i++) {
            out.codes.push_back(pResult->rgCoreErrors[i]);
        }
        out.fPluginError = pResult->fPluginError;
    }
    OLIBCMResultFree(pResult);
    for (ORVAUSER *p : rgUsers) {
        ORVAUserFree(p);
    }
    return out;
}

// The line of a name in a colon-separated file, or "".
inline std::string LineOf(const std::string &path, const std::string &name)
{
    const std::string text = "\n" + orvatest::ReadFile(path);
    const size_t at = text.find("\n" + name + ":");
    if (at == std::string::npos) {
        return "";
    }
    const size_t end = text.find('\n', at + 1);
    return text.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
}

using orvatest::EnvDaemon;

}  // namespace usersettest

#endif
