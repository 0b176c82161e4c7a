/*
 * Hands back the library's own delete result; HADelete takes any non-zero value as failure.
 */
#include "orva/errcheck.h"
#include "ha_internal.h"

extern "C" int ORVAHASpaceDeleteDl(const char *szSpacePath)
{
    return orva::ha::CallDl<PFN_ORVAHASpaceDelete>("ORVAHASpaceDelete", ORVA_SRC, __LINE__, szSpacePath);
}
