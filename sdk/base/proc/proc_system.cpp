/*
 * Runs a command line through the shell and hands back the result of system unchanged; a null
 * command gives 0 without calling it.
 */
#include <stdlib.h>

#include "proc_internal.h"

extern "C" int OLIBCProcSystem(const char *szCmd)
{
    if (szCmd == nullptr) {
        return 0;
    }
    // This is a wait status, not an exit code: on Linux a command exiting with 1 gives 256.
    return system(szCmd);
}
