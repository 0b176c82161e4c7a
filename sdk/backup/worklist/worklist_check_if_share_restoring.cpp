/*
 * Registers the caller as backing up unless a live process is restoring one of the shares.
 */
#include "worklist_internal.h"

extern "C" int ORVACheckIfShareRestoring(const OLIBSZLIST *pslShares)
{
    return checkShareWorkingState(pslShares, ORVA_BKP_STATE_BACKINGUP, ORVA_BKP_STATE_RESTORING);
}
