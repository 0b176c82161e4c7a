#include <stdlib.h>
#include <string.h>
#include <syslog.h>

#include "orva/backup_r2r.h"
#include "orva/errcheck.h"
#include "orva/r2r_hooks.h"
#include "orva/share_encrypt.h"
#include "r2r_internal.h"

namespace {

// A new copy of the share's path, or for an encrypted share of the folder
// its data is kept in; NULL (logged) when that cannot be had.
char *EffectivePath(const ORVASHARE *pShare)
{
    char *szPath = nullptr;
    if ((pShare->status & ORVA_SHARE_ENC_MOUNTED) == 0) {
        szPath = strdup(R2RText(pShare->szPath));
    } else {
        ORVASHAREENCARG *pArg = static_cast<ORVASHAREENCARG *>(calloc(1, sizeof(ORVASHAREENCARG)));
        if (pArg != nullptr) {
            // The action works on a copy: the caller's record stays as it is.
            pArg->pShare = ORVAShareAlloc(pShare);
            if (pArg->pShare != nullptr && ORVAShareEncryptionAction(ORVA_SHARE_ENC_PATH, pArg) == 0) {
                szPath = strdup(pArg->szEncPath);
            }
            ORVAShareFree(pArg->pShare);
            free(pArg);
        }
        if (szPath == nullptr) {
            syslog(LOG_ERR, "get encpath [%s] failed.", R2RText(pShare->szName));
            return nullptr;
        }
    }
    if (szPath == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
    }
    return szPath;
}

}  // namespace

extern "C" int R2RIEffectivePathCompare(const ORVASHARE *pOld, const ORVASHARE *pNew)
{
    ORVA_CHECK_ARG(pOld != NULL, -1);
    ORVA_CHECK_ARG(pNew != NULL, -1);
    char *szOld = EffectivePath(pOld);
    char *szNew = szOld != nullptr ? EffectivePath(pNew) : nullptr;
    int ret = -1;
    if (szOld != nullptr && szNew != nullptr) {
        // Never -1 for "different": callers read -1 as a failed look-up.
        ret = strcmp(szOld, szNew) == 0 ? 0 : 1;
    }
    free(szOld);
    free(szNew);
    return ret;
}
