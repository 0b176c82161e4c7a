#include "sandbox/shared_object_harness.h"

#include "sandbox/harness.h"

namespace orvatest {

void InstallSharedObject(const std::string &name, const std::string &path)
{
    WriteFile(path, ReadFile(std::string(ORVA_TEST_SO_DIR) + "/" + name + ".so"), 0755);
}

}  // namespace orvatest
