#include <syslog.h>

#include "web_internal.h"
#include "novator/steps.h"
#include "novator/updt.h"
#include "orva/errcheck.h"
#include "orva/service.h"

extern "C" int UpdateAddEtcDefToOpenBaseDir(void)
{
    int ret = -1;
    char szValue[4096];
    if (UPDTIPhpOpenBasedirRead(szValue, sizeof(szValue)) >= 0) {
        ret = 0;
        // A value that is only a comment is empty to PHP too: restricting
        // it to the one folder would shut the user's pages out of all else.
        if (szValue[0] == '\0' || szValue[0] == ';') {
            ORVA_LOG("user set open_basedir to empty, skip adding /etc.defaults");
        } else if (ORVAServicePHPOpenBasedirSet("/etc.defaults", 1) == -1) {
            ORVA_LOG("Failed to add php open_basedir: [%s], orvaerr=[0x%04X %s:%d]", "/etc.defaults", OLIBCErrGet(),
                     OLIBCErrGetFile(), OLIBCErrGetLine());
            ret = -1;
        }
    }
    ORVA_LOG("%s, err=%d", "UpdateAddEtcDefToOpenBaseDir", ret);
    return ret;
}
