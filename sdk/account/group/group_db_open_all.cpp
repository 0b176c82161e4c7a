/*
 * Opens all three files as a new set and swaps it in for the caller's old one. The result is 1 if
 * at least one file reported 1, and the caller must then fill or rebuild the set.
 */
#include <errno.h>
#include <stdlib.h>

#include "orva/errcheck.h"
#include "group_internal.h"

int GroupDBOpenAll(ORVAGROUPDB **ppDb, const char *szBase)
{
    ORVA_CHECK_ARG_QUIET(((void *)0) != ppDb && ((void *)0) != szBase, -1);
    // Zeroed memory is required: GroupDBOpenOne refuses a slot that is not null, and closing a
    // half-opened set skips null slots.
    ORVAGROUPDB *pNew = static_cast<ORVAGROUPDB *>(calloc(1, sizeof(ORVAGROUPDB)));
    if (pNew == nullptr) {
        ORVA_LOG("errno=%d/%m, malloc failed", errno);
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return -1;
    }
    int result = 0;
    for (const GroupDBFile &file : g_rgGroupDBFiles) {
        const int ret = GroupDBOpenOne(&(pNew->*file.pSlot), szBase, file.szSuffix, file.fDup);
        if (ret < 0) {
            ORVAGroupDBClose(pNew);
            // On failure the old set is closed too, so the caller is left with null.
            ORVAGroupDBClose(*ppDb);
            *ppDb = nullptr;
            return -1;
        }
        if (ret == 1) {
            result = 1;
        }
    }
    ORVAGroupDBClose(*ppDb);
    *ppDb = pNew;
    return result;
}
