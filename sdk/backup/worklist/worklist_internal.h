// Private pieces of the share working list: the registration and check
// steps, the removal under a held lock, and the opening of the list, its
// lock and the wait markers.
#ifndef ORVA_WORKLIST_INTERNAL_H
#define ORVA_WORKLIST_INTERNAL_H

#include <stdio.h>
#include <sys/file.h>
#include <sys/types.h>
#include <unistd.h>

#include <functional>

#include "../bkpconf/bkpconf_internal.h"
#include "orva/bkpwork.h"
#include "orva/hash.h"
#include "orva/list.h"

// The entry format of the list's sections.
#define WORKLIST_ENTRY_FORMAT "%s=%s\n"
// Bytes of the string hash that holds one section.
#define WORKLIST_HASH_SIZE 1024

// Registers the calling process with szState in every share's section. The
// caller holds the list's lock. 0, or -1 (the entries made by this call are
// taken back).
int addShareWorkingState(const OLIBSZLIST *pslShares, const char *szState);
// 1 when a share of the list holds a live process in szBusy; otherwise the
// caller is registered with szState and the result is 0. -1 on failure.
// Takes and releases the list's lock.
int checkShareWorkingState(const OLIBSZLIST *pslShares, const char *szState, const char *szBusy);
// Removes the caller and every dead process from the sections of the first
// nShares shares. The caller holds the lock. 0 or -1.
int WorkListRemoveLocked(const OLIBSZLIST *pslShares, int nShares);

// Opens szPath for reading and writing, creating it with mode (whatever the
// umask) when missing, never through a link; only root's own regular file
// with one name is accepted, in a "/tmp/backup" of root's that no one else
// may write (made when missing). The descriptor, or -1 with errno.
int WorkListOpen(const char *szPath, mode_t mode);
// Opens the list's lock as WorkListOpen does, 0600: root's own file that no
// one else may open. One that others may open is replaced. The descriptor,
// or -1 with errno.
int WorkListLockOpen(void);
// flock that waits through signals. 0 or -1.
int WorkListFlock(int fd, int op);
// Whether every entry of a section, written in the entry format, reads back
// into the same section: a key beginning with '[' would start a new one.
bool WorkListEntriesReadBack(const OLIBSZHASH *pshSection);
// The process id a section key names, or 0 when it names none.
pid_t WorkListKeyPid(const char *szKey);
// The share name at index i of the list, NULL for a hole or an empty item.
const char *WorkListShare(const OLIBSZLIST *pslShares, int i);

using WorkListSectionFn = std::function<int(const char *szShare, int cEntries, OLIBSZHASH **ppshSection)>;
// Walks the sections of the first nShares shares of the list (holes passed
// over), each read into a hash (reset first) that onSection gets with the
// share and the section's entry count (0: none yet); 0 walks on, any other
// result stops the walk with it. A section that cannot be read stops it with
// -1. Logs name szSrc:line. *piStop (null allowed): the index the walk
// stopped at, or the end. The result: 0, or the one that stopped it.
int WorkListSectionWalk(const OLIBSZLIST *pslShares, int nShares, const WorkListSectionFn &onSection, int *piStop,
                        const char *szSrc, int line);

// Runs work() with the list's lock held and the list present. The list is
// replaced by every rewrite, so the lock lives on a companion file that is
// never renamed. szOpenFailed is the caller's log text for a file that
// cannot be opened ("%s": its path). work's result, or -1.
template <typename F>
int WorkListUnderLock(const char *szOpenFailed, F work)
{
    auto openFailed = [szOpenFailed](const char *szPath) {
        char szText[512];
        snprintf(szText, sizeof(szText), szOpenFailed, szPath);
        BKP_LOG(BKP_LOG_GENERAL, "%s", szText);
    };
    const int fdLock = WorkListLockOpen();
    if (fdLock < 0) {
        openFailed(ORVA_BKP_WORKING_LOCK);
        return -1;
    }
    if (WorkListFlock(fdLock, LOCK_EX) != 0) {
        BKP_LOG(BKP_LOG_GENERAL, "File lock failed. [%s]", ORVA_BKP_WORKING_LOCK);
        close(fdLock);
        return -1;
    }
    int ret = -1;
    const int fdList = WorkListOpen(ORVA_BKP_WORKING_LIST, 0644);
    if (fdList < 0) {
        openFailed(ORVA_BKP_WORKING_LIST);
    } else {
        ret = work();
        close(fdList);
    }
    if (WorkListFlock(fdLock, LOCK_UN) != 0) {
        BKP_LOG(BKP_LOG_GENERAL, "File lock failed. [%s]", ORVA_BKP_WORKING_LOCK);
        ret = -1;
    }
    close(fdLock);
    return ret;
}

#endif
