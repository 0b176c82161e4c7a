/*
 * Makes a temporary file and returns it as a write stream. The template must be writable and end
 * in "XXXXXX", which mkostemp overwrites with the chosen name.
 */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "orva/errcheck.h"
#include "orva/file.h"

extern "C" FILE *OLIBCFileTempfileOpen(char *szTemplate)
{
    ORVA_CHECK_ARG_QUIET(szTemplate != nullptr, nullptr);
    int fd = mkostemp(szTemplate, O_CLOEXEC);
    if (fd < 0) {
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        return nullptr;
    }
    FILE *fp = fdopen(fd, "w");
    if (fp == nullptr) {
        close(fd);
        // The file already exists by now, so its name goes too.
        unlink(szTemplate);
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        return nullptr;
    }
    return fp;
}
