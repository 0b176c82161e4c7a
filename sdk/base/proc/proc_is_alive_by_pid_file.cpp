/*
 * Probes the process recorded in a pid file with signal 0, which delivers nothing; any failure of
 * the probe gives 0.
 */
#include "proc_internal.h"

extern "C" int OLIBCProcIsAliveByPidFile(const char *szPath)
{
    return OLIBCProcSignalByPidFile(szPath, 0) == 0 ? 1 : 0;
}
