/*
 * Tells whether one of three status flags rules a space out; a null record counts as unavailable.
 */
#include "space_internal.h"

extern "C" int ORVASpaceIsUnavailable(const ORVASPACEINFO *pInfo)
{
    if (pInfo == nullptr) {
        return 1;
    }
    const uint32_t unusable = ORVA_SPACE_FLAG_CRASHED | ORVA_SPACE_FLAG_VG_ABNORMAL | ORVA_SPACE_FLAG_OUT_OF_USE;
    return (pInfo->status.flags & unusable) != 0 ? 1 : 0;
}
