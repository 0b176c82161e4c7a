#include <string.h>
#include <syslog.h>

#include "novator/steps.h"
#include "novator/updt.h"
#include "orva/conf.h"
#include "orva/crypt.h"
#include "orva/encoding.h"
#include "orva/errcheck.h"
#include "orva/file.h"
#include "secrets_internal.h"

namespace {

int Change(void *)
{
    char szPass[4095] = {0};
    if (OLIBCFileGetKeyValue(ORVA_INFO_CONF, "eventpass", szPass, sizeof(szPass), OLIB_FILE_KEY_FIRST) <= 0 ||
        szPass[0] == '\0') {
        return 0;
    }
    const size_t cchPass = strlen(szPass);
    char rgScrambled[4096] = {0};
    size_t cbScrambled = sizeof(rgScrambled) - 1;
    int ret = 0;
    const char *szEncoded = nullptr;
    // The one-line encoder drops what lies beyond its buffer.
    if (cchPass + 1 > (ORVA_BASE64_SHARED_SIZE - 4) / 4 * 3 ||
        ORVABufCrypt(szPass, cchPass, rgScrambled, &cbScrambled) != 0 ||
        (szEncoded = SzBase64EncodeOneLine(rgScrambled, cbScrambled + 1)) == nullptr) {
        ORVA_LOG("failed to scramble eventpass");
        ret = -1;
    } else if (OLIBCFileSetKeyValue(ORVA_INFO_CONF, "eventpasscrypted", szEncoded, "%s=\"%s\"\n") < 0) {
        ORVA_LOG("OLIBCFileSetKeyValue failed");
        ret = -1;
    } else if (OLIBCFileRemoveKey(ORVA_INFO_CONF, "eventpass") < 0) {
        ORVA_LOG("OLIBCFileRemoveKey failed");
        ret = -1;
    }
    explicit_bzero(szPass, sizeof(szPass));
    explicit_bzero(rgScrambled, sizeof(rgScrambled));
    return ret;
}

}  // namespace

// The scrambled bytes may hold a 0: they are counted and encoded whole,
// with one 0 byte behind them as the old readers expect.
// Under the settings file's lock from its first read to its last rewrite.
extern "C" int UpdateEventPassCrypted(void)
{
    return UPDTIInfoLocked(Change, nullptr);
}
