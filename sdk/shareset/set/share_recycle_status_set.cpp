/*
 * Switches the recycle bin of the home folders in the settings, or of a share through the share
 * set, which runs even when the bit already matches.
 */
#include <string.h>

#include "orva/conf.h"
#include "orva/errcheck.h"
#include "orva/share.h"
#include "orva/share_set.h"
#include "share_recycle_internal.h"

extern "C" int ORVAShareRecycleStatusSet(const char *szShare, int on)
{
    ORVA_CHECK_ARG(((void *)0) != szShare, -1);
    if (strcmp(szShare, SHARE_RECYCLE_HOME_NAME) == 0) {
        return OLIBCINFOSetKeyValue(SHARE_RECYCLE_HOME_KEY, on == 1 ? "yes" : "no") == 0 ? 0 : -1;
    }
    return ShareRecycleBitSet(szShare, ORVA_SHARE_RECYCLE_BIN, on, 0);
}
