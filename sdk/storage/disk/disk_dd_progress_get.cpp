/*
 * Reads the progress of a running disk copy from a small text file under "/tmp" and gives the
 * copied and total amounts in MiB. When that file does not exist the call returns 0 without
 * touching the outputs, so callers should set them beforehand.
 */
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "orva/disk.h"
#include "orva/errcheck.h"
#include "orva/ownfile.h"

extern "C" int ORVADiskDdProgressGet(const char *szPath, uint64_t *pullCopiedMiB, uint64_t *pullTotalMiB)
{
    if (szPath == nullptr || pullCopiedMiB == nullptr || pullTotalMiB == nullptr) {
        ORVA_LOG("Bad parameters");
        return -1;
    }
    // "/dev/sda" and "sda" both lead to "/tmp/orvadd.sda".
    const char *szSlash = strrchr(szPath, '/');
    const char *szName = szSlash != nullptr ? szSlash + 1 : szPath;
    char szFile[64];
    int cb = snprintf(szFile, sizeof(szFile), "/tmp/orvadd.%s", szName);
    if (cb < 0 || cb >= static_cast<int>(sizeof(szFile))) {
        // A cut name would be another device's progress.
        ORVA_LOG("Bad parameters");
        return -1;
    }
    // A fixed "/tmp" name: only root's own file, never waiting on a FIFO.
    const int fd = OLIBCFileOwnOpen(szFile, O_RDONLY | O_NONBLOCK, 0);
    FILE *fp = fd >= 0 ? fdopen(fd, "r") : nullptr;
    if (fp == nullptr) {
        // No copy running.
        const bool fMissing = fd < 0 && errno == ENOENT;
        // Here fdopen() failed, so no stream owns the descriptor and it must be closed by hand.
        if (fd >= 0) {
            close(fd);
        }
        return fMissing ? 0 : -1;
    }
    unsigned long long ullCopied = 0, ullTotal = 0;
    // The file holds bytes: "5242880/10485760" ends as 5 and 10, and any part of a MiB is dropped.
    int nScanned = fscanf(fp, "%llu/%llu\n", &ullCopied, &ullTotal);
    fclose(fp);
    if (nScanned != 2) {
        return -1;
    }
    *pullCopiedMiB = ullCopied >> 20;
    *pullTotalMiB = ullTotal >> 20;
    return 0;
}
