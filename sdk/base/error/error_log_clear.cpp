/*
 * Empties the file, or creates it, through O_TRUNC at the open; the sync then pushes that to disk
 * before the close.
 */
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include "orva/error.h"

extern "C" int OLIBCErrLogClear(const char *szPath)
{
    if (szPath == nullptr) {
        return 0;
    }
    int fd = open(szPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return 0;
    }
    FILE *fp = fdopen(fd, "w");
    if (fp == nullptr) {
        return close(fd);
    }
    fflush(fp);
    fsync(fileno(fp));
    return fclose(fp);
}
