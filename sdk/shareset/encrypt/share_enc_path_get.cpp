// The encrypted data folder of a share: V/@F@ for the share path V/F.
#include <stdio.h>
#include <string.h>

#include "orva/errcheck.h"
#include "share_enc_internal.h"

// Derives the data folder from the share path and keeps it in pArg, where later calls reuse it.
int ShareEncPathGet(ORVASHAREENCARG *pArg)
{
    if (pArg->pShare == nullptr || pArg->pShare->szPath == nullptr) {
        return -1;
    }
    if (pArg->szEncPath[0] != '\0') {
        return 0;
    }
    const char *szPath = pArg->pShare->szPath;
    const char *pSlash = strrchr(szPath, '/');
    if (pSlash == nullptr) {
        ORVA_LOG("[%s] path error", szPath);
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    // For /volume1/docs the slash is at offset 8, which gives /volume1/@docs@.
    int n = snprintf(pArg->szEncPath, sizeof(pArg->szEncPath), "%.*s/@%s@", (int)(pSlash - szPath), szPath,
                     pSlash + 1);
    if (n < 0 || (size_t)n >= sizeof(pArg->szEncPath)) {
        // A cut path left here would pass as already set on the next call.
        pArg->szEncPath[0] = '\0';
        ORVA_LOG("[%s] path error", szPath);
        ORVA_ERR_SET(ORVA_ERR_BUFFER_SIZE);
        return -1;
    }
    return 0;
}
