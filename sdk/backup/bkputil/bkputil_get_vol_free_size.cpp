/*
 * Returns the bytes available on the volume that holds a path; 0 stands for a full volume as well
 * as for an error.
 */
#include "bkputil_internal.h"
#include "orva/volume.h"

extern "C" uint64_t ORVABkpGetVolFreeSize(const char *szPath)
{
    if (szPath == nullptr) {
        BKP_LOG(BKP_LOG_GENERAL, "Input bad parameter.");
        return 0;
    }
    ORVAVOLINFOLIST info = {};
    if (ORVAMountVolInfoGet(szPath, &info) != 0) {
        BKP_LOG(BKP_LOG_GENERAL, "ORVAMountVolInfoGet() failed.");
        return 0;
    }
    return info.ullAvail;
}
