/*
 * Steps the name database's cursor until a group matches the kind mask and is not hidden, and
 * unpacks it for the caller. Groups passed over are unpacked into the same output, so it may be
 * filled even when -1 is returned.
 */
#include <stdlib.h>

#include "group_lookup_internal.h"
#include "orva/errcheck.h"

extern "C" int ORVAGroupDBGetByCursor(ORVAGROUPDB *pDb, ORVAGROUP **ppGroup, uint32_t mask, int fAll)
{
    ORVA_CHECK_ARG(((void *)0) != pDb && ((void *)0) != ppGroup, -1);
    void *pKey = nullptr;
    size_t cbKey = 0;
    void *pValue = nullptr;
    size_t cbValue = 0;
    orva::ScopeExit done([&] {
        OLIBCBdbFree(pKey);
        OLIBCBdbFree(pValue);
    });
    for (;;) {
        if (OLIBCBdbCursorGet(pDb->pGRPName, 1, &pKey, &cbKey, &pValue, &cbValue) != 0) {
            // The end of the database keeps its own error code, so that a caller can tell a
            // finished walk from a failed one.
            if (OLIBCErrGet() != ORVA_ERR_DB_END) {
                ORVA_ERR_SET(ORVA_ERR_GROUP_NOT_EXIST);
            }
            return -1;
        }
        char *szKey = UserIValueText(pKey, cbKey);
        char *szPacked = szKey != nullptr ? UserIValueText(pValue, cbValue) : nullptr;
        // Declared inside the loop, so the texts of each record are freed on every pass, also on
        // continue.
        orva::ScopeExit freeTexts([&] {
            free(szKey);
            free(szPacked);
        });
        if (szPacked == nullptr) {
            return -1;
        }
        if (ORVAGroupDBUnpack(szPacked, ppGroup) != 0) {
            ORVA_LOG("ORVAGroupDBUnpack failed. orvaerr=0x%04X", OLIBCErrGet());
            return -1;
        }
        const uint32_t kind = UserINameKind(szKey);
        if ((kind & mask) == 0) {
            continue;
        }
        // The hidden test applies only if the mask includes local groups; a mask without that bit
        // returns hidden groups even when fAll is 0.
        if (fAll == 0 && (mask & ORVA_ACCOUNT_KIND_LOCAL) != 0 &&
            GroupIIsHidden((*ppGroup)->szName, (*ppGroup)->gid, kind) != 0) {
            continue;
        }
        return 0;
    }
}
