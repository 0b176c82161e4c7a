/*
 * Ends what ShareSetPluginInit began. The old record goes first, so it is released even when
 * closing the runner fails; the new record stays with the caller.
 */
#include "orva/errcheck.h"
#include "shareset_internal.h"

int ShareSetPluginExit(SHARESETPLUGINDATA *pData)
{
    if (pData == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    ORVAShareFree(pData->pOldShare);
    // Cleared so that a second call cannot free the same record again.
    pData->pOldShare = nullptr;
    if (ORVAPluginExit(&pData->common) != 0) {
        ORVA_LOG("Fail to do plugin exit[0x%04X %s:%d]", OLIBCErrGet(), OLIBCErrGetFile() ? OLIBCErrGetFile() : "",
                 OLIBCErrGetLine());
        return -1;
    }
    return 0;
}
