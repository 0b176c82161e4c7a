/*
 * Finds a partition's device in gPartDev by name, ignoring case, and returns the table's own
 * string, or nullptr when no row matches.
 */
#include <strings.h>

#include "flash_internal.h"

extern "C" const char *SzUPDTGetDeviceByName(const char *szName)
{
    if (szName == nullptr) {
        UPDT_FUNC_LOG("parameter error");
        return nullptr;
    }
    for (const UPDTPARTDEV *pRow = gPartDev; pRow->szName != nullptr; pRow++) {
        if (strcasecmp(pRow->szName, szName) == 0) {
            return pRow->szDevice;
        }
    }
    UPDT_FUNC_LOG("unknown partition name [%s]", szName);
    return nullptr;
}
