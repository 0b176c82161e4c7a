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

// Root's own rate file as the check keeps it.
bool IsRootsOwn(const struct stat &st)
{
    return S_ISREG(st.st_mode) && st.st_uid == geteuid() && st.st_nlink == 1 && (st.st_mode & 077) == 0;
}

// A fixed "/tmp" name: never through a link, only root's own file that no
// one else can open, since a lock held on it would stop every message. What
// is refused there (a link, a FIFO, a folder, another user's file, root's
// file others can read) is taken away and root's own made, else one planted
// entry would stop the messages until the next boot; one planted again
// before the create is taken away again, a few times.
int OpenRateFile(const char *szPath)
{
    for (int i = 0; i < kRemakeTries; ++i) {
        const int fd = OLIBCFileOwnOpen(szPath, O_RDWR | O_CREAT, 0600);
        if (fd >= 0) {
            struct stat st;
            if (fstat(fd, &st) == 0 && (st.st_mode & 077) == 0) {
                return fd;
            }
            close(fd);
        } else if (errno != ELOOP && errno != EINVAL && errno != EPERM && errno != EISDIR) {
            return -1;
        }
        // Another check may have made its file there meanwhile: that one stays.
        struct stat st;
        if (lstat(szPath, &st) == 0 && IsRootsOwn(st)) {
            continue;
        }
        if (OLIBCFileRemoveTree(szPath) != 0) {
            ORVA_LOG("Failed to remove %s (%m)", szPath);
        }
    }
    return -1;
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
    int fd = OpenRateFile(szPath);
    if (fd < 0) {
        ORVA_LOG("Failed to open /tmp/LastSmsTime");
        return -1;
    }
    orva::ScopeExit closeFd([&] { close(fd); });
    // One hold spans the read, the comparison and the rewrite, so two
    // processes can never both pass.
    if (!LockTaken(fd)) {
        ORVA_LOG("Failed to get last sms time");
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
