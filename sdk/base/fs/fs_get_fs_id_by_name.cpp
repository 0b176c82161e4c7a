/*
 * Looks a name up in the type table by exact, case-sensitive match; its index is the type code, -1
 * if absent.
 */
#include <string.h>

#include "fs_internal.h"
#include "orva/errcheck.h"
#include "orva/fs.h"

extern "C" int ORVAGetFSIdByName(const char *szName)
{
    if (szName != nullptr) {
        for (int i = 0; i < kFsTypeCount; i++) {
            if (strcmp(g_rgszFSTypeName[i], szName) == 0) {
                return i;
            }
        }
    }
    ORVA_LOG("%s is not valid file system name.", szName != nullptr ? szName : "(null)");
    return -1;
}
