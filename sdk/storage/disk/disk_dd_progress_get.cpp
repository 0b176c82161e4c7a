#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "orva/disk.h"
#include "orva/errcheck.h"

extern "C" int ORVADiskDdProgressGet(const char *szPath, uint64_t *pullCopiedMiB, uint64_t *pullTotalMiB)
{
    if (szPath == nullptr || pullCopiedMiB == nullptr || pullTotalMiB == nullptr) {
        ORVA_LOG("Bad parameters");
        return -1;
    }
    const char *szSlash = strrchr(szPath, '/');
    const char *szName = szSlash != nullptr ? szSlash + 1 : szPath;
    char szFile[64];
    int cb = snprintf(szFile, sizeof(szFile), "/tmp/orvadd.%s", szName);
    if (cb < 0 || cb >= static_cast<int>(sizeof(szFile))) {
        // A cut name would be another device's progress.
        ORVA_LOG("Bad parameters");
        return -1;
    }
    FILE *fp = fopen(szFile, "re");
    if (fp == nullptr) {
        // No copy running.
        return errno == ENOENT ? 0 : -1;
    }
    unsigned long long ullCopied = 0, ullTotal = 0;
    int nScanned = fscanf(fp, "%llu/%llu\n", &ullCopied, &ullTotal);
    fclose(fp);
    if (nScanned != 2) {
        return -1;
    }
    *pullCopiedMiB = ullCopied >> 20;
    *pullTotalMiB = ullTotal >> 20;
    return 0;
}
