/*
 * Has the library create the space's replica over szDevice, loading it on demand.
 */
#include "orva/errcheck.h"
#include "ha_internal.h"

extern "C" int ORVAHASpaceCreateDl(const char *szSpacePath, const char *szDevice)
{
    return orva::ha::CallDl<PFN_ORVAHASpaceCreate>("ORVAHASpaceCreate", ORVA_SRC, __LINE__, szSpacePath, szDevice);
}
