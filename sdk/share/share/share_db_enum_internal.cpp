/*
 * Walks the share database from its first record and pushes the names of the shares the filter
 * accepts, which it shows by returning 0. The result is the number of names pushed, or -1.
 */
#include <errno.h>
#include <syslog.h>

#include "orva/errcheck.h"
#include "share_internal.h"

int ORVAShareDBEnumInternal(ORVASHAREDB *pShareDb, OLIBSZLIST **ppslNames, ORVASHAREENUMCB *pCb, void *pArg,
                            int mask)
{
    ORVA_CHECK_ARG_QUIET(pShareDb != nullptr && pShareDb->pDb != nullptr && ppslNames != nullptr &&
                             *ppslNames != nullptr && pCb != nullptr && pCb->pfnFilter != nullptr &&
                             (pCb->pfnStart == nullptr) == (pCb->pfnEnd == nullptr),
                         -1);
    // A start hook that fails returns before the guard below exists, so the end hook runs only
    // after a successful start.
    if (pCb->pfnStart != nullptr && pCb->pfnStart(pCb, pArg) != 0) {
        return -1;
    }
    orva::ScopeExit end([&] {
        if (pCb->pfnEnd != nullptr) {
            pCb->pfnEnd(pCb);
        }
    });
    // One block serves the whole walk: each read unpacks into it again, and it is freed once at
    // the end.
    ORVASHARE *pShare = nullptr;
    orva::ScopeExit freeShare([&] { ORVAShareFree(pShare); });
    // Always the whole database, whatever the handle read before.
    if (OLIBCBdbCursorSetType(pShareDb->pDb, OLIB_BDB_CURSOR_FIRST) != 0) {
        return -1;
    }
    int count = 0;
    while (ORVAShareDBCursorGet(pShareDb, &pShare) == 0) {
        if (pCb->pfnFilter(pCb, pShare, mask) != 0) {
            continue;
        }
        if (OLIBCSzListPush(ppslNames, pShare->szName) < 0) {
            syslog(LOG_WARNING, "%s:%d OLIBCSzListPush error. errno=%d/%m", ORVA_SRC, __LINE__, errno);
            return -1;
        }
        count++;
    }
    // A record that cannot be read ends the walk early: a short list is no
    // answer.
    return OLIBCErrGet() == ORVA_ERR_DB_END ? count : -1;
}
