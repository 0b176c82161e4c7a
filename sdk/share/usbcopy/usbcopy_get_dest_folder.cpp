#include <string>

#include "orva/errcheck.h"
#include "orva/share.h"
#include "usbcopy_internal.h"

extern "C" int USBCopyGetDestFolder(int kind, char *szBuf, int cbBuf)
{
    ORVA_CHECK_ARG_QUIET(szBuf != nullptr && cbBuf > 0 && USBCopyKeysGet(kind) != nullptr, -1);
    const int ret = USBCopyFolderKeyGet(kind, szBuf, cbBuf);
    if (ret < 0) {
        ORVA_LOG("Failed to get destination folder of USB device copy");
        return -1;
    }
    if (ret > 0 && szBuf[0] != '\0') {
        ORVASHARE *pShare = nullptr;
        const int found = ORVAShareGet(szBuf, &pShare);
        ORVAShareFree(pShare);
        if (found == 0) {
            return 0;
        }
    }
    // No destination, or its share is gone: the default takes its place,
    // unless a destination was chosen elsewhere since the read.
    const std::string was = szBuf;
    if (USBCopyFolderToDefaultIf(kind, was.c_str()) < 0) {
        ORVA_LOG("Failed to set destination folder of USB device copy");
        return -1;
    }
    return USBCopyFolderKeyGet(kind, szBuf, cbBuf) < 0 ? -1 : 0;
}
