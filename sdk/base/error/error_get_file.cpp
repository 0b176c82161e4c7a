/*
 * Returns the recorded file name, null if set without one.
 */
#include "error_internal.h"

extern "C" const char *OLIBCErrGetFile(void)
{
    return g_orvaErr.szFile;
}
