/*
 * Turns every non-zero result of the share look-up into -1.
 */
#include "index_internal.h"

int FIndexShareOfPath(const char *szPath, ORVASHARE **ppShare)
{
    return ORVAShareGetByAttrStr(szPath, ORVA_SHARE_ATTR_PATH, ppShare) == 0 ? 0 : -1;
}
