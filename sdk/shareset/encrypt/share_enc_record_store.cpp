// Storing a record that an action looked up itself.
#include "orva/errcheck.h"
#include "orva/share_set.h"
#include "share_enc_internal.h"

int ShareEncRecordStore(ORVASHARE *pShare)
{
    // The share set runs its plugins and keeps smb.conf and the cache in step.
    if (ORVAShareSet(pShare->szName, pShare, nullptr) != 0) {
        ORVA_LOG("ORVAShareSet(%s) failed, orvaerr=0x%04X", pShare->szName, OLIBCErrGet());
        return -1;
    }
    return 0;
}
