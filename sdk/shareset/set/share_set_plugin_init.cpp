/*
 * Prepares the data block that the action and exit calls of one share change work on.
 */
#include <string.h>

#include "orva/errcheck.h"
#include "shareset_internal.h"

int ShareSetPluginInit(SHARESETPLUGINDATA *pData, ORVASHARE **ppOldShare, ORVASHARE **ppNewShare)
{
    if (pData == nullptr || ppOldShare == nullptr || ppNewShare == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    memset(pData, 0, sizeof(*pData));
    // Only the pointer is kept, so this is still the caller's record; once ShareSetPluginExit has
    // freed it, the caller must not free it again.
    pData->pOldShare = *ppOldShare;
    pData->pNewShare = *ppNewShare;
    // The records are stored before the runner opens, so pData holds them even when this fails.
    if (ORVAPluginInit("share", "share_set", &pData->common) != 0) {
        ORVA_LOG("Fail to do plugin init[0x%04X %s:%d]", OLIBCErrGet(), OLIBCErrGetFile() ? OLIBCErrGetFile() : "",
                 OLIBCErrGetLine());
        return -1;
    }
    return 0;
}
