#include "orva/conf.h"
#include "orva/external.h"
#include "orva/file.h"
#include "orva/power.h"

namespace {
constexpr int kSignalInternalFans = 46;
constexpr int kSignalEboxFans = 48;
}  // namespace

extern "C" int ORVAFanConfigSet(int fanMode)
{
    const char *szValue = fanMode == 2 ? "low_stop" : (fanMode == 1 || fanMode == 4) ? "low" : "high";
    const char *szKey = nullptr;
    int sig = 0;
    switch (ORVAFanModeTypeGet(fanMode)) {
    case ORVA_FAN_MODE_TYPE_INTERNAL:
        szKey = "fan_config_type_internal";
        sig = kSignalInternalFans;
        break;
    case ORVA_FAN_MODE_TYPE_EBOX:
        szKey = "fan_config_type_ebox";
        sig = kSignalEboxFans;
        break;
    default:
        return -1;
    }
    // Under the settings file's lock, as its other writers: a change of
    // theirs landing between this read and rename would be lost.
    if (OLIBCINFOSetKeyValue(szKey, szValue) != 0) {
        return -1;
    }
    return ORVAEnvDaemonSignal(sig) < 0 ? -1 : 0;
}
