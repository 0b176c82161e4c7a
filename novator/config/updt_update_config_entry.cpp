#include <syslog.h>

#include "novator/updt.h"
#include "orva/errcheck.h"

extern "C" int UPDTUpdateConfigEntry(const CONFIGUPDATE *pRow, uint32_t prevBuild, uint32_t event)
{
    if (pRow == nullptr || pRow->step == nullptr) {
        return -1;
    }
    if (pRow->event != event && event != UPDT_EVENT_ALL) {
        return 0;
    }
    if (pRow->build == 0) {
        if (pRow->step() < 0) {
            ORVA_LOG("failed to update config for version: %d", static_cast<int>(prevBuild));
            return -1;
        }
        return 0;
    }
    // The row of the previous build itself runs: that build may have been
    // installed before the change it introduced was made.
    if (prevBuild > pRow->build) {
        return 0;
    }
    ORVA_LOG("update config for version: %d", static_cast<int>(pRow->build));
    return pRow->step() < 0 ? -1 : 0;
}
