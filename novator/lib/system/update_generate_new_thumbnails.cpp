#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include "novator/steps.h"
#include "novator/updt.h"
#include "orva/errcheck.h"
#include "orva/file.h"

namespace {

// Replaces the queue with the one line. A link at the queue's name is
// replaced, never written through: the new file is root's with mode 0644,
// while an existing queue file keeps its owner and mode.
void WriteQueue(const char *szQueue, const char *szTarget)
{
    FILE *fpIn = nullptr;
    const int fd = open(szQueue, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        fpIn = fdopen(fd, "r");
    }
    if (fpIn == nullptr) {
        if (fd >= 0) {
            close(fd);
            return;  // a folder or a device: not a queue to replace
        }
        if (errno == ELOOP && unlink(szQueue) != 0) {
            return;
        }
    }
    OLIBFILEREWRITE rw;
    if (OLIBCFileRewriteBegin(&rw, szQueue, fpIn) != 0) {
        return;
    }
    ORVA_LOG("Ready write [%s]", szQueue);
    if (fprintf(rw.fpOut, "R:%s\n", szTarget) < 0) {
        OLIBCFileRewriteAbort(&rw);
        ORVA_LOG("Failed to write [%s]", szQueue);
        return;
    }
    if (OLIBCFileRewriteCommit(&rw) != 0) {
        ORVA_LOG("Failed to write [%s]", szQueue);
    }
}

}  // namespace

extern "C" int UpdateGenerateNewThumbnails(void)
{
    char szTarget[1024] = "";
    const ssize_t cch = readlink("/var/services/photo", szTarget, sizeof(szTarget) - 1);
    if (cch < 0) {
        if (errno == ENOENT) {
            ORVA_LOG("Not found /var/services/photo, skip Generate New Thumbnails");
            return 0;
        }
        ORVA_LOG("Fail to readlink, err=%m");
        return -1;
    }
    szTarget[cch] = '\0';
    // The queue is read line by line: a line break in the target would
    // queue folders of its own.
    if (strpbrk(szTarget, "\r\n") != nullptr) {
        ORVA_LOG("Bad target of /var/services/photo, skip Generate New Thumbnails");
        return -1;
    }
    WriteQueue("/var/spool/thumb_create.queue", szTarget);
    WriteQueue("/var/spool/flv_create.queue", szTarget);
    ORVA_LOG("%s, err: %d", "UpdateGenerateNewThumbnails", 0);
    return 0;
}
