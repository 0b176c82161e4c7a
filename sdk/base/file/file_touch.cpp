#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "orva/errcheck.h"
#include "orva/file.h"

extern "C" int OLIBCFileTouch(const char *szPath)
{
    if (szPath == nullptr) {
        ORVA_LOG("Bad parameters");
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    if (OLIBCFileExist(szPath)) {
        return 0;
    }
    // A file made here gets 0644 whatever the umask; anything else already at
    // the path is opened for writing as it is (never truncated).
    int fd = open(szPath, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
        fchmod(fd, 0644);
    } else if (errno == EEXIST) {
        fd = open(szPath, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);  // a FIFO there never holds us
    }
    if (fd < 0 || close(fd) != 0) {
        ORVA_LOG("file exist: %s, errno=%m", szPath);
        return -1;
    }
    return 0;
}
