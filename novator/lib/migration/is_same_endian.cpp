/*
 * Compares the byte order of the old system's platform with the running system's, once the old
 * platform's name could be read.
 */
#include <syslog.h>

#include "migration_internal.h"
#include "novator/updt.h"
#include "orva/errcheck.h"
#include "orva/system.h"

extern "C" int IsSameEndian(void)
{
    char szPlatform[32] = "";
    // Both start at -1 because the log line is written on every path and then shows values never
    // looked up.
    int oldEndian = -1;
    int newEndian = -1;
    int ret = -1;
    if (ORVASystemPlatformGet(UPDT_OLD_PATCH_INFO "/orvainfo.conf", szPlatform, sizeof(szPlatform)) == 0) {
        oldEndian = ORVASystemEndianGet(UPDT_OLD_PATCH_INFO, szPlatform);
        newEndian = ORVASystemEndianGet(nullptr, nullptr);
        ret = oldEndian == newEndian ? 1 : 0;
    }
    ORVA_LOG("(%s) orginal endian: %d, new endian: %d", "IsSameEndian", oldEndian, newEndian);
    return ret;
}
