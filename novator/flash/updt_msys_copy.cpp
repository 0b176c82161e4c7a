/*
 * Writes a source file onto a numbered flash device through dd, and lets callers test beforehand
 * that the source opens.
 */
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include "flash_internal.h"

namespace updt {

int MSysCopy(const char *szSrc, int mtd, uint32_t units)
{
    char szIf[640];
    char szOf[32];
    char szCount[32];
    char szCmd[1024];
    snprintf(szIf, sizeof(szIf), "if=%s", szSrc);
    snprintf(szOf, sizeof(szOf), "of=/dev/mtd%d", mtd);
    // This text merely stands for the command in the log; dd receives the separate arguments
    // below.
    snprintf(szCmd, sizeof(szCmd), "/bin/dd if=\"%s\" of=\"/dev/mtd%d\" bs=16384", szSrc, mtd);
    // Zero means no limit, so dd runs to the end of the source; 3 units stop it after 3 * 16384 =
    // 49152 bytes.
    if (units == 0) {
        return UPDTExecuteArgv(szCmd, "/bin/dd", szIf, szOf, "bs=16384", nullptr) == 0 ? 0 : -1;
    }
    snprintf(szCount, sizeof(szCount), "count=%u", units);
    return UPDTExecuteArgv(szCmd, "/bin/dd", szIf, szOf, "bs=16384", szCount, nullptr) == 0 ? 0 : -1;
}

bool MSysSourceReadable(const char *szSrc, const char *szFunc)
{
    int fd = open(szSrc, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        syslog(LOG_ERR, "%s(%d): fail to open %s, errno = %d", szFunc, __LINE__, szSrc, errno);
        return false;
    }
    close(fd);
    return true;
}

}  // namespace updt
