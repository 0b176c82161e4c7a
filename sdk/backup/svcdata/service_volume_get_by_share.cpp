#include <string.h>
#include <syslog.h>

#include "orva/errcheck.h"
#include "orva/service_data.h"
#include "orva/share.h"

extern "C" int ORVAServiceVolumeGetByShare(const char *szName, char *szVol, int cbVol)
{
    if (szName == nullptr || szName[0] == '\0' || szVol == nullptr || cbVol < 1) {
        ORVA_LOG("Bad parameters");
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    ORVASHARE *pShare = nullptr;
    const int got = ORVAShareGet(szName, &pShare);
    const orva::ScopeExit freeShare([&] { ORVAShareFree(pShare); });
    if (got != 0) {
        // Only a share that is not there is "no data yet"; a look-up that
        // failed must not let the caller place the data elsewhere.
        return OLIBCErrGet() == ORVA_ERR_SHARE_NOT_EXIST ? 0 : -1;
    }
    const char *szSlash = strrchr(pShare->szPath, '/');
    const size_t cch = szSlash == nullptr ? 0 : static_cast<size_t>(szSlash - pShare->szPath);
    if (cch == 0 || cch >= static_cast<size_t>(cbVol)) {
        ORVA_LOG("Bad path %s of share %s", pShare->szPath, szName);
        ORVA_ERR_SET(cch == 0 ? ORVA_ERR_BAD_ARG : ORVA_ERR_BUFFER_SIZE);
        return -1;
    }
    memcpy(szVol, pShare->szPath, cch);
    szVol[cch] = '\0';
    return 1;
}
