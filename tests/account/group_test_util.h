// Shared set-up of the group database tests.
#ifndef ORVA_GROUP_TEST_UTIL_H
#define ORVA_GROUP_TEST_UTIL_H

#include <fcntl.h>
#include <unistd.h>

#include <map>
#include <string>

#include "account_test_util.h"
#include "sandbox/group_harness.h"

namespace grouptest {

// Local groups of the standard set: users alice and bob exist (StdUsers).
constexpr char kStdGroup[] =
    "#$_@GID__INDEX@_$65537$\n"
    "root:x:0:\n"
    "users:x:100:alice,bob\n"
    "administrators:x:101:admin\n"
    "http:x:102:\n"
    "staff:x:65537:Alice,ghost,nobody,bob,alice\n";
constexpr char kStdDesc[] = "staff:Staff of the office\nusers:System default group\n";

inline void SetUpGroups(const std::string &group = kStdGroup, const std::string &desc = kStdDesc)
{
    accounttest::SetUpAccounts();
    // A fresh live set: the sources keep one time across a test's cases.
    for (int i = 0; i < 3; i++) {
        unlink(orvatest::GroupDBPath(ORVA_GROUPDB_BASE, i).c_str());
    }
    orvatest::WriteGroupFiles(group, desc, accounttest::kT0);
}

inline std::string Be32(uint32_t v)
{
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
}

inline std::multimap<std::string, std::string> Records(const std::string &base, int i)
{
    return orvatest::ReadCacheRecords(orvatest::GroupDBPath(base, i), i == 1);
}

inline std::string Value(const std::string &base, int i, const std::string &key)
{
    const auto records = Records(base, i);
    auto it = records.find(key);
    return it == records.end() ? "<none>" : it->second;
}

inline std::vector<ino_t> LiveGroupInodes()
{
    std::vector<ino_t> inodes;
    for (int i = 0; i < 3; i++) {
        inodes.push_back(accounttest::InodeOf(orvatest::GroupDBPath(ORVA_GROUPDB_BASE, i)));
    }
    return inodes;
}

}  // namespace grouptest

#endif
