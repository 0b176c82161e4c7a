#include <string.h>
#include <syslog.h>

#include "secrets_internal.h"
#include "novator/updt.h"
#include "orva/conf.h"
#include "orva/errcheck.h"
#include "orva/file.h"
#include "orva/hash.h"

extern "C" int UpdateReEncryptEventPass(void)
{
    char szOld[4096] = {0};
    if (OLIBCFileGetKeyValue(ORVA_INFO_CONF, "eventpasscrypted", szOld, sizeof(szOld), OLIB_FILE_KEY_FIRST) <= 0 ||
        szOld[0] == '\0' || OLIBCFileCheckKeyValue(ORVA_INFO_CONF, UPDT_EVENTPASS_MARKER, "yes", 0) == 1) {
        return 0;
    }
    char szNew[4096] = {0};
    int ret = UPDTIReEncryptTextBase64(szOld, szNew, sizeof(szNew));
    if (ret == 0) {
        // The value and its marker in one rewrite: a crash leaves both or
        // neither.
        OLIBSZHASH *pshSet = OLIBCSzHashAlloc(4096 * 2);
        if (pshSet == nullptr ||
            (strcmp(szNew, szOld) != 0 && OLIBCSzHashSetValue(&pshSet, "eventpasscrypted", szNew) < 0) ||
            OLIBCSzHashSetValue(&pshSet, UPDT_EVENTPASS_MARKER, "yes") < 0 ||
            OLIBCFileSetKeys(ORVA_INFO_CONF, pshSet, nullptr, "%s=\"%s\"\n") < 0) {
            ORVA_LOG("OLIBCFileSetKeyValue failed");
            ret = -1;
        }
        OLIBCSzHashFree(pshSet);
    }
    explicit_bzero(szOld, sizeof(szOld));
    explicit_bzero(szNew, sizeof(szNew));
    return ret;
}
