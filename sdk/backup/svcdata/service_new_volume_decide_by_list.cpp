/*
 * Chooses the volume for a service's data. A volume that already holds the data wins; otherwise
 * the first usable volume that passes the placement rule is taken. The answer is 1 with the mount
 * point in szVol, and a caller's list is only borrowed.
 */
#include <syslog.h>

#include "orva/conf.h"
#include "orva/errcheck.h"
#include "orva/space.h"
#include "service_vol_internal.h"

namespace {

// Service data may lie on a USB or eSATA disk, and on an internal volume
// whose space's disks are all inside the unit, unless the model allows
// spaces across units.
bool PlacementPasses(const ORVAVOLINFOLIST *pVol)
{
    if (pVol->kind == ORVA_VOLUME_KIND_USB || pVol->kind == ORVA_VOLUME_KIND_SATA) {
        return true;
    }
    if (OLIBCINFOIsYes("supportraidcross") == 1) {
        return true;
    }
    ORVASPACEFILTER filter = {};
    filter.szReference = pVol->szMountPoint;
    ORVASPACEINFO *pSpaces = nullptr;
    // A space that cannot be looked up disqualifies the volume, so the walk goes on to the next
    // one.
    if (ORVASpaceInfoEnum(&filter, &pSpaces) < 1 || pSpaces == nullptr) {
        syslog(LOG_DEBUG, "%s:%d Failed to get space %s info", ORVA_SRC, __LINE__, pVol->szMountPoint);
        ORVASpaceInfoFree(pSpaces);
        return false;
    }
    // Copied out first, because the list is freed before the value is tested. Only the first space
    // returned is looked at.
    const uint32_t container = pSpaces->diskContainer;
    ORVASpaceInfoFree(pSpaces);
    if (container != ORVA_SPACE_DISKS_INTERNAL) {
        syslog(LOG_DEBUG, "%s:%d Space container type is %d", ORVA_SRC, __LINE__, static_cast<int>(container));
        return false;
    }
    return true;
}

}  // namespace

extern "C" int ORVAServiceNewVolumeDecideByList(ORVAVOLINFOLIST *pList, const ORVASERVICEINFO *pInfo, char *szVol,
                                                int cbVol)
{
    ORVA_CHECK_ARG_QUIET(pInfo != nullptr && szVol != nullptr && cbVol >= 1, -1);
    const orva::svcvol::Placement placement = orva::svcvol::PlacementOf(pInfo);
    const int found = ORVAServiceDataSearch(pList, pInfo, szVol, cbVol);
    // Existing data is accepted without PlacementPasses, which applies only to choosing a new
    // place.
    if (found == 1) {
        return 1;
    }
    // Without a caller's list this enumerates the volumes anew; the search has already freed its
    // own list.
    const orva::svcvol::VolumeWalk walk(pList, placement.kinds);
    for (const ORVAVOLINFOLIST *p = walk.First(); p != nullptr; p = p->pNext) {
        // The plain field tests come first, so the space lookup runs only for volumes that are
        // otherwise usable.
        if (orva::svcvol::VolumeUsable(p, placement) && PlacementPasses(p)) {
            return orva::svcvol::VolumeCopy(p, szVol, cbVol) ? 1 : -1;
        }
    }
    ORVA_ERR_SET(ORVA_ERR_SERVICE_NO_VOLUME);
    return found;
}
