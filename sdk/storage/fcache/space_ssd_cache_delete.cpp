#include "fcache_internal.h"
#include "orva/errcheck.h"
#include "orva/space_delete.h"

extern "C" int ORVASpaceSsdCacheDelete(const char *szSsdPath)
{
    if (szSsdPath == nullptr) {
        ORVA_LOG("Bad parameters");
        return -1;
    }
    ORVASPACEINFO *pList = nullptr;
    const int found = ORVASpaceInfoGet(szSsdPath, &pList);
    if (found < 0) {
        ORVA_LOG("Failed to get space info: space path='%s'", szSsdPath);
        return -1;
    }
    const uint32_t spaceType = found > 0 ? pList->spaceType : 0;
    ORVASpaceInfoFree(pList);
    if (found == 0) {
        return 0;
    }
    // The path comes from the flash-cache library: never delete a volume or
    // a pool in the cache's name.
    if (spaceType != ORVA_SPACE_TYPE_CACHE) {
        ORVA_LOG("space %s is not an SSD cache (type %u), not deleted", szSsdPath, spaceType);
        return -1;
    }
    return ORVASpaceDelete(szSsdPath);
}
