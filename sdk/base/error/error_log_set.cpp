#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include "orva/errcheck.h"

extern "C" int OLIBCErrLogSet(const char *szPath, const char *szText)
{
    if (szPath == nullptr || szText == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    int fd = open(szPath, O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    FILE *fp = fd < 0 ? nullptr : fdopen(fd, "a+");
    if (fp == nullptr) {
        if (fd >= 0) {
            close(fd);
        }
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        return -1;
    }
    if (fputs(szText, fp) == EOF || fputs("\n", fp) == EOF) {
        ORVA_ERR_SET(ORVA_ERR_WRITE);
        fclose(fp);
        return -1;
    }
    // The appended line is what the caller relies on: a failed flush, sync
    // or close loses it, so it is a failure too.
    int ret = 0;
    if (fflush(fp) != 0 || fsync(fileno(fp)) != 0) {
        ORVA_ERR_SET(ORVA_ERR_WRITE);
        ret = -1;
    }
    if (fclose(fp) != 0 && ret == 0) {
        ORVA_ERR_SET(ORVA_ERR_WRITE);
        ret = -1;
    }
    return ret;
}
