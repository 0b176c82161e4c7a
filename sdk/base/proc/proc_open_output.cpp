#include <fcntl.h>

#include "orva/ownfile.h"
#include "proc_internal.h"

int OLIBCProcIOpenOutput(const char *szPath)
{
    // Pid files and outputs have fixed names, some under "/tmp".
    return OLIBCFileOwnOpen(szPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
}
