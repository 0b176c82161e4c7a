/*
 * Fills an FTP settings record from the keys of ORVA_INFO_CONF. ORVAFTPConfigGet zeroes the
 * record, then fills it key by key through ReadKey and the typed readers built on it. The first
 * read they report as failed ends the call with -1, and the fields after it stay zero. Absent keys
 * are no failure: they give 0 for flags and numbers, and "21" for the port.
 */
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "ftputil_internal.h"
#include "orva/conf.h"
#include "orva/errcheck.h"
#include "orva/file.h"

namespace {

// A key read into a buffer of the given size: false when the read fails
// (an absent or empty key reads as "").
bool ReadKey(const char *szKey, char *szValue, int cbValue)
{
    // Cleared before the read so the buffer is a valid string whatever happens, and again on
    // failure so that no partial value is left.
    szValue[0] = '\0';
    if (OLIBCFileGetKeyValue(ORVA_INFO_CONF, szKey, szValue, cbValue, OLIB_FILE_KEY_FIRST) < 0) {
        szValue[0] = '\0';
        return false;
    }
    return true;
}

// "yes" in upper or lower case gives 1, other text or none gives 0. After a failed read *pFlag
// keeps its value.
bool ReadFlag(const char *szKey, int32_t *pFlag)
{
    char szValue[256];
    if (!ReadKey(szKey, szValue, sizeof(szValue))) {
        return false;
    }
    *pFlag = strcasecmp(szValue, "yes") == 0 ? 1 : 0;
    return true;
}

// Text that does not start with a number gives 0, and what follows the digits is ignored: "20kb"
// gives 20.
bool ReadStrtol(const char *szKey, int32_t *pValue)
{
    char szValue[256];
    if (!ReadKey(szKey, szValue, sizeof(szValue))) {
        return false;
    }
    *pValue = static_cast<int32_t>(strtol(szValue, nullptr, 10));
    return true;
}

bool ReadAtoi(const char *szKey, int32_t *pValue)
{
    char szValue[256];
    if (!ReadKey(szKey, szValue, sizeof(szValue))) {
        return false;
    }
    *pValue = atoi(szValue);
    return true;
}

// Settings of an older system have no `ftpenablessl`: only `ftponlyssl`.
int32_t SecureMode()
{
    char szValue[256];
    // Without "yes" here the answer is ORVA_FTP_SSL_NONE, whatever the SSL keys say.
    if (!ReadKey("runftpd", szValue, sizeof(szValue)) || strcasecmp(szValue, "yes") != 0) {
        return ORVA_FTP_SSL_NONE;
    }
    // ReadKey empties the buffer first, so the "yes" just read cannot be mistaken for this key's
    // value.
    ReadKey("ftpenablessl", szValue, sizeof(szValue));
    if (szValue[0] == '\0') {
        ReadKey("ftponlyssl", szValue, sizeof(szValue));
        return strcasecmp(szValue, "yes") == 0 ? ORVA_FTP_SSL_ONLY : ORVA_FTP_SSL_BOTH;
    }
    if (strcasecmp(szValue, "nosecure") == 0) {
        return ORVA_FTP_SSL_NOSECURE;
    }
    if (strcasecmp(szValue, "onlysecure") == 0) {
        return ORVA_FTP_SSL_ONLY;
    }
    if (strcasecmp(szValue, "both") == 0) {
        return ORVA_FTP_SSL_BOTH;
    }
    // A value that is set but unknown ends here; the older key is consulted only when this one is
    // empty.
    return ORVA_FTP_SSL_NONE;
}

}  // namespace

extern "C" int ORVAFTPConfigGet(ORVAFTPCONF *pConf)
{
    ORVA_CHECK_ARG_QUIET(pConf != nullptr, -1);
    memset(pConf, 0, sizeof(*pConf));
    if (!ReadKey("ftpport", pConf->szPort, sizeof(pConf->szPort))) {
        return -1;
    }
    if (pConf->szPort[0] == '\0') {
        strcpy(pConf->szPort, "21");
    }
    if (!ReadFlag("ftp_trans_ext_ip", &pConf->fExtIP) || !ReadFlag("ftpflowcontrol", &pConf->fFlowControl) ||
        !ReadStrtol("ftpmaxuploadrate", &pConf->maxUploadRate) ||
        !ReadStrtol("ftpmaxdownloadrate", &pConf->maxDownloadRate) ||
        !ReadFlag("ftpanonymouslogin", &pConf->fAnonymousLogin) ||
        !ReadFlag("ftpanonymouschroot", &pConf->fAnonymousChroot) ||
        !ReadKey("ftpanonymousroot", pConf->szAnonymousRoot, sizeof(pConf->szAnonymousRoot)) ||
        !ReadAtoi("ftplowport", &pConf->lowPort) || !ReadAtoi("ftphighport", &pConf->highPort)) {
        return -1;
    }
    // SecureMode has no failure result, so unlike the reads around it, it cannot end the call.
    pConf->secureMode = SecureMode();
    if (!ReadFlag("ftpsupportutf8", &pConf->fUTF8) || !ReadAtoi("ftpmaxconnperip", &pConf->maxConnPerIP) ||
        !ReadFlag("ftpxferlog", &pConf->fXferLog)) {
        return -1;
    }
    pConf->fFXP = OLIBCFileCheckKeyValue(ORVA_INFO_CONF, "ftp_enable_fxp", "yes", 0);
    if (!ReadFlag("ftpUserChroot", &pConf->fUserChroot)) {
        return -1;
    }
    return 0;
}
