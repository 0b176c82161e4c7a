/*
 * Tells the reserved section names global, home and printers, in any letter case, from the names
 * of general shares.
 */
#include <initializer_list>
#include <strings.h>

#include "orva/errcheck.h"
#include "share_internal.h"

int ShareSectionTypeGet(const char *szName)
{
    ORVA_CHECK_ARG_QUIET(szName != nullptr, -1);
    for (const char *sz : {"global", "home", "printers"}) {
        if (strcasecmp(szName, sz) == 0) {
            return SHARE_SECTION_RESERVED;
        }
    }
    return SHARE_SECTION_GENERAL;
}
