#include <syslog.h>

#include "afp_internal.h"
#include "orva/afp.h"
#include "orva/conf.h"
#include "orva/errcheck.h"
#include "orva/service.h"
#include "orva/unicode.h"

namespace {

// Under the settings file's lock: 1 when the share was cleared, 0 when it
// is another or none, -1.
int Clear(void *pArg)
{
    const char *szName = *static_cast<const char **>(pArg);
    char szCur[492] = "";
    const int ret = ORVAAFPGetTimeMachine(szCur, sizeof(szCur));
    if (ret < 0) {
        ORVA_LOG("Failed to get time machine share, errno=0x[%X]", OLIBCErrGet());
        return -1;
    }
    if (ret == 0 || OLIBCUnicodeUTF8StrCaseCmp(szName, szCur) != 0) {
        return 0;
    }
    // The map key stays: it only mirrors the last share that was set.
    if (OLIBCINFOSetKeyValue("time_machine_share", "") < 0) {
        ORVA_LOG("Failed to OLIBCINFOSetKeyValue 'time_machine_share', errno=0x%X", OLIBCErrGet());
        return -1;
    }
    return 1;
}

}  // namespace

extern "C" int ORVAAFPDelTimeMachine(const char *szName)
{
    if (szName == nullptr) {
        ORVA_LOG("bad parameters");
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    const int ret = orva::afp::InfoLocked(Clear, &szName);
    if (ret <= 0) {
        return ret;
    }
    if (OLIBNetService(0x00020000, 3, nullptr) < 0) {
        ORVA_LOG("Failed to restart avahi, errno=0x%X", OLIBCErrGet());
        return -1;
    }
    return 0;
}
