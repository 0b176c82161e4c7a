#include <syslog.h>

#include "afp_internal.h"
#include "orva/afp.h"
#include "orva/conf.h"
#include "orva/errcheck.h"
#include "orva/service.h"
#include "orva/unicode.h"

namespace {

struct HandOver {
    const char *szOldName;
    const char *szNewName;
};

// Under the settings file's lock: 1 when both keys were written, 0 when the
// share is another, -1.
int HandOn(void *pArg)
{
    const HandOver *pHand = static_cast<const HandOver *>(pArg);
    char szCur[492] = "";
    const int ret = ORVAAFPGetTimeMachine(szCur, sizeof(szCur));
    if (ret < 0) {
        ORVA_LOG("Failed to get time machine share, errno=0x[%X]", OLIBCErrGet());
        return -1;
    }
    // Only a rename of the Time Machine share itself hands it on.
    if (pHand->szOldName != nullptr && (ret == 0 || OLIBCUnicodeUTF8StrCaseCmp(pHand->szOldName, szCur) != 0)) {
        return 0;
    }
    if (OLIBCINFOSetKeyValue("time_machine_share", pHand->szNewName) < 0) {
        ORVA_LOG("Failed to OLIBCINFOSetKeyValue 'time_machine_share', errno=0x%X", OLIBCErrGet());
        return -1;
    }
    if (OLIBCINFOSetKeyValue("time_machine_share_map", pHand->szNewName) < 0) {
        ORVA_LOG("Failed to OLIBCINFOSetKeyValue 'time_machine_share_map', errno=0x%X", OLIBCErrGet());
        return -1;
    }
    return 1;
}

}  // namespace

extern "C" int ORVAAFPSetTimeMachine(const char *szOldName, const char *szNewName)
{
    if (szNewName == nullptr) {
        ORVA_LOG("bad parameters");
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    HandOver hand = {szOldName, szNewName};
    const int ret = orva::afp::InfoLocked(HandOn, &hand);
    if (ret <= 0) {
        return ret;
    }
    // Restarted once the lock is given back: the settings file's other
    // writers need not wait for a service restart.
    if (OLIBNetService(0x00020000, 3, nullptr) < 0) {
        ORVA_LOG("Failed to restart avahi, errno=0x%X", OLIBCErrGet());
        return -1;
    }
    return 0;
}
