#include <syslog.h>

#include "orva/afp.h"
#include "orva/conf.h"
#include "orva/errcheck.h"
#include "orva/service.h"
#include "orva/unicode.h"

extern "C" int ORVAAFPSetTimeMachine(const char *szOldName, const char *szNewName)
{
    if (szNewName == nullptr) {
        ORVA_LOG("bad parameters");
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    char szCur[492] = "";
    const int ret = ORVAAFPGetTimeMachine(szCur, sizeof(szCur));
    if (ret < 0) {
        ORVA_LOG("Failed to get time machine share, errno=0x[%X]", OLIBCErrGet());
        return -1;
    }
    // Only a rename of the Time Machine share itself hands it on.
    if (szOldName != nullptr && (ret == 0 || OLIBCUnicodeUTF8StrCaseCmp(szOldName, szCur) != 0)) {
        return 0;
    }
    if (OLIBCINFOSetKeyValue("time_machine_share", szNewName) < 0) {
        ORVA_LOG("Failed to OLIBCINFOSetKeyValue 'time_machine_share', errno=0x%X", OLIBCErrGet());
        return -1;
    }
    if (OLIBCINFOSetKeyValue("time_machine_share_map", szNewName) < 0) {
        ORVA_LOG("Failed to OLIBCINFOSetKeyValue 'time_machine_share_map', errno=0x%X", OLIBCErrGet());
        return -1;
    }
    if (OLIBNetService(0x00020000, 3, nullptr) < 0) {
        ORVA_LOG("Failed to restart avahi, errno=0x%X", OLIBCErrGet());
        return -1;
    }
    return 0;
}
