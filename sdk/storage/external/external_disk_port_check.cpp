/*
 * Sorts a device path by the start of its name; names that match no known prefix get
 * ORVA_PORT_NONE.
 */
#include <string.h>

#include "external_internal.h"
#include "orva/disk.h"
#include "orva/errcheck.h"
#include "orva/external.h"

extern "C" int ORVAExternalDiskPortCheck(const char *szPath)
{
    if (szPath == nullptr) {
        ORVA_LOG("device path should not be NULL");
        return ORVA_PORT_NONE;
    }
    char szDisk[32];
    // The copy needs room for the path with its digits, so 32 characters or more also end as
    // ORVA_PORT_NONE.
    if (ORVADiskPartitionNumRemove(szPath, szDisk, sizeof(szDisk)) != 0) {
        return ORVA_PORT_NONE;
    }
    const char *szName = szDisk;
    if (const char *szDev = strstr(szDisk, "/dev")) {
        szName = szDev[4] == '/' ? szDev + 5 : szDev + 4;
    }
    // Tested before the mask is read, so a failed read does not affect boot devices.
    if (strncmp(szName, "orvaboot", 8) == 0) {
        return ORVA_PORT_BOOT;
    }
    uint64_t ullUsbMask = 0;
    // Although its value is not used, a mask that cannot be read gives "sd" and "hd" names
    // ORVA_PORT_NONE.
    if (ORVAExternalIUsbPortMask(&ullUsbMask) != 0) {
        return ORVA_PORT_NONE;
    }
    // The masks do not decide: the name's prefix does.
    if (strncmp(szName, "sd", 2) == 0) {
        return ORVA_PORT_USB;
    }
    if (strncmp(szName, "hd", 2) == 0) {
        return ORVA_PORT_INTERNAL;
    }
    return ORVA_PORT_NONE;
}
