/*
 * Runs a callback over the three user lists of each share in the database and stores the shares it
 * changed. The cursor is first walked to its end and the shares collected, so no record is set
 * while the walk is running. The dump comes last, and a failure before it returns -1 without
 * dumping.
 */
#include <stdlib.h>

#include <vector>

#include "orva/errcheck.h"
#include "orva/hash.h"
#include "orva/share.h"
#include "orva/share_lists.h"

namespace {

// One list before and after the callback. The new string is freed unless it is the old pointer
// itself, so a separate result must come from malloc.
struct ListChange {
    char *szNew = nullptr;
    const char *szOld = nullptr;
    ~ListChange()
    {
        if (szNew != szOld) {
            free(szNew);
        }
    }
};

}  // namespace

int ShareUserListsRewrite(ShareListRewriteFn pfnRewrite, void *pCtx, int logForm)
{
    ORVA_CHECK_ARG_QUIET(((void *)0) != pfnRewrite, -1);
    const bool fNamed = logForm == SHARE_LISTS_LOG_NAMED;
    OLIBSZHASH *pshDone = OLIBCSzHashAlloc(512);
    if (pshDone == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return -1;
    }
    ORVASHAREDB *pShareDb = ORVAShareDBOpen();
    std::vector<ORVASHARE *> rgShares;
    ORVASHARE *pShare = nullptr;
    // Declared after the variables it captures, so on return it runs before the vector is
    // destroyed.
    orva::ScopeExit done([&] {
        if (pShareDb != nullptr) {
            ORVAShareDBClose(pShareDb);
        }
        for (ORVASHARE *p : rgShares) {
            ORVAShareFree(p);
        }
        ORVAShareFree(pShare);
        OLIBCSzHashFree(pshDone);
    });
    if (pShareDb == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        return -1;
    }
    for (;;) {
        if (ORVAShareDBCursorGet(pShareDb, &pShare) != 0) {
            if (OLIBCErrGet() == ORVA_ERR_DB_END) {
                break;
            }
            if (fNamed) {
                ORVA_LOG("ORVAShareDBCursorGet() error. orvaerr=0x%04X", OLIBCErrGet());
            }
            return -1;
        }
        // A name seen before is skipped; pShare keeps that record for the next cursor call or the
        // cleanup.
        if (OLIBCSzHashGetValue(pshDone, pShare->szName) != nullptr) {
            continue;
        }
        if (OLIBCSzHashSetValue(&pshDone, pShare->szName, "1") < 0) {
            ORVA_LOG("HashSetValue failed.");
            return -1;
        }
        rgShares.push_back(pShare);
        // The vector's cleanup frees the record now; a pointer left here would free it twice.
        pShare = nullptr;
    }
    for (ORVASHARE *pCur : rgShares) {
        // The order must match the copy below: 0 invalid users, 1 write list, 2 read list.
        char *ORVASHARE::*rgLists[3] = {&ORVASHARE::szInvalidUsers, &ORVASHARE::szWriteList, &ORVASHARE::szReadList};
        ListChange rgChange[3];
        bool fChanged = false;
        for (int i = 0; i < 3; i++) {
            const char *szList = pCur->*rgLists[i] != nullptr ? pCur->*rgLists[i] : "";
            rgChange[i].szOld = szList;
            const int r = pfnRewrite(szList, &rgChange[i].szNew, pCtx);
            if (r < 0) {
                return -1;
            }
            // Only 1 counts as a change; one changed list is enough to store the share.
            fChanged = fChanged || r == 1;
        }
        if (!fChanged) {
            continue;
        }
        // A shallow copy that borrows its strings from pCur and rgChange, so it is not freed
        // itself. All three lists come from the callback, also those it reported as unchanged.
        ORVASHARE copy = *pCur;
        copy.szInvalidUsers = rgChange[0].szNew;
        copy.szWriteList = rgChange[1].szNew;
        copy.szReadList = rgChange[2].szNew;
        if (ORVAShareDBSet(pShareDb, pCur->szName, &copy) != 0) {
            if (fNamed) {
                ORVA_LOG("ORVAShareDBSet %s failed. orvaerr=0x%04X", pCur->szName, OLIBCErrGet());
            } else {
                ORVA_LOG("ORVAShareDBSet failed. orvaerr=0x%04X", OLIBCErrGet());
            }
            return -1;
        }
    }
    // Dumps even when no share changed, but not when the database held none.
    if (!rgShares.empty() && ORVAShareDBDump(pShareDb) != 0) {
        ORVA_LOG("ORVAShareDBDump failed. orvaerr=0x%04X", OLIBCErrGet());
        return -1;
    }
    return 0;
}
