// Shared set-up of the user database tests.
#ifndef ORVA_ACCOUNT_TEST_UTIL_H
#define ORVA_ACCOUNT_TEST_UTIL_H

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "orva/account.h"
#include "sandbox/account_harness.h"
#include "sandbox/harness.h"

namespace accounttest {

constexpr time_t kT0 = 1700000000;

inline std::vector<orvatest::AccountUser> StdUsers()
{
    orvatest::AccountUser alice;
    alice.name = "alice";
    alice.uid = 1026;
    alice.description = "Alice: admin";
    alice.mail = "alice@example.test";
    alice.apps = {"ACME.Photo", "media:server"};
    orvatest::AccountUser bob;
    bob.name = "bob";
    bob.uid = 1027;
    return {alice, bob};
}

// Account files of StdUsers() (or the given ones) with known times, a
// workgroup member's settings, the event tool's stand-in.
inline void SetUpAccounts(const std::vector<orvatest::AccountUser> &users = StdUsers(), long long uidIndex = -1)
{
    orvatest::WriteAccountFiles(users, uidIndex);
    orvatest::SetAccountTimes(kT0);
    orvatest::DomainSettings settings;
    settings.security = "user";
    orvatest::WriteDomainSettings(settings);
    orvatest::InstallFakeProgram("/usr/orva/bin/orvalogset1");
}

inline off_t FileSizeOf(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

inline ino_t InodeOf(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The inodes of the six live files (0 for a missing one).
inline std::vector<ino_t> LiveInodes()
{
    std::vector<ino_t> inodes;
    for (int i = 0; i < 6; i++) {
        inodes.push_back(InodeOf(orvatest::UserDBPath(ORVA_USERDB_BASE, i)));
    }
    return inodes;
}

inline void RemoveLiveSet()
{
    for (int i = 0; i < 6; i++) {
        unlink(orvatest::UserDBPath(ORVA_USERDB_BASE, i).c_str());
    }
}

// What a handle holds in each of the six slots, in the order of the files.
inline OLIBBDB *Slot(ORVAUSERDB *pDb, int i)
{
    OLIBBDB *rg[6] = {pDb->pPWDName, pDb->pPWDOrvaser, pDb->pPWDShadow, pDb->pPWDSMB, pDb->pPWDUID,
                      pDb->pAppPrivilege};
    return rg[i];
}

inline bool IsDup(int i) { return i == 4; }

}  // namespace accounttest

#endif
