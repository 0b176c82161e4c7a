/*
 * Re-encrypts the SMS password in its settings file and records that in a marker key of the same
 * section. A missing or empty password returns 0 before anything is allocated, and so does a
 * failed read of it.
 */
#include <string.h>
#include <syslog.h>

#include "secrets_internal.h"
#include "novator/steps.h"
#include "novator/updt.h"
#include "orva/errcheck.h"
#include "orva/file.h"
#include "orva/hash.h"

extern "C" int UpdateReEncryptSmsPass(void)
{
    const char kSms[] = "/usr/orva/etc/orvasms.conf";
    const char kSec[] = "orvasms";
    char szOld[4095] = {0};
    if (OLIBCFileGetSectionValue(kSms, kSec, "passwd", szOld, sizeof(szOld)) < 0 || szOld[0] == '\0') {
        return 0;
    }
    OLIBSZHASH *pshSec = OLIBCSzHashAlloc(4096 * 2);
    char szNew[4096] = {0};
    int ret = 0;
    // The whole section is loaded because it is the whole hash that gets written back below.
    if (pshSec == nullptr || OLIBCFileGetSection(kSms, kSec, &pshSec) < 0) {
        ret = -1;
    } else if (const char *szMark = OLIBCSzHashGetValue(pshSec, UPDT_SMSPASS_MARKER);
               szMark != nullptr && strcmp(szMark, "yes") == 0) {
        // Already converted: without this test a second run would put the new value through the
        // conversion again.
        ret = 0;
    } else if (UPDTIReEncryptTextBase64(szOld, szNew, sizeof(szNew)) < 0) {
        ret = -1;
    } else if (OLIBCSzHashSetValue(&pshSec, "passwd", szNew) < 0 ||
               OLIBCSzHashSetValue(&pshSec, UPDT_SMSPASS_MARKER, "yes") < 0 ||
               OLIBCFileSetSection(kSms, kSec, nullptr, pshSec, "%s=\"%s\"\n") < 0) {
        // The value and its marker in one rewrite: a crash leaves both or
        // neither.
        ORVA_LOG("OLIBCFileSetKeyValue failed");
        ret = -1;
    }
    OLIBCSzHashFree(pshSec);
    explicit_bzero(szOld, sizeof(szOld));
    explicit_bzero(szNew, sizeof(szNew));
    return ret;
}
