#include <string.h>
#include <syslog.h>

#include "novator/steps.h"
#include "novator/updt.h"
#include "orva/conf.h"
#include "orva/errcheck.h"
#include "orva/external.h"
#include "orva/file.h"
#include "orva/hash.h"
#include "system_internal.h"

namespace {

// The stored setting of each internal fan mode.
const char *const kModeValue[3] = {"high", "low", "low_stop"};

// The fan mode the model's table type asks for, or -1 when it asks for none.
int DefaultMode(int type)
{
    char szValue[64] = "";
    switch (type) {
    case ORVA_FAN_TABLE_DUAL_NO:
        return 1;
    case ORVA_FAN_TABLE_OLDER:
        OLIBCFileGetKeyValue(ORVA_INFO_CONF, "fan_config_type_internal", szValue, sizeof(szValue), 0);
        return szValue[0] == '\0' ? 0 : -1;
    case ORVA_FAN_TABLE_CURRENT:
        OLIBCFileGetKeyValue(ORVA_INFO_CONF, "fan_config_type_internal", szValue, sizeof(szValue), 0);
        return strcmp(szValue, "low") == 0 ? 2 : 1;
    default:
        return -1;
    }
}

// The setting and the sign that it was converted in one rewrite: a cut
// between two rewrites would leave "low_stop" unmarked, and the next run
// would turn it into "low".
bool StoreMarked(int mode)
{
    OLIBSZHASH *pshSet = OLIBCSzHashAlloc(256);
    const bool fOk = pshSet != nullptr &&
                     OLIBCSzHashSetValue(&pshSet, "fan_config_type_internal", kModeValue[mode]) >= 0 &&
                     OLIBCSzHashSetValue(&pshSet, UPDT_FAN_DEFAULT_KEY, "yes") >= 0 &&
                     OLIBCFileSetKeys(ORVA_INFO_CONF, pshSet, nullptr, "%s=\"%s\"\n") >= 0;
    OLIBCSzHashFree(pshSet);
    return fOk;
}

// What the conversion did: its result, and the mode to give the service
// (-1: none).
struct Outcome {
    int err = 0;
    int mode = -1;
};

// Under the settings file's lock from the check of its sign to the store.
int Convert(void *pOutcome)
{
    Outcome &o = *static_cast<Outcome *>(pOutcome);
    // On the current table "low" becomes "low_stop" and every other value
    // "low": a second run would undo the first, so the conversion is done
    // once and recorded.
    if (OLIBCFileCheckKeyValue(ORVA_INFO_CONF, UPDT_FAN_DEFAULT_KEY, "yes", 0) != 1) {
        const int type = ORVAFanTypeCheck();
        if (type < ORVA_FAN_TABLE_NO_DUAL || type > ORVA_FAN_TABLE_CURRENT) {
            ORVA_LOG("Cannot get the correct type of fan table");
            o.err = -1;
        } else if (const int mode = DefaultMode(type); mode >= 0) {
            if (!StoreMarked(mode)) {
                ORVA_LOG("Failed to set [%s] in [%s]", UPDT_FAN_DEFAULT_KEY, ORVA_INFO_CONF);
                o.err = -1;
            } else {
                o.mode = mode;
            }
        }
    }
    return 0;
}

}  // namespace

extern "C" int UpdateDefaultFanSpeedType(void)
{
    Outcome o;
    int err = UPDTIInfoLocked(Convert, &o) == 0 ? o.err : -1;
    // The service stores the same value again and tells the daemon; the
    // conversion stands recorded either way.
    if (o.mode >= 0 && ORVAFanConfigSet(o.mode) < 0) {
        err = -1;
    }
    ORVA_LOG("%s, err: %d", "UpdateDefaultFanSpeedType", err);
    return err;
}
