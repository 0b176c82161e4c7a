// Shared set-up of the tests that write the account files.
#ifndef ORVA_USER_FILES_TEST_UTIL_H
#define ORVA_USER_FILES_TEST_UTIL_H

#include <glob.h>
#include <stdlib.h>

#include <array>
#include <string>
#include <vector>

#include "account_test_util.h"
#include "orva/user_files.h"

namespace accounttest {

// The five account files in writing order.
constexpr std::array<const char *, 5> kAccountFiles = {
    "/etc/passwd", "/etc/shadow", "/etc/orvauser.conf", "/usr/orva/etc/private/smbpasswd",
    "/etc/orvaappprivilege.conf"};
enum { kFilePasswd, kFileShadow, kFileOrvaUser, kFileSmb, kFileAppPriv };

constexpr char kOrvaUserComment[] = "# record user misc, format \"user_name:user_privilege:user_mail\"\n";

// The account files, the unicode data (upper-casing), a workgroup member's
// settings and a name service reading the files alone.
inline void PrepareFiles(const std::vector<orvatest::AccountUser> &users = StdUsers(), long long uidIndex = -1)
{
    ASSERT_EQ(setenv("ICU_DATA", ORVA_TEST_ICU_DATA, 1), 0);
    SetUpAccounts(users, uidIndex);
    orvatest::WriteFile("/etc/nsswitch.conf", "passwd: files\ngroup: files\nshadow: files\n", 0644);
}

inline std::vector<std::string> ReadAccountFiles()
{
    std::vector<std::string> contents;
    for (const char *szPath : kAccountFiles) {
        contents.push_back(orvatest::FileExists(szPath) ? orvatest::ReadFile(szPath) : "<absent>");
    }
    return contents;
}

// Temporary files left beside any of the five.
inline std::vector<std::string> TempFiles()
{
    std::vector<std::string> paths;
    for (const char *szPath : kAccountFiles) {
        glob_t g;
        if (glob((std::string(szPath) + ".orva-rewrite-??????").c_str(), 0, nullptr, &g) == 0) {
            for (size_t i = 0; i < g.gl_pathc; i++) {
                paths.push_back(g.gl_pathv[i]);
            }
        }
        globfree(&g);
    }
    return paths;
}

inline bool LiveSetExists()
{
    for (int i = 0; i < 6; i++) {
        if (orvatest::FileExists(orvatest::UserDBPath(ORVA_USERDB_BASE, i))) {
            return true;
        }
    }
    return false;
}

}  // namespace accounttest

#endif
