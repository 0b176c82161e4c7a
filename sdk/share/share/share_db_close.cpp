/*
 * Closes the database, if there is one, and frees the handle even when closing fails, so it must
 * not be used or closed again.
 */
#include <stdlib.h>

#include "orva/errcheck.h"
#include "orva/share.h"

extern "C" int ORVAShareDBClose(ORVASHAREDB *pShareDb)
{
    ORVA_CHECK_ARG_QUIET(pShareDb != nullptr, -1);
    int ret = 0;
    if (pShareDb->pDb != nullptr) {
        ret = OLIBCBdbClose(pShareDb->pDb);
    }
    free(pShareDb);
    return ret;
}
