#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "fs_internal.h"
#include "orva/errcheck.h"
#include "orva/fs.h"
#include "orva/ownfile.h"
#include "orva/proc.h"

namespace {

// Rounds without a resize process before giving up; failed reads of the
// progress file while one runs are bounded alike, so another device's resize
// cannot keep the caller waiting for ever.
constexpr int kIdleRounds = 4;
constexpr int kMaxFailedReads = 5;

bool ReadPercent(const char *szFile, float *pflPercent)
{
    // A fixed "/tmp" name: only root's own file, never waiting on a FIFO.
    const int fd = OLIBCFileOwnOpen(szFile, O_RDONLY | O_NONBLOCK, 0);
    FILE *fp = fd >= 0 ? fdopen(fd, "r") : nullptr;
    if (fp == nullptr) {
        if (fd >= 0) {
            close(fd);
        }
        return false;
    }
    char szText[8] = "";
    if (fgets(szText, sizeof(szText), fp) == nullptr) {
        szText[0] = '\0';
    }
    fclose(fp);
    double percent = atof(szText);
    if (percent < 0) {
        ORVA_LOG("percent is illegal after fget and atof, progress file %s, percent=%f, errno=%m", szFile, percent);
        return false;
    }
    *pflPercent = static_cast<float>(percent);
    return true;
}

}  // namespace

extern "C" int ORVAFSExpandProgressGet(const char *szDev, float *pflPercent)
{
    ORVA_CHECK_ARG_QUIET(nullptr != szDev && nullptr != pflPercent, -1);
    *pflPercent = 0;
    char szName[128];
    ORVA_CHECK_ARG_QUIET(0 == ORVAFSIProgressName(szDev, szName, sizeof(szName)), -1);
    char szFile[160];
    snprintf(szFile, sizeof(szFile), "/tmp/resize2fs.progress.%s", szName);

    float flPercent = 0;
    int nIdle = 0;
    int nFailedReads = 0;
    for (;;) {
        if (OLIBCProcIsRunning("resize2fs")) {
            if (ReadPercent(szFile, &flPercent)) {
                *pflPercent = flPercent;
                return 0;
            }
            nIdle = 1;
            if (++nFailedReads >= kMaxFailedReads) {
                return -1;
            }
        } else {
            if (nIdle == kIdleRounds) {
                return -1;
            }
            nIdle++;
        }
        sleep(1);
    }
}
