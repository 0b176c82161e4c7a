#include <errno.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include "index_internal.h"
#include "orva/errcheck.h"
#include "orva/lock.h"
#include "orva/proc.h"

namespace {

const char *OptionOfMode(int mode)
{
    switch (mode) {
    case ORVA_INDEX_MODE_ADD:
        return "-a";
    case ORVA_INDEX_MODE_DEL:
        return "-D";
    case ORVA_INDEX_MODE_ADD_ALL:
        return "-A";
    case ORVA_INDEX_MODE_O_UPPER:
        return "-O";
    case ORVA_INDEX_MODE_O_LOWER:
        return "-o";
    default:
        return nullptr;
    }
}

// The child: it reports an unknown mode or a failed start itself, since the
// parent does not look at its status.
[[noreturn]] void RunIndexer(const char *szPath, int mode)
{
    const char *szOption = OptionOfMode(mode);
    if (szOption == nullptr) {
        ORVA_LOG("unknow index mode. (%d)", mode);
        _exit(1);
    }
    // The indexer must not hold the caller's named locks.
    OLIBCFileLockCloseAll();
    char *const rgszArgv[] = {const_cast<char *>(ORVA_INDEX_PROGRAM), const_cast<char *>(szOption),
                              const_cast<char *>(szPath), nullptr};
    execv(ORVA_INDEX_PROGRAM, rgszArgv);
    ORVA_LOG("Failed to run orvaindex, mode=%d. reason = %s", mode, strerror(errno));
    _exit(1);
}

}  // namespace

extern "C" void ORVAIndexAdd(const char *szPath, int mode)
{
    if (!ORVAIndexIsMediaSupported() || szPath == nullptr) {
        return;
    }
    char szBuf[FINDEX_PATH_SIZE];
    const char *szIndexPath = szPath;
    if (mode != ORVA_INDEX_MODE_O_UPPER && mode != ORVA_INDEX_MODE_O_LOWER) {
        szIndexPath = ORVAIndexPathGet(szPath, szBuf, sizeof(szBuf));
        if (szIndexPath == nullptr || ORVAIndexIsIndexedPath(szIndexPath, nullptr) != 1) {
            return;
        }
    }
    // The wait must collect the child even when the caller lets children
    // reap themselves; the caller's action comes back afterwards.
    struct sigaction saOld;
    if (sigaction(SIGCHLD, nullptr, &saOld) != 0) {
        return;
    }
    struct sigaction sa = saOld;
    sa.sa_flags &= ~SA_NOCLDWAIT;
    if ((sa.sa_flags & SA_SIGINFO) == 0 && sa.sa_handler == SIG_IGN) {
        sa.sa_handler = SIG_DFL;
    }
    sigaction(SIGCHLD, &sa, nullptr);
    const pid_t pid = OLIBCProcForkCloseIO();
    if (pid == 0) {
        RunIndexer(szIndexPath, mode);
    }
    if (pid > 0) {
        int status;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    sigaction(SIGCHLD, &saOld, nullptr);
}
