/*
 * Reports format progress from a small text file in /tmp whose name is derived from the device.
 * The first line must hold two numbers as "done/total"; the outputs are written only when both
 * parse.
 */
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "fs_internal.h"
#include "orva/errcheck.h"
#include "orva/fs.h"
#include "orva/ownfile.h"

extern "C" int ORVAFSMkfsStatusGet(const char *szDev, uint64_t *pullDone, uint64_t *pullTotal)
{
    ORVA_CHECK_ARG_QUIET(nullptr != szDev && nullptr != pullDone && nullptr != pullTotal, -1);
    char szName[128];
    // "/dev/vg1/lv" gives "vg1.lv", so the file is "/tmp/mkfs.progress.vg1.lv".
    ORVA_CHECK_ARG_QUIET(0 == ORVAFSIProgressName(szDev, szName, sizeof(szName)), -1);
    char szFile[160];
    snprintf(szFile, sizeof(szFile), "/tmp/mkfs.progress.%s", szName);
    // A fixed "/tmp" name: only root's own file, never waiting on a FIFO.
    const int fd = OLIBCFileOwnOpen(szFile, O_RDONLY | O_NONBLOCK, 0);
    FILE *fp = fd >= 0 ? fdopen(fd, "r") : nullptr;
    if (fp == nullptr) {
        // When fdopen fails the descriptor still belongs to this function.
        if (fd >= 0) {
            close(fd);
        }
        ORVA_ERR_SET(errno == ENOENT ? kFsErrNoFile : ORVA_ERR_OPEN);
        syslog(LOG_DEBUG, "%s:%d Failed to open file: %s , errno : %m", ORVA_SRC, __LINE__, szFile);
        return -1;
    }
    char szLine[64] = "";
    // An empty file becomes an empty line and so ends as a parse error below.
    if (fgets(szLine, sizeof(szLine), fp) == nullptr) {
        szLine[0] = '\0';
    }
    fclose(fp);
    szLine[strcspn(szLine, "\n")] = '\0';
    unsigned long long ullDone = 0, ullTotal = 0;
    // "300/1200" converts two values; "300/" converts one and is refused.
    if (sscanf(szLine, "%llu/%llu", &ullDone, &ullTotal) != 2) {
        ORVA_ERR_SET(kFsErrParse);
        ORVA_LOG("Failed to sscanf '%s' from file: %s , errno : %m", szLine, szFile);
        return -1;
    }
    *pullDone = ullDone;
    *pullTotal = ullTotal;
    return 0;
}
