/*
 * Looks up the default share and copies its stored name into the buffer: 1 when it exists, 0 when
 * it does not, -1 on other failures.
 */
#include <string.h>

#include "orva/errcheck.h"
#include "orva/share.h"
#include "usbcopy_internal.h"

extern "C" int CheckUsbDefaultFolderExist(int kind, char *szBuf, int cbBuf)
{
    if (szBuf == nullptr || USBCopyKeysGet(kind) == nullptr) {
        ORVA_LOG("Bad parameter");
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    ORVASHARE *pShare = nullptr;
    orva::ScopeExit freeShare([&] { ORVAShareFree(pShare); });
    if (ORVAShareGet(USBCOPY_DEFAULT_SHARE, &pShare) != 0) {
        return OLIBCErrGet() == ORVA_ERR_SHARE_NOT_EXIST ? 0 : -1;
    }
    // The name must fit with its terminator: 6 characters need a buffer of at least 7.
    if (cbBuf <= 0 || strlen(pShare->szName) >= static_cast<size_t>(cbBuf)) {
        ORVA_LOG("Bad parameter");
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    memcpy(szBuf, pShare->szName, strlen(pShare->szName) + 1);
    return 1;
}
