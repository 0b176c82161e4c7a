/*
 * Opens the files of g_rgUserDBFiles as a new set and puts it in *ppDb once all are open. If one
 * fails, the new and the old set are closed and *ppDb becomes null. Returns 1 if an open returned
 * 1, else 0.
 */
#include <errno.h>
#include <stdlib.h>

#include "orva/errcheck.h"
#include "user_internal.h"

int UserDBOpenAll(ORVAUSERDB **ppDb, const char *szBase)
{
    ORVA_CHECK_ARG_QUIET(((void *)0) != ppDb && ((void *)0) != szBase, -1);
    // Zeroed, because UserDBOpenOne refuses a slot that is not null.
    ORVAUSERDB *pNew = static_cast<ORVAUSERDB *>(calloc(1, sizeof(ORVAUSERDB)));
    if (pNew == nullptr) {
        ORVA_LOG("errno=%d/%m, malloc failed", errno);
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return -1;
    }
    int result = 0;
    for (const UserDBFile &file : g_rgUserDBFiles) {
        const int ret = UserDBOpenOne(&(pNew->*file.pSlot), szBase, file.szSuffix, file.fDup, file.mode);
        if (ret < 0) {
            ORVAUserDBClose(pNew);
            ORVAUserDBClose(*ppDb);
            *ppDb = nullptr;
            return -1;
        }
        if (ret == 1) {
            result = 1;
        }
    }
    ORVAUserDBClose(*ppDb);
    *ppDb = pNew;
    return result;
}
