// Group files and group database caches for the account tests.
#ifndef ORVA_TEST_GROUP_HARNESS_H
#define ORVA_TEST_GROUP_HARNESS_H

#include <time.h>

#include <string>

namespace orvatest {

// Writes "/etc/group" and "/etc/group_desc" (0644) with the given bodies,
// both with modification time t (the desc file t + 1).
void WriteGroupFiles(const std::string &group, const std::string &desc, time_t t);

// The three cache files of a base ("/tmp/.db.group" for the live ones), in
// the order name, gid, desc.
extern const char *const kGroupDBSuffixes[3];
std::string GroupDBPath(const std::string &base, int i);

}  // namespace orvatest

#endif
