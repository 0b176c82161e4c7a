#include "orva/proc.h"
#include "orva/share.h"

int ShareDirRemoveTree(const char *szPath)
{
    /* A mount below a share folder (a disk, an encrypted folder) is never
     * emptied along with it. */
    char szProg[] = "/bin/rm";
    char szOpt[] = "-Rf";
    char szOneFs[] = "--one-file-system";
    char *const rgszArgv[] = {szProg, szOpt, szOneFs, const_cast<char *>(szPath), nullptr};
    OLIBPROCIO io = OLIBPROCIO_INIT;
    return OLIBCProcExecIO(szProg, rgszArgv, &io);
}
