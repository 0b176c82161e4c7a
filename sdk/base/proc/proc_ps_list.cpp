#include <stdlib.h>

#include "proc_internal.h"

char *OLIBCProcIPsList(const char *szOption)
{
    char szProg[] = "/bin/ps";
    char *rgszArgv[] = {szProg, const_cast<char *>(szOption), nullptr};
    char *szOut = nullptr;
    OLIBPROCIO io = OLIBPROCIO_INIT;
    io.ppszStdout = &szOut;
    // Its exit status does not matter: whatever it listed is the answer.
    if (OLIBCProcExecIO(szProg, rgszArgv, &io) < 0) {
        return nullptr;
    }
    return szOut;
}
