#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "orva/errcheck.h"
#include "orva/ownfile.h"
#include "orva/lock.h"
#include "orva/user_files.h"
#include "user_internal.h"

// Marks of this process's own sets: its own marker is never a dead set's.
static int g_cOwnSets = 0;

extern "C" int ORVAUserDBSetBegin(void)
{
    // Only its presence counts: whatever else stands at the "/tmp" name (a
    // link, a FIFO, another user's file) goes, and root's own is made.
    int fd = OLIBCFileOwnOpen(USER_SET_MARK_PATH, O_WRONLY | O_CREAT | O_NONBLOCK, 0600);
    if (fd < 0 && (errno == ELOOP || errno == EINVAL || errno == EPERM) && unlink(USER_SET_MARK_PATH) == 0) {
        fd = OLIBCFileOwnOpen(USER_SET_MARK_PATH, O_WRONLY | O_CREAT | O_NONBLOCK, 0600);
    }
    if (fd < 0) {
        ORVA_LOG("open(%s) = (%d)/%m", USER_SET_MARK_PATH, errno);
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        return -1;
    }
    close(fd);
    g_cOwnSets++;
    return 0;
}

extern "C" void ORVAUserDBSetEnd(void)
{
    if (g_cOwnSets > 0) {
        g_cOwnSets--;
    }
    if (g_cOwnSets == 0 && unlink(USER_SET_MARK_PATH) != 0 && errno != ENOENT) {
        ORVA_LOG("unlink(%s) = (%d)/%m", USER_SET_MARK_PATH, errno);
    }
}

int UserIDeadSetLock(void)
{
    struct stat st;
    if (g_cOwnSets > 0 || lstat(USER_SET_MARK_PATH, &st) != 0) {
        return 0;
    }
    // A set holds lock_pw exclusively from before its marker is made until
    // after it is removed: while this process can hold it shared, no set
    // of another process is running, so the marker is a dead one's.
    const uint32_t code = OLIBCErrGet();
    const char *szFile = OLIBCErrGetFile();
    const int line = OLIBCErrGetLine();
    const int locked = OLIBCFileLock(ORVA_LOCK_PW | ORVA_LOCK_SH | ORVA_LOCK_NB, 0) == 0;
    OLIBCErrSetEx(code, szFile, line);
    return locked ? 1 : 0;
}

void UserIDeadSetUnlock(int fRebuilt)
{
    if (fRebuilt && unlink(USER_SET_MARK_PATH) != 0 && errno != ENOENT) {
        ORVA_LOG("unlink(%s) = (%d)/%m", USER_SET_MARK_PATH, errno);
    }
    OLIBCFileUnlock(ORVA_LOCK_PW);
}
