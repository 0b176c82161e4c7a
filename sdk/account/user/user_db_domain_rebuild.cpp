#include <syslog.h>
#include <unistd.h>

#include "orva/errcheck.h"
#include "orva/wins.h"
#include "user_internal.h"

extern "C" int ORVAUserDBDomainRebuild(int fForce)
{
    // The list is fetched in the background by the domain module; until it
    // is there, this refresh works with the list file as it stands, as right
    // after a fetch was started.
    if (access(ORVA_DOMAIN_USER_LIST, F_OK) != 0) {
        syslog(LOG_INFO, "%s:%d %s not ready, skip rebuilding domain user db.", ORVA_SRC, __LINE__,
               ORVA_DOMAIN_USER_LIST);
        return 0;
    }
    bool fRebuild = fForce != 0;
    if (!fRebuild) {
        ORVAUSERDB *pDb = ORVAUserDBOpen();
        if (pDb == nullptr) {
            ORVA_ERR_SET(ORVA_ERR_OPEN);
            return -1;
        }
        const int changed = OLIBCBdbFileIsChanged(pDb->pPWDName, ORVA_DOMAIN_USER_LIST, 0);
        ORVAUserDBClose(pDb);
        if (changed < 0) {
            ORVA_LOG("OLIBCBdbFileIsChanged [%s] failed", ORVA_DOMAIN_USER_LIST);
            return -1;
        }
        fRebuild = changed == 1;
    }
    if (!fRebuild) {
        return 0;
    }
    if (ORVAUserDBRebuild() != 0) {
        ORVA_LOG("user db rebuild failed, [0x%04X %s:%d]", OLIBCErrGet(), OLIBCErrGetFile(), OLIBCErrGetLine());
        return -1;
    }
    syslog(LOG_INFO, "%s:%d domain user rebuild successful", ORVA_SRC, __LINE__);
    return 1;
}
