/*
 * Runs a program with its output directed into the caller's variables, which are cleared before
 * the start.
 */
#include "orva/proc.h"
#include "raid_internal.h"

int ORVARaidIExecOut(const char *szPath, char *const rgszArgv[], char **pszOut, size_t *pcbOut)
{
    *pszOut = nullptr;
    *pcbOut = 0;
    OLIBPROCIO io = OLIBPROCIO_INIT;
    io.ppszStdout = pszOut;
    io.pcbStdout = pcbOut;
    return OLIBCProcExecIO(szPath, rgszArgv, &io);
}
