#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "orva/errcheck.h"
#include "orva/ownfile.h"
#include "sms_internal.h"

namespace {

const char *const kRateFiles[] = {"/tmp/LastSmsTime.Surveillance", "/tmp/LastSmsTime.Management"};
constexpr int kLockTries = 151;
constexpr int kRemakeTries = 4;

bool LockTaken(int fd)
{
    for (int i = 0; i < kLockTries; ++i) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            return true;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            return false;
        }
        usleep(10000);
    }
    return false;
}

// Only root can open it: a lock held on it would stop every message.
int NoOthersAccess(const struct stat *pst)
{
    return (pst->st_mode & 077) == 0;
}

// A fixed "/tmp" name: never through a link, only root's own file that no
// one else can open. What is refused there (a link, a FIFO, a folder,
// another user's file, root's file others can read) is taken away and
// root's own made, else one planted entry would stop the messages until the
// next boot; never what another check made meanwhile, whose lock may be
// held.
int OpenRateFile(const char *szPath)
{
    const int fd = OLIBCFileOwnOpen(szPath, O_RDWR, 0);
    struct stat st;
    if (fd >= 0 && fstat(fd, &st) == 0 && NoOthersAccess(&st)) {
        return fd;
    }
    if (fd >= 0) {
        close(fd);
    } else if (errno != ENOENT && errno != ELOOP && errno != EINVAL && errno != EPERM && errno != EISDIR) {
        return -1;
    }
    const OLIBFILEOWNNAME name = {0, O_RDWR, 0600, NoOthersAccess};
    const int fdMade = OLIBCFileOwnNameRemake(szPath, &name, 1);
    if (fdMade < 0) {
        ORVA_LOG("Failed to remake %s (%m)", szPath);
    }
    return fdMade;
}

// Whether the name still holds the file open at fd: a check that locked a
// file taken away meanwhile has not held the name's lock.
bool StillAtName(int fd, const char *szPath)
{
    struct stat stFd;
    struct stat stName;
    return fstat(fd, &stFd) == 0 && lstat(szPath, &stName) == 0 && stFd.st_dev == stName.st_dev &&
           stFd.st_ino == stName.st_ino;
}

}  // namespace

extern "C" int ORVASmsIntervalCheck(int fRateLimit, int minutes, int category)
{
    if (fRateLimit == 0) {
        return 0;
    }
    if (category != ORVA_SMS_CATEGORY_SURVEILLANCE && category != ORVA_SMS_CATEGORY_MANAGEMENT) {
        return -1;
    }
    const char *szPath = kRateFiles[category];
    int fd = -1;
    orva::ScopeExit closeFd([&] {
        if (fd >= 0) {
            close(fd);
        }
    });
    // One hold spans the read, the comparison and the rewrite, so two
    // processes can never both pass.
    for (int i = 0; i < kRemakeTries && fd < 0; ++i) {
        fd = OpenRateFile(szPath);
        if (fd < 0) {
            ORVA_LOG("Failed to open /tmp/LastSmsTime");
            return -1;
        }
        if (!LockTaken(fd)) {
            ORVA_LOG("Failed to get last sms time");
            return -1;
        }
        if (!StillAtName(fd, szPath)) {
            close(fd);
            fd = -1;
        }
    }
    if (fd < 0) {
        ORVA_LOG("Failed to open /tmp/LastSmsTime");
        return -1;
    }
    char szLast[1024];
    ssize_t cb = pread(fd, szLast, sizeof(szLast) - 1, 0);
    if (cb < 0) {
        ORVA_LOG("Failed to get last sms time");
        return -1;
    }
    szLast[cb] = '\0';
    szLast[strcspn(szLast, "\n")] = '\0';
    time_t now = time(nullptr);
    // An empty file (just made) holds no last time.
    if (szLast[0] != '\0') {
        long long last = strtoll(szLast, nullptr, 10);
        if (static_cast<long long>(now) - last < static_cast<long long>(minutes) * 60) {
            return -1;
        }
    }
    char szNow[32];
    int cbNow = snprintf(szNow, sizeof(szNow), "%ld", static_cast<long>(now));
    if (ftruncate(fd, 0) != 0 || pwrite(fd, szNow, static_cast<size_t>(cbNow), 0) != cbNow) {
        ORVA_LOG("Failed to set last sms time (%d)", static_cast<int>(now));
        return -1;
    }
    return 0;
}
