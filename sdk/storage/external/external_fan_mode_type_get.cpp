/*
 * Groups fan modes by number: 0 to 2 internal, 3 and 4 EBOX, 5 other, the rest none.
 */
#include "orva/external.h"

extern "C" int ORVAFanModeTypeGet(int fanMode)
{
    switch (fanMode) {
    case 0:
    case 1:
    case 2:
        return ORVA_FAN_MODE_TYPE_INTERNAL;
    case 3:
    case 4:
        return ORVA_FAN_MODE_TYPE_EBOX;
    case 5:
        return ORVA_FAN_MODE_TYPE_OTHER;
    default:
        return ORVA_FAN_MODE_TYPE_NONE;
    }
}
