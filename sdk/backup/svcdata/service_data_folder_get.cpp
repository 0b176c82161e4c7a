/*
 * Writes a service's data folder relative to its volume, in a form chosen by share type. The
 * answer is 0 on success, -1 for bad arguments or an unknown type, and otherwise the buffer size
 * needed. DataFolderOnVolume builds the same three forms behind a volume path, so the two must
 * stay in step.
 */
#include <stdio.h>

#include "orva/errcheck.h"
#include "orva/service_data.h"

extern "C" int ORVAServiceDataFolderGet(const ORVASERVICEINFO *pInfo, char *szBuf, int cbBuf)
{
    ORVA_CHECK_ARG_QUIET(pInfo != nullptr && szBuf != nullptr && cbBuf >= 1, -1);
    const size_t cb = static_cast<size_t>(cbBuf);
    int cch = 0;
    switch (pInfo->shareType) {
    case ORVA_SERVICE_SHARE_FOLDER:
        cch = snprintf(szBuf, cb, "%s", pInfo->szName);
        break;
    case ORVA_SERVICE_SHARE_HIDDEN:
        cch = snprintf(szBuf, cb, "@%s", pInfo->szName);
        break;
    case ORVA_SERVICE_SHARE_DATABASE:
        cch = snprintf(szBuf, cb, "@%s/%s", "database", pInfo->szName);
        break;
    default:
        ORVA_LOG("Unknown share type [%d]", pInfo->shareType);
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    // snprintf returns the length without the NUL: "@photo" has 6 characters, so a 6-byte buffer
    // fails and the answer is 7.
    if (cch >= cbBuf) {
        // A cut folder name would name another folder.
        szBuf[0] = '\0';
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return cch + 1;
    }
    return 0;
}
