/*
 * Finds a disk's GUID in the table of its port kind and lets ORVADiskGuidGetPostfixNumber turn
 * that GUID into the number.
 */
#include <string.h>

#include "orva/errcheck.h"
#include "orva/file.h"
#include "orva/ownfile.h"
#include "orva/usb.h"

extern "C" int ORVADiskDevGetPostfixNumber(const char *szDisk, int *pNumber, int portKind)
{
    // Set before the arguments are checked, so a failure in this function leaves -1 in the output.
    if (pNumber != nullptr) {
        *pNumber = -1;
    }
    ORVA_CHECK_ARG_QUIET(nullptr != szDisk && nullptr != pNumber, -1);
    const char *szGuidTab;
    if (portKind == ORVA_DISK_PORT_ESATA) {
        szGuidTab = "/tmp/esataguidtab";
    } else if (portKind == ORVA_DISK_PORT_USB) {
        szGuidTab = "/tmp/usbguidtab";
    } else {
        ORVA_LOG("DISK_PORT_TYPE unsupported %d", portKind);
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    char szGuid[256];
    // A result of zero or less and an empty value are treated alike, as a disk that is not in the
    // table.
    if (OLIBCFileGetKeyValue(szGuidTab, szDisk, szGuid, sizeof(szGuid), OLIB_FILE_KEY_OWN) <= 0 ||
        szGuid[0] == '\0') {
        ORVA_ERR_SET(ORVA_ERR_NOT_FOUND);
        return -1;
    }
    return ORVADiskGuidGetPostfixNumber(szGuid, pNumber, portKind);
}
