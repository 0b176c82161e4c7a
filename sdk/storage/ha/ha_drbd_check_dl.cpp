/*
 * Has the library write the name of the space's replica device into szOut.
 */
#include "orva/errcheck.h"
#include "ha_internal.h"

extern "C" int ORVAHADrbdCheckDl(const char *szSpacePath, char *szOut, int cbOut)
{
    return orva::ha::CallDl<PFN_ORVADrbdNameGet>("ORVADrbdNameGet", ORVA_SRC, __LINE__, szSpacePath, szOut, cbOut);
}
