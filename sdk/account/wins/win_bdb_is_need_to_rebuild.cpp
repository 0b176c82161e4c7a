/*
 * Decides from the big-endian 32-bit time stored in the database whether its contents are too old.
 */
#include <endian.h>
#include <string.h>
#include <time.h>

#include "orva/errcheck.h"
#include "orva/wins.h"

extern "C" int ORVAWinBdbIsNeedToRebuild(OLIBBDB *pDb)
{
    ORVA_CHECK_ARG_QUIET(((void *)0) != pDb, 0);
    void *pValue = nullptr;
    const int ret = WINIBdbExpireTimeGet(pDb, &pValue);
    if (ret != 0) {
        OLIBCBdbFree(pValue);
        // A missing stamp asks for a rebuild; another read error does not.
        return OLIBCErrGet() == ORVA_ERR_NOT_FOUND ? 1 : 0;
    }
    uint32_t be = 0;
    memcpy(&be, pValue, sizeof(be));
    OLIBCBdbFree(pValue);
    // Unsigned, so a stamp ahead of the clock wraps to a huge age: 10 seconds ahead gives
    // 4294967286.
    const uint32_t age = static_cast<uint32_t>(time(nullptr)) - be32toh(be);
    return age > ORVA_WIN_STALE_SECONDS ? 1 : 0;
}
