#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "worklist_internal.h"

int WorkListOpen(const char *szPath)
{
    // Root writes here: a link planted at any of these names must not
    // make it create or append to the link's target.
    for (int attempt = 0; attempt < 8; attempt++) {
        int fd = open(szPath, O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0 && errno == ENOENT) {
            fd = open(szPath, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644);
            if (fd < 0 && errno == EEXIST) {
                continue;  // made by another process meanwhile
            }
            if (fd >= 0 && fchmod(fd, 0644) != 0) {
                int err = errno;
                close(fd);
                unlink(szPath);
                errno = err;
                return -1;
            }
        }
        if (fd < 0) {
            return -1;
        }
        struct stat st;
        int err = fstat(fd, &st) != 0 ? errno : (S_ISREG(st.st_mode) ? 0 : EINVAL);
        if (err != 0) {
            close(fd);
            errno = err;
            return -1;
        }
        return fd;
    }
    return -1;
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
