#include <string.h>

#include "lvm_internal.h"

bool LvmIVgPathIsSafe(const char *szVGPath)
{
    // The group's device directory is one name right under /dev: a path
    // reaching elsewhere must never get to "rm -rf".
    return szVGPath != nullptr && strncmp(szVGPath, "/dev/vg", 7) == 0 && strchr(szVGPath + 5, '/') == nullptr;
}
