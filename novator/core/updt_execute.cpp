#include <stdlib.h>
#include <sys/wait.h>
#include <syslog.h>

#include "novator/updt.h"
#include "orva/errcheck.h"

extern "C" int UPDTExecute(const char *szCmd)
{
    if (szCmd == nullptr) {
        return -1;
    }
    int ws = system(szCmd);
    if (ws == -1) {
        ORVA_LOG("%s(%d): failed to execute cmd=[%s], ret = %d", "UPDTExecute", __LINE__, szCmd, -1);
        return -1;
    }
    // Only a normal exit with status 0 is success; a shell killed by a
    // signal did not finish the command. Such an end is logged as the shell
    // reports it, 128 plus the signal.
    if (WIFEXITED(ws) && WEXITSTATUS(ws) == 0) {
        return 0;
    }
    int status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
    ORVA_LOG("%s(%d): failed to execute cmd=[%s], ret = %d", "UPDTExecute", __LINE__, szCmd, status);
    return -1;
}
