/*
 * Tells the indexer program of an added, removed or renamed path, with option and arguments chosen
 * from the mode, from which paths are indexed and from whether one lies in the recycle bin. The
 * program runs in a grandchild, so the caller waits only for a short-lived child; when that start
 * is known to have failed, it is launched from the calling process instead. The SIGCHLD action is
 * changed for the whole process around the fork and wait, then put back. Callers get no result.
 */
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "orva/ea.h"
#include "orva/errcheck.h"
#include "orva/index.h"
#include "orva/lock.h"
#include "orva/proc.h"

namespace {

constexpr int kIndexPathSize = 4096;

const char *OptionOfMode(int mode)
{
    switch (mode) {
    case ORVA_EA_INDEX_ADD_FILE:
        return "-a";
    case ORVA_EA_INDEX_ADD_FOLDER:
        return "-A";
    case ORVA_EA_INDEX_DEL_FILE:
        return "-d";
    case ORVA_EA_INDEX_DEL_FOLDER:
        return "-D";
    case ORVA_EA_INDEX_RENAME:
        return "-N";
    default:
        return nullptr;
    }
}

void RunIndexer(const char *szOption, const char *szArg1, const char *szArg2)
{
    // AT_EACCESS checks with the effective ids, the ones an exec goes by, rather than the real
    // ones.
    if (faccessat(AT_FDCWD, ORVA_INDEX_PROGRAM, X_OK, AT_EACCESS) != 0 ||
        OLIBCProcExec(ORVA_INDEX_PROGRAM, szOption, szArg1, szArg2, nullptr) < 0) {
        syslog(LOG_ERR, "%s (%d) Failed to run exec. (%s)", ORVA_SRC, __LINE__, strerror(errno));
    }
}

}  // namespace

extern "C" void ORVAEAIndex(const char *szPath, const char *szOldPath, int mode)
{
    if (!ORVAIndexIsMediaSupported() || szPath == nullptr) {
        return;
    }
    const char *szOption = OptionOfMode(mode);
    if (szOption == nullptr) {
        return;
    }
    char szNewBuf[kIndexPathSize];
    const char *szNew = ORVAIndexPathGet(szPath, szNewBuf, sizeof(szNewBuf));
    if (szNew == nullptr) {
        return;
    }
    const char *szArg1 = szNew;
    const char *szArg2 = nullptr;
    char szOldBuf[kIndexPathSize];
    if (mode != ORVA_EA_INDEX_RENAME) {
        if (ORVAIndexIsIndexedPath(szNew, nullptr) != 1) {
            return;
        }
    } else {
        if (szOldPath == nullptr) {
            syslog(LOG_ERR, "%s (%d) Require both old and new names.", ORVA_SRC, __LINE__);
            return;
        }
        const char *szOld = ORVAIndexPathGet(szOldPath, szOldBuf, sizeof(szOldBuf));
        if (szOld == nullptr) {
            return;
        }
        int fNewInBin = 0;
        int fOldInBin = 0;
        const int fNewIndexed = ORVAIndexIsIndexedPath(szNew, &fNewInBin) == 1;
        const int fOldIndexed = ORVAIndexIsIndexedPath(szOld, &fOldInBin) == 1;
        if (!fNewIndexed && !fOldIndexed) {
            return;
        }
        if (fNewInBin) {
            // Into the recycle bin: out of the index.
            if (!fOldIndexed) {
                return;
            }
            struct stat st;
            // The type is asked of the new path, because after the rename the old name is gone; if
            // that fails the entry is treated as a file. The old path is the one to drop from the
            // index.
            szOption = stat(szNew, &st) == 0 && S_ISDIR(st.st_mode) ? "-D" : "-d";
            szArg1 = szOld;
        } else if (fOldInBin) {
            // Restored from it: indexed anew.
            if (!fNewIndexed) {
                return;
            }
            szOption = "-A";
        } else {
            // Reached when neither path is in the bin and at least one is indexed: "-N" gets the
            // new path first, then the old.
            szArg2 = szOld;
        }
    }

    // The wait must collect the child even when the caller lets children
    // reap themselves; the caller's action comes back afterwards.
    struct sigaction saOld;
    const bool fAction = sigaction(SIGCHLD, nullptr, &saOld) == 0;
    if (fAction) {
        struct sigaction sa = saOld;
        sa.sa_flags &= ~SA_NOCLDWAIT;
        // An ignored SIGCHLD also makes the system reap children, and waitpid() would fail with
        // ECHILD. SA_SIGINFO is tested first because sa_handler is valid only without it.
        if ((sa.sa_flags & SA_SIGINFO) == 0 && sa.sa_handler == SIG_IGN) {
            sa.sa_handler = SIG_DFL;
        }
        sigaction(SIGCHLD, &sa, nullptr);
    }
    bool fDetached = false;
    const pid_t pid = fork();
    if (pid == 0) {
        const pid_t pidGrandchild = fork();
        // The middle process ends at once, its status telling whether the second fork worked.
        // _exit() keeps it from running the caller's exit handlers or flushing copied stdio
        // buffers.
        if (pidGrandchild != 0) {
            _exit(pidGrandchild < 0 ? 1 : 0);
        }
        // A slow indexer must not keep the caller's named locks.
        OLIBCFileLockCloseAll();
        RunIndexer(szOption, szArg1, szArg2);
        _exit(0);
    }
    if (pid > 0) {
        int status = 0;
        pid_t rc;
        while ((rc = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
        }
        // A wait that fails tells nothing: the indexer may be running.
        fDetached = rc != pid || WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    if (fAction) {
        sigaction(SIGCHLD, &saOld, nullptr);
    }
    // False only when the first fork failed or the child exited non-zero, so no detached indexer
    // exists and this run cannot be a second one.
    if (!fDetached) {
        ORVA_ERR_SET(ORVA_ERR_EA_INDEX_SYNC);
        RunIndexer(szOption, szArg1, szArg2);
    }
}
