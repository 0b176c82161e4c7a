/*
 * Returns the code recorded last; reading does not clear it.
 */
#include "error_internal.h"

extern "C" uint32_t OLIBCErrGet(void)
{
    return g_orvaErr.code;
}
