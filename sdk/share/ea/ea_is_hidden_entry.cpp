/*
 * Spares names not beginning with '@' or '.' the heap copy ORVAEAIsHiddenDir makes.
 */
#include "orva/ea.h"
#include "orva/errcheck.h"

extern "C" int ORVAEAIsHiddenEntry(const char *szName)
{
    ORVA_CHECK_ARG_QUIET(szName != nullptr, -1);
    if (szName[0] != '@' && szName[0] != '.') {
        return 0;
    }
    return ORVAEAIsHiddenDir(szName);
}
