/*
 * Writes the group and group description files with times one second apart, and joins a base path
 * with one of three cache suffixes, index 0 to 2.
 */
#include "sandbox/group_harness.h"

#include "sandbox/account_harness.h"
#include "sandbox/harness.h"

namespace orvatest {

const char *const kGroupDBSuffixes[3] = {".name.2661", ".id.2661", ".desc.2661"};

void WriteGroupFiles(const std::string &group, const std::string &desc, time_t t)
{
    WriteFile("/etc/group", group, 0644);
    WriteFile("/etc/group_desc", desc, 0644);
    SetMTime("/etc/group", t);
    SetMTime("/etc/group_desc", t + 1);
}

std::string GroupDBPath(const std::string &base, int i) { return base + kGroupDBSuffixes[i]; }

}  // namespace orvatest
