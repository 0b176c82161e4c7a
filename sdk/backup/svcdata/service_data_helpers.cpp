/*
 * Shared groundwork for the data folder functions: formatting text that is refused rather than
 * cut, making a data directory ready, and placing a service's folder on a volume. Failures come
 * back as false with an error recorded for the caller to pass on.
 */
#include <stdarg.h>
#include <stdio.h>
#include <unistd.h>

#include "orva/errcheck.h"
#include "orva/fs.h"
#include "service_data_internal.h"

namespace orva::svcdata {

bool FormatFits(char *szBuf, size_t cbBuf, const char *szFormat, ...)
{
    va_list ap;
    va_start(ap, szFormat);
    const int cch = vsnprintf(szBuf, cbBuf, szFormat, ap);
    va_end(ap);
    // vsnprintf returns the full length wanted, without the NUL. "/volume1/@web" has 13
    // characters, so it needs 14 bytes; with 13 the buffer is emptied.
    if (cch < 0 || static_cast<size_t>(cch) >= cbBuf) {
        if (cbBuf > 0) {
            szBuf[0] = '\0';
        }
        ORVA_ERR_SET(ORVA_ERR_BUFFER_SIZE);
        return false;
    }
    return true;
}

bool PrepareDataDir(const char *szPath, uid_t uid, gid_t gid, int flags)
{
    const int fd = ORVAFSWorkDirOpen(szPath, uid, gid, ORVA_SERVICE_DATA_MODE, flags);
    if (fd < 0) {
        return false;
    }
    // The descriptor only shows that the folder is ready; callers go on by path, so it must not
    // leak.
    close(fd);
    return true;
}

bool DataFolderOnVolume(const ORVASERVICEINFO *pInfo, const char *szVolume, char *szBuf, size_t cbBuf)
{
    bool fFits = false;
    switch (pInfo->shareType) {
    case ORVA_SERVICE_SHARE_FOLDER:
        fFits = FormatFits(szBuf, cbBuf, "%s/%s", szVolume, pInfo->szName);
        break;
    case ORVA_SERVICE_SHARE_HIDDEN:
        fFits = FormatFits(szBuf, cbBuf, "%s/@%s", szVolume, pInfo->szName);
        break;
    case ORVA_SERVICE_SHARE_DATABASE:
        fFits = FormatFits(szBuf, cbBuf, "%s/@%s/%s", szVolume, "database", pInfo->szName);
        break;
    default:
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return false;
    }
    // An unknown type has already returned, so only a path that did not fit is logged here.
    if (!fFits) {
        ORVA_LOG("Data folder of service %s on %s is too long", pInfo->szName, szVolume);
    }
    return fFits;
}

}  // namespace orva::svcdata
