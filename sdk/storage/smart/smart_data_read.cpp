/*
 * Opens a disk and reads its SMART values, plus its thresholds when the caller asks for them. A
 * failed first read leads to one enable and one retry over the same descriptor, which is closed on
 * return.
 */
#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include "orva/errcheck.h"
#include "smart_internal.h"

extern "C" int SmartDataRead(const char *szDevPath, SMARTVALUES *pValues, unsigned char *pThresholds)
{
    if (szDevPath == nullptr || pValues == nullptr) {
        syslog(LOG_ERR, "%s(%d) Bad parameter", __func__, __LINE__);
        return -1;
    }
    int fd = open(szDevPath, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        syslog(LOG_ERR, "%s(%d) open device %s fail", __func__, __LINE__, szDevPath);
        return -1;
    }
    orva::ScopeExit closeFd([fd] { close(fd); });
    if (SmartValuesRead(szDevPath, fd, pValues) != 0) {
        // A disk with SMART switched off refuses the read: switch it on.
        if (SmartEnable(szDevPath, fd) != 0) {
            syslog(LOG_ERR, "%s(%d) enable smart %s fail", __func__, __LINE__, szDevPath);
            return -1;
        }
        // This second attempt is the last one, so a disk that still refuses cannot cause a loop.
        if (SmartValuesRead(szDevPath, fd, pValues) != 0) {
            syslog(LOG_ERR, "%s(%d) read value %s fail", __func__, __LINE__, szDevPath);
            return -1;
        }
    }
    // A null pThresholds skips this read; if it fails, pValues has already been filled.
    if (pThresholds != nullptr && SmartThresholdsRead(szDevPath, fd, pThresholds) == -1) {
        syslog(LOG_ERR, "%s(%d) read threshhold %s fail", __func__, __LINE__, szDevPath);
        return -1;
    }
    return 0;
}
