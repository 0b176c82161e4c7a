/*
 * Switches the ORVA_SHARE_RECYCLE_ADMIN bit of one share, skipping the share set when the bit
 * already has the wanted value.
 */
#include <string.h>

#include "orva/errcheck.h"
#include "orva/share.h"
#include "orva/share_set.h"
#include "share_recycle_internal.h"

extern "C" int ORVAShareRecycleAdminOnlySet(const char *szShare, int on)
{
    ORVA_CHECK_ARG(((void *)0) != szShare, -1);
    if (strcmp(szShare, SHARE_RECYCLE_HOME_NAME) == 0) {
        return 0;  // the home folders have no such switch
    }
    return ShareRecycleBitSet(szShare, ORVA_SHARE_RECYCLE_ADMIN, on, 1);
}
