/*
 * Returns the recorded line, 0 if set without one.
 */
#include "error_internal.h"

extern "C" int OLIBCErrGetLine(void)
{
    return g_orvaErr.line;
}
