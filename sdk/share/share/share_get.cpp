/*
 * Looks up a share by name. The name and the out-pointer travel in a GetArg through
 * ShareIReadLocked, which calls ReadByName with the database open and the lock held.
 */
#include "orva/errcheck.h"
#include "share_internal.h"

namespace {

struct GetArg {
    const char *szName;
    ORVASHARE **ppShare;
};

int ReadByName(ORVASHAREDB *pShareDb, void *pArg)
{
    GetArg *pGet = static_cast<GetArg *>(pArg);
    return ORVAShareDBGet(pShareDb, pGet->szName, pGet->ppShare);
}

}  // namespace

extern "C" int ORVAShareGet(const char *szName, ORVASHARE **ppShare)
{
    ORVA_CHECK_ARG_QUIET(szName != nullptr && ppShare != nullptr, -1);
    GetArg get = {szName, ppShare};
    return ShareIReadLocked(ReadByName, &get);
}
