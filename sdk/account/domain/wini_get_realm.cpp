/*
 * Finds the ADS realm of the domain and stores it in the join info. It queries the password
 * servers, then the workgroup, then the KDC list, stopping at the first that answers, and reads
 * "Realm" from the ads info file afterwards. Returns 0, or -1 when no source answers or the realm
 * is empty.
 */
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <syslog.h>

#include "domain_internal.h"
#include "orva/errcheck.h"
#include "orva/file.h"
#include "orva/unicode.h"

extern "C" int WINIGetRealm(ORVAWINJOININFO *pInfo)
{
    ORVA_CHECK_ARG_QUIET(((void *)0) != pInfo, -1);
    bool fFound = pInfo->szPasswordServer[0] != '\0' && WINIAdsInfoByServers(pInfo->szPasswordServer) == 0;
    if (!fFound && pInfo->szWorkgroup[0] != '\0') {
        OLIBPROCIO io = OLIBPROCIO_INIT;
        io.szStdoutFile = ORVA_WIN_ADSINFO;
        // The same name is tried first as a workgroup, then as a server; fFound skips the second
        // run once the first has worked.
        for (const char *szOpt : {"-w", "-S"}) {
            if (!fFound && orva::domain::Run({ORVA_WIN_NET, "ads", "info", szOpt, pInfo->szWorkgroup}, &io) == 0) {
                fFound = true;
            }
        }
    }
    if (!fFound && pInfo->szKdcList[0] != '\0') {
        fFound = WINIAdsInfoByServers(pInfo->szKdcList) == 0;
    }
    if (!fFound) {
        syslog(LOG_ERR, "%s(%d) can't get ads realm", __func__, __LINE__);
        return -1;
    }
    char szRealm[1024] = {0};
    // Cleared so that an old error is not logged as the cause of a failed read.
    errno = 0;
    const int ret = OLIBCFileGetKeyValue(ORVA_WIN_ADSINFO, "Realm", szRealm, sizeof(szRealm), OLIB_FILE_KEY_FIRST);
    if (ret < 0) {
        syslog(LOG_ERR, "%s(%d) can't open file adsinfo, error is [%d]", __func__, __LINE__, errno);
        return -1;
    }
    if (ret == 0 || szRealm[0] == '\0') {
        ORVA_LOG("get empty realm");
        return -1;
    }
    // A realm that differs only in case keeps the caller's spelling: "corp" stays when the file
    // says "CORP".
    if (OLIBCUnicodeUTF8StrCaseCmp(szRealm, pInfo->szRealm) != 0) {
        const size_t cch = strnlen(szRealm, sizeof(pInfo->szRealm) - 1);
        memcpy(pInfo->szRealm, szRealm, cch);
        pInfo->szRealm[cch] = '\0';
    }
    syslog(LOG_ERR, "write realm = %s", pInfo->szRealm);
    return 0;
}
