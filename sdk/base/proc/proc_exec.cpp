/*
 * Runs a program with up to four arguments in a session of its own, with its standard descriptors
 * on /dev/null, and waits for its exit status. The child-exit action is changed before the spawn
 * and put back after the wait, so each path past that point must reach the restore.
 */
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "orva/errcheck.h"
#include "proc_internal.h"

extern "C" int OLIBCProcExec(const char *szfProg, const char *szArg1, const char *szArg2, const char *szArg3,
                             const char *szArg4)
{
    ORVA_CHECK_ARG(((void *)0) != szfProg, -1);

    // The child's environment is PATH alone.
    const char *szPath = getenv("PATH");
    char *szPathEnv = nullptr;
    if (szPath != nullptr) {
        // sizeof counts the terminator too: "/bin" gives 4 + 6 = 10 bytes, and the second copy
        // takes the last 5, terminator included.
        size_t cb = strlen(szPath) + sizeof("PATH=");
        szPathEnv = static_cast<char *>(malloc(cb));
        if (szPathEnv == nullptr) {
            ORVA_ERR_SET(ORVA_ERR_PROC_EXEC);
            return -1;
        }
        memcpy(szPathEnv, "PATH=", 5);
        memcpy(szPathEnv + 5, szPath, cb - 5);
    }
    // With PATH unset this is an empty list rather than a null pointer, so the child gets no
    // variables instead of the caller's.
    char *rgszEnv[2] = {szPathEnv, nullptr};
    // The first NULL ends the arguments.
    char *rgszArgv[6] = {const_cast<char *>(szfProg), const_cast<char *>(szArg1), nullptr, nullptr, nullptr,
                         nullptr};
    if (szArg1 != nullptr) {
        rgszArgv[2] = const_cast<char *>(szArg2);
        if (szArg2 != nullptr) {
            rgszArgv[3] = const_cast<char *>(szArg3);
            if (szArg3 != nullptr) {
                rgszArgv[4] = const_cast<char *>(szArg4);
            }
        }
    }

    struct sigaction saOld;
    // Must come before the spawn: with SIGCHLD ignored, the child would be reaped by itself and
    // its status lost.
    if (OLIBCProcIChildWaitBegin(&saOld) != 0) {
        free(szPathEnv);
        ORVA_ERR_SET(ORVA_ERR_PROC_EXEC);
        return -1;
    }
    int ret = -1;
    pid_t pid = -1;
    const int err = OLIBCProcISpawn(&pid, szfProg, rgszArgv, rgszEnv, -1, -1, OLIB_PROC_I_ERR_NULL, true);
    if (err == 0) {
        ret = OLIBCProcIWait(pid);
    } else if (OLIBCProcISpawnUnrun(err)) {
        // A program that could not be executed looks like one that exited with 255; a lack of
        // processes or memory stays -1.
        ret = 255;
    }
    OLIBCProcIChildWaitEnd(&saOld);
    free(szPathEnv);
    if (ret == -1) {
        ORVA_ERR_SET(ORVA_ERR_PROC_EXEC);
    }
    return ret;
}
