/*
 * Appends the table of hidden names to the caller's list; names pushed before a failure stay in
 * it.
 */
#include "ea_internal.h"
#include "orva/ea.h"
#include "orva/errcheck.h"

extern "C" int ORVAEAHiddenDirList(OLIBSZLIST **ppslList)
{
    ORVA_CHECK_ARG_QUIET(ppslList != nullptr && *ppslList != nullptr, -1);
    for (size_t i = 0; i < g_cEAHiddenNames; ++i) {
        if (OLIBCSzListPush(ppslList, g_rgszEAHiddenNames[i]) < 0) {
            return -1;
        }
    }
    return 0;
}
