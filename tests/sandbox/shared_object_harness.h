// Shared objects for code that loads one by path. The test build makes them
// with orva_test_shared_object(<name> <source> [DEFINES ...]) (tests/
// CMakeLists.txt), where a compile definition can leave a symbol out.
#ifndef ORVA_TEST_SHARED_OBJECT_HARNESS_H
#define ORVA_TEST_SHARED_OBJECT_HARNESS_H

#include <string>

namespace orvatest {

// Copies the built object <name>.so to an absolute path of the root (mode
// 0755, parents made).
void InstallSharedObject(const std::string &name, const std::string &path);

}  // namespace orvatest

#endif
