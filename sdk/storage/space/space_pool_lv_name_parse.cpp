/*
 * Does the reverse of ORVASpacePoolLvNameGet: from the name of a logical volume it finds the kind
 * of space and its reference. "lv" takes both from the block record passed in, "volume_" names are
 * converted as text, and "iscsi_" names are looked up in the pool's meta data.
 */
#include <stdio.h>
#include <string.h>

#include "orva/errcheck.h"
#include "space_internal.h"

extern "C" int ORVASpacePoolLvNameParse(const ORVAPOOLLVPARSE *pCtx, char *szReference, int cbReference, uint32_t *pKind)
{
    if (pCtx == nullptr || pCtx->szLv == nullptr || pCtx->szVgPath == nullptr || szReference == nullptr ||
        cbReference <= 0 || pKind == nullptr) {
        ORVA_LOG("bad parameters");
        return -1;
    }
    const char *szLv = pCtx->szLv;
    const size_t cbRef = static_cast<size_t>(cbReference);
    if (strcmp(szLv, "lv") == 0) {
        if (pCtx->pBlock == nullptr) {
            ORVA_LOG("bad parameters");
            return -1;
        }
        *pKind = pCtx->pBlock->spaceType;
        snprintf(szReference, cbRef, "%s", pCtx->pBlock->szReference);
    } else if (strncmp(szLv, "volume_", 7) == 0) {
        *pKind = ORVA_SPACE_TYPE_VOLUME;
        // "volume_3" becomes "/volume3".
        snprintf(szReference, cbRef, "/volume%s", szLv + 7);
    } else if (strncmp(szLv, "iscsi_", 6) == 0) {
        ORVAPOOLMETAPAIR pair = {szLv, nullptr};
        // Only a negative result fails; a name without a meta record is still reported as iSCSI.
        if (ORVASpacePoolMetaGet(pCtx->szVgPath, &pair, szReference, cbReference) < 0) {
            ORVA_LOG("failed to get pool meta from '%s', key: '%s'", pCtx->szVgPath, szLv);
            return -1;
        }
        *pKind = ORVA_SPACE_TYPE_ISCSI;
    } else if (strcmp(szLv, ORVA_POOL_META_AREA) != 0) {
        // The meta area is the one further name accepted: it returns 0 with szReference and pKind
        // untouched, so a caller has to preset them.
        ORVA_LOG("Unknown lv name '%s'", szLv);
        return -1;
    }
    return 0;
}
