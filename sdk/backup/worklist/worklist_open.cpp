#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "orva/ownfile.h"
#include "worklist_internal.h"

int WorkListOpen(const char *szPath, mode_t mode)
{
    // Root writes here: a link, or a file someone else put at any of these
    // names, must not make it create, append to or trust the file.
    const int fdWork = OLIBCFileOwnDirOpen(ORVA_BKP_WORK_DIR, 0755, 0);
    if (fdWork < 0) {
        return -1;
    }
    close(fdWork);
    return OLIBCFileOwnOpen(szPath, O_RDWR | O_CREAT | O_NONBLOCK, mode);
}

namespace {

// Root's alone: a lock others could open, they could hold for ever.
int NoOthersAccess(const struct stat *pst)
{
    return (pst->st_mode & 077) == 0;
}

}  // namespace

int WorkListLockOpen(void)
{
    const int fd = WorkListOpen(ORVA_BKP_WORKING_LOCK, 0600);
    struct stat st;
    if (fd < 0 || (fstat(fd, &st) == 0 && NoOthersAccess(&st))) {
        return fd;
    }
    close(fd);
    // Made by an earlier build for anyone to open, who may be holding its
    // lock: replaced, never what another process made meanwhile.
    const OLIBFILEOWNNAME name = {0, O_RDWR, 0600, NoOthersAccess};
    return OLIBCFileOwnNameRemake(ORVA_BKP_WORKING_LOCK, &name, 1);
}

int WorkListFlock(int fd, int op)
{
    int rc;
    do {
        rc = flock(fd, op);
    } while (rc != 0 && errno == EINTR);
    return rc;
}

bool WorkListEntriesReadBack(const OLIBSZHASH *pshSection)
{
    for (int32_t i = 0; i < pshSection->nBuckets; i++) {
        const char *szKey = pshSection->slot[i].szKey;
        if (szKey != nullptr && szKey[0] == '[') {
            return false;
        }
    }
    return true;
}

pid_t WorkListKeyPid(const char *szKey)
{
    if (szKey == nullptr || *szKey < '0' || *szKey > '9') {
        return 0;
    }
    char *pEnd = nullptr;
    errno = 0;
    long value = strtol(szKey, &pEnd, 10);
    if (errno != 0 || *pEnd != '\0' || value <= 0 || value > 0x7FFFFFFFL) {
        return 0;
    }
    return static_cast<pid_t>(value);
}

const char *WorkListShare(const OLIBSZLIST *pslShares, int i)
{
    const char *sz = pslShares->item[i];
    return sz == pslShares->pEmpty || sz == nullptr || *sz == '\0' ? nullptr : sz;
}
