/*
 * Common rules for picking a volume: what a service record allows, whether a volume meets it, who
 * frees the volume list, and how a mount point is handed back.
 */
#include <string.h>

#include "orva/errcheck.h"
#include "orva/extvol.h"
#include "service_vol_internal.h"

namespace orva::svcvol {

Placement PlacementOf(const ORVASERVICEINFO *pInfo)
{
    if (pInfo->id == 0) {
        return {ORVA_VOLUME_KIND_INTERNAL, 0};
    }
    return {pInfo->volumeKinds != 0 ? pInfo->volumeKinds : ORVA_VOLUME_KIND_INTERNAL, pInfo->excludedFS};
}

bool VolumeUsable(const ORVAVOLINFOLIST *pVol, const Placement &placement)
{
    // The mask answer must be exactly 0: type 3 with mask 8 gives 1 and is excluded, and a type
    // outside 0 to 6 gives -1 with a non-zero mask.
    return (pVol->kind & placement.kinds) != 0 && ORVAFSTypeInMask(pVol->fsType, placement.excludedFS) == 0 &&
           pVol->mounted != 0 && pVol->writable != 0;
}

VolumeWalk::VolumeWalk(ORVAVOLINFOLIST *pList, uint32_t kinds)
    : m_pList(pList != nullptr ? pList : ORVAMountVolAllEnum(0, kinds)), m_fOwned(pList == nullptr)
{
}

VolumeWalk::~VolumeWalk()
{
    if (m_fOwned) {
        ORVAVolInfoListFree(m_pList);
    }
}

bool VolumeCopy(const ORVAVOLINFOLIST *pVol, char *szVol, int cbVol)
{
    const size_t cch = strnlen(pVol->szMountPoint, sizeof(pVol->szMountPoint));
    // "/volume1" has 8 characters and needs cbVol of at least 9. cbVol must not be negative, as
    // the cast would make it huge.
    if (cch >= static_cast<size_t>(cbVol)) {
        ORVA_LOG("Buffer too small for volume %.*s", static_cast<int>(cch), pVol->szMountPoint);
        ORVA_ERR_SET(ORVA_ERR_BUFFER_SIZE);
        return false;
    }
    memcpy(szVol, pVol->szMountPoint, cch);
    szVol[cch] = '\0';
    return true;
}

}  // namespace orva::svcvol
