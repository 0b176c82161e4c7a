/*
 * Finds the volume that already holds a service's data. Shared folders are located through their
 * share, hidden and database folders by testing the volumes one after another. Both ways answer 1
 * with the volume in szVol, 0 when no data was found and -1 on failure, which
 * ORVAServiceNewVolumeDecideByList builds on.
 */
#include <stdio.h>
#include <syslog.h>

#include "orva/errcheck.h"
#include "orva/service.h"
#include "orva/share.h"
#include "service_vol_internal.h"

namespace {

// The first usable volume holding the data folder as a directory.
int Scan(ORVAVOLINFOLIST *pList, const ORVASERVICEINFO *pInfo, char *szVol, int cbVol)
{
    const orva::svcvol::Placement placement = orva::svcvol::PlacementOf(pInfo);
    const orva::svcvol::VolumeWalk walk(pList, placement.kinds);
    for (const ORVAVOLINFOLIST *p = walk.First(); p != nullptr; p = p->pNext) {
        // A volume that holds the folder but is unmounted, read-only or of an excluded type is
        // passed over, so its data counts as not found.
        if (!orva::svcvol::VolumeUsable(p, placement)) {
            continue;
        }
        char szPath[4096];
        const int cch = snprintf(szPath, sizeof(szPath), "%s/%s", p->szMountPoint, pInfo->szDataFolder);
        // A path that does not fit is skipped, since a cut one could name a different folder.
        if (cch < 0 || static_cast<size_t>(cch) >= sizeof(szPath) || ORVAShareCheckFolderState(szPath) != 1) {
            continue;
        }
        // The first match ends the walk, so list order decides when several volumes hold the
        // folder. A buffer too small for the mount point gives -1, not a try at the next volume.
        return orva::svcvol::VolumeCopy(p, szVol, cbVol) ? 1 : -1;
    }
    return 0;
}

}  // namespace

extern "C" int ORVAServiceDataSearch(ORVAVOLINFOLIST *pList, const ORVASERVICEINFO *pInfo, char *szVol, int cbVol)
{
    ORVA_CHECK_ARG_QUIET(pInfo != nullptr && szVol != nullptr && cbVol >= 1, -1);
    int found = -1;
    switch (pInfo->shareType) {
    case ORVA_SERVICE_SHARE_FOLDER:
        // The volume is taken from the share's path, so pList plays no part for this type.
        found = ORVAServiceVolumeGetByShare(pInfo->szDataFolder, szVol, cbVol);
        if (found < 0) {
            syslog(LOG_ERR, "%s(%d)[%X] Failed to Get Volume by Share path for service: share name = %s", ORVA_SRC,
                   __LINE__, OLIBCErrGet(), pInfo->szName);
        }
        return found;
    case ORVA_SERVICE_SHARE_HIDDEN:
    case ORVA_SERVICE_SHARE_DATABASE:
        found = Scan(pList, pInfo, szVol, cbVol);
        if (found < 0) {
            syslog(LOG_ERR, "%s(%d)[%X] Failed to Get Volume by Scan all volumes for service: share name = %s",
                   ORVA_SRC, __LINE__, OLIBCErrGet(), pInfo->szName);
        }
        return found;
    default:
        syslog(LOG_ERR, "%s(%d)[%X] Bad Share type %d for service: share name = %s", ORVA_SRC, __LINE__,
               OLIBCErrGet(), pInfo->shareType, pInfo->szName);
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
}
