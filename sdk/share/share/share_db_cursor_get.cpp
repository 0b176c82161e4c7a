/*
 * Reads one record through the handle's cursor and unpacks it into the caller's share block. The
 * raw key and value buffers are released on every way out.
 */
#include "orva/errcheck.h"
#include "share_internal.h"

extern "C" int ORVAShareDBCursorGet(ORVASHAREDB *pShareDb, ORVASHARE **ppShare)
{
    ORVA_CHECK_ARG_QUIET(pShareDb != nullptr && pShareDb->pDb != nullptr && ppShare != nullptr, -1);
    void *pKey = nullptr;
    size_t cbKey = 0;
    void *pValue = nullptr;
    size_t cbValue = 0;
    orva::ScopeExit freeBufs([&] {
        OLIBCBdbFree(pKey);
        OLIBCBdbFree(pValue);
    });
    if (OLIBCBdbCursorGet(pShareDb->pDb, 1, &pKey, &cbKey, &pValue, &cbValue) != 0) {
        return -1;
    }
    return ORVAShareDBUnPack(pValue, cbValue, ppShare);
}
