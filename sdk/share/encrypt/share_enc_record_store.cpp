// Storing a record that an action looked up itself.
#include "orva/errcheck.h"
#include "share_enc_internal.h"

// The share set is not part of this library yet: a looked-up record whose
// state would change cannot be stored, so such an action is refused before
// it acts rather than reporting a state the database does not hold.
int ShareEncCanStore(void)
{
    return 0;
}

int ShareEncRecordStore(ORVASHARE *pShare)
{
    ORVA_LOG("ORVAShareSet(%s) failed, orvaerr=0x%04X", pShare->szName, ORVA_ERR_SHARE_ENC_ACTION);
    ORVA_ERR_SET(ORVA_ERR_SHARE_ENC_ACTION);
    return -1;
}
