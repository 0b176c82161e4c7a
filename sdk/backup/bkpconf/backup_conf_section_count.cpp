/*
 * Counts the section headers of a job file, which sizes the record array of the reader.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "bkpconf_internal.h"
#include "orva/errcheck.h"
#include "orva/file.h"

extern "C" int ORVABackupConfSectionCount(const char *szFile)
{
    ORVA_CHECK_ARG_QUIET(szFile != nullptr, -1);
    struct stat st;
    // A file that can't be examined, such as a missing one, counts as 0 jobs rather than an error.
    if (stat(szFile, &st) != 0) {
        return 0;
    }
    FILE *fp = fopen(szFile, "re");
    if (fp == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        return -1;
    }
    char *szLine = nullptr;
    size_t cbLine = 0;
    ssize_t cb;
    int count = 0;
    while ((cb = getline(&szLine, &cbLine, fp)) >= 0) {
        if (OLIBCFileIsSectionLine(szLine, static_cast<size_t>(cb))) {
            count++;
        }
    }
    if (szLine != nullptr) {
        // Job lines can hold secrets, so the buffer is wiped before it is freed.
        explicit_bzero(szLine, cbLine);
        free(szLine);
    }
    fclose(fp);
    return count;
}
