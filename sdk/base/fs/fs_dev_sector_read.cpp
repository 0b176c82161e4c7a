#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <syslog.h>
#include <unistd.h>

#include "orva/errcheck.h"
#include "orva/fs.h"

namespace {

constexpr size_t kcbSector = 512;

// Reads up to cb bytes, across interruptions and partial reads.
ssize_t ReadFull(int fd, unsigned char *pBuf, size_t cb)
{
    size_t cbDone = 0;
    while (cbDone < cb) {
        ssize_t r = read(fd, pBuf + cbDone, cb - cbDone);
        if (r < 0 && errno == EINTR) {
            continue;
        }
        if (r <= 0) {
            return cbDone > 0 ? static_cast<ssize_t>(cbDone) : r;
        }
        cbDone += static_cast<size_t>(r);
    }
    return static_cast<ssize_t>(cbDone);
}

}  // namespace

// The disk library's sector read lives here, at the bottom, because the
// file-system probes need it too; its messages keep the disk library's name.
extern "C" int ORVAFSDevSectorRead(const char *szDev, uint64_t sector, void *pBuf)
{
    static const char kszFunc[] = "ORVAReadOneSectorFromDev";
    ORVA_CHECK_ARG_QUIET(nullptr != szDev && nullptr != pBuf, -1);
    char szPath[128];
    int cb = strncmp(szDev, "/dev/", 5) == 0 ? snprintf(szPath, sizeof(szPath), "%s", szDev)
                                             : snprintf(szPath, sizeof(szPath), "/dev/%s", szDev);
    // A cut path would name another device.
    ORVA_CHECK_ARG_QUIET(0 <= cb && cb < static_cast<int>(sizeof(szPath)), -1);

    int fd = open(szPath, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        syslog(LOG_ERR, "%s(%d): failed to open device [%s] (errno = %d)", kszFunc, __LINE__, szPath, errno);
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        return -1;
    }
    orva::ScopeExit closeFd([fd] { close(fd); });
    if (sector != 0) {
        // 64-bit offset: sectors beyond 4 GiB are read where they lie.
        bool fFits = sector <= static_cast<uint64_t>(INT64_MAX) / kcbSector;
        if (!fFits) {
            errno = EOVERFLOW;
        }
        if (!fFits || lseek(fd, static_cast<off_t>(sector * kcbSector), SEEK_SET) < 0) {
            syslog(LOG_ERR, "%s(%d): failed to seek device [%s] (errno = %d)", kszFunc, __LINE__, szPath, errno);
            return -1;
        }
    }
    if (ReadFull(fd, static_cast<unsigned char *>(pBuf), kcbSector) !=
        static_cast<ssize_t>(kcbSector)) {
        syslog(LOG_ERR, "%s(%d): failed to read device [%s] (errno = %d)", kszFunc, __LINE__, szPath, errno);
        ORVA_ERR_SET(ORVA_ERR_DB_IO);
        return -1;
    }
    return 0;
}
