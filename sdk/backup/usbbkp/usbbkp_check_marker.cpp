#include <string.h>

#include "orva/backup.h"
#include "orva/disk.h"

extern "C" int ORVAUSBBkpCheckMarker(const char *szDev, void *pSector)
{
    if (szDev == nullptr || pSector == nullptr) {
        return -1;
    }
    if (ORVAReadOneSectorFromDev(szDev, ORVA_USBBKP_MARKER_SECTOR, pSector) != 0) {
        return -1;
    }
    // The marker with its NUL: a longer text is no match.
    return memcmp(pSector, ORVA_USBBKP_MARKER, sizeof(ORVA_USBBKP_MARKER)) == 0 ? 0 : -1;
}
