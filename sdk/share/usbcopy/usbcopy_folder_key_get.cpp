/*
 * Reads the destination share of a copy kind from the settings file.
 */
#include "orva/conf.h"
#include "orva/errcheck.h"
#include "orva/file.h"
#include "usbcopy_internal.h"

extern "C" int USBCopyFolderKeyGet(int kind, char *szBuf, int cbBuf)
{
    const USBCOPYKEYS *pKeys = USBCopyKeysGet(kind);
    ORVA_CHECK_ARG_QUIET(pKeys != nullptr && szBuf != nullptr && cbBuf > 0, -1);
    const int ret = OLIBCFileGetKeyValue(ORVA_INFO_CONF, pKeys->szFolderKey, szBuf, cbBuf, OLIB_FILE_KEY_FIRST);
    // Leaves an empty string to read: USBCopyGetDestFolder uses the buffer even after a 0.
    if (ret == 0) {
        szBuf[0] = '\0';
    }
    return ret;
}
