#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <unistd.h>

#include "novator/updt.h"
#include "orva/ownfile.h"

namespace {

// Opened for update (made 0644 when missing); the text goes at the start
// of the file and what a longer text left behind stays. The files have
// fixed names under "/tmp": a link or another user's file there is refused.
FILE *OpenForUpdate(const char *szPath)
{
    int fd = OLIBCFileOwnOpen(szPath, O_RDWR | O_CREAT, 0644);
    if (fd < 0) {
        return nullptr;
    }
    FILE *fp = fdopen(fd, "r+");
    if (fp == nullptr) {
        close(fd);
    }
    return fp;
}

bool TryLock(int fd)
{
    return flock(fd, LOCK_EX | LOCK_NB) == 0;
}

}  // namespace

extern "C" int UPDTWriteFileLocked(const char *szPath, const char *szText, int fRetry)
{
    if (szPath == nullptr || szText == nullptr) {
        return -1;
    }
    FILE *fp = OpenForUpdate(szPath);
    if (fp == nullptr) {
        return -1;
    }
    int fd = fileno(fp);
    bool fLocked = TryLock(fd);
    if (!fLocked && fRetry) {
        // 20 retries, the first at once, each failed one followed by 337 us:
        // a reader holding the lock for a few milliseconds is waited out, a
        // stuck one drops this write.
        for (int i = 0; i < 20 && !fLocked; i++) {
            fLocked = TryLock(fd);
            if (!fLocked) {
                usleep(337);
            }
        }
    }
    if (!fLocked) {
        fclose(fp);
        return -2;
    }
    int ret = 0;
    // Flushed while locked, so the lock covers the bytes themselves.
    if (fputs(szText, fp) == EOF || fflush(fp) != 0) {
        ret = -3;
    }
    flock(fd, LOCK_UN);
    if (fclose(fp) != 0 && ret == 0) {
        ret = -3;
    }
    return ret;
}
