/*
 * Reports whether the process listing has a line matching a name; a failed listing (-1) counts as
 * not alive.
 */
#include "orva/errcheck.h"
#include "proc_internal.h"

extern "C" int OLIBCProcIsProcAlive(const char *szName)
{
    ORVA_CHECK_ARG(((void *)0) != szName, 0);
    int32_t rgPids[256];
    return OLIBCProcPs(szName, rgPids, 256) > 0 ? 1 : 0;
}
