/*
 * Looks up a device name in kUsbTab and reads the last two "/" parts of its value as bus and
 * device number, so "x/001/004" gives 1 and 4. Both outputs are written only after both parts have
 * parsed, so a failed call leaves them as they were.
 */
#include <errno.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <syslog.h>

#include "orva/errcheck.h"
#include "orva/file.h"
#include "orva/ownfile.h"
#include "orva/usb.h"
#include "usb_internal.h"

using namespace orva::usb;

namespace {

// A decimal number filling the whole text.
bool ParseNumber(const char *sz, int *pValue)
{
    char *pEnd = nullptr;
    // strtol does not clear errno on success, so a stale value would look like an overflow.
    errno = 0;
    long v = strtol(sz, &pEnd, 10);
    // pEnd == sz catches a part without digits, *pEnd anything left after them.
    if (pEnd == sz || *pEnd != '\0' || errno != 0 || v < 0 || v > INT32_MAX) {
        return false;
    }
    *pValue = static_cast<int>(v);
    return true;
}

}  // namespace

extern "C" int ORVAUSBIGetNumByName(const char *szName, int *pBusNum, int *pDevNum)
{
    if (szName == nullptr || pBusNum == nullptr || pDevNum == nullptr) {
        syslog(LOG_ERR, "%s(%d): parameter error", __func__, __LINE__);
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    char szValue[256];
    if (OLIBCFileGetKeyValue(kUsbTab, szName, szValue, sizeof(szValue), OLIB_FILE_KEY_OWN) <= 0) {
        syslog(LOG_ERR, "%s(%d): fail to get the value for key [%s]", __func__, __LINE__, szName);
        return -1;
    }
    // Cutting the text at the last "/" lets the same search find the one before it. The slash is
    // put back each time so that the log lines show the whole value.
    char *pDev = strrchr(szValue, '/');
    char *pBus = nullptr;
    if (pDev != nullptr) {
        *pDev = '\0';
        pBus = strrchr(szValue, '/');
        *pDev = '/';
    }
    if (pBus == nullptr) {
        syslog(LOG_ERR, "%s(%d): format error, szValue = [%s]", __func__, __LINE__, szValue);
        return -1;
    }
    *pDev = '\0';
    int bus = 0;
    int dev = 0;
    bool fOk = ParseNumber(pBus + 1, &bus) && ParseNumber(pDev + 1, &dev);
    *pDev = '/';
    if (!fOk) {
        // Not numbers: the same fault as a missing "/".
        syslog(LOG_ERR, "%s(%d): format error, szValue = [%s]", __func__, __LINE__, szValue);
        return -1;
    }
    *pBusNum = bus;
    *pDevNum = dev;
    return 0;
}
