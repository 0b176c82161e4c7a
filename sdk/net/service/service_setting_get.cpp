/*
 * Fills an ORVASERVICEINFO for one service id by joining its fixed row in g_rgServiceTable with
 * the live state of the system. Support comes from the row or from the settings keys it lists, and
 * the link target and volume come from ORVAServiceVolumeGetByLink. The return value is that
 * function's answer, so the table fields are filled in even when it is -1.
 */
#include <stdio.h>
#include <string.h>

#include "orva/conf.h"
#include "orva/errcheck.h"
#include "orva/volume.h"
#include "service_internal.h"

extern "C" int ORVAServiceSettingGet(int id, ORVASERVICEINFO *pInfo)
{
    // Id 0 is refused because row 0 of the table is an empty filler.
    ORVA_CHECK_ARG_QUIET(pInfo != nullptr && id > 0 && id <= ORVA_SERVICE_ID_MAX, -1);
    memset(pInfo, 0, sizeof(*pInfo));
    const ServiceRow &row = g_rgServiceTable[id];
    pInfo->id = id;
    snprintf(pInfo->szName, sizeof(pInfo->szName), "%s", row.szName);
    snprintf(pInfo->szLinkPath, sizeof(pInfo->szLinkPath), "%s", row.szLinkPath);
    pInfo->shareType = row.shareType;
    pInfo->fSupported = row.fSupported;
    pInfo->placement = row.placement;
    pInfo->volumeKinds = row.volumeKinds;
    // One key set to yes is enough, and no key can take away support the row already gives.
    for (const char *szKey : row.rgszKeys) {
        if (szKey != nullptr && OLIBCINFOIsYes(szKey) == 1) {
            pInfo->fSupported = 1;
        }
    }
    // A row named web gives the folder web, @web or @database/web, depending on its share type.
    switch (row.shareType) {
    case ORVA_SERVICE_SHARE_FOLDER:
        snprintf(pInfo->szDataFolder, sizeof(pInfo->szDataFolder), "%s", row.szName);
        break;
    case ORVA_SERVICE_SHARE_HIDDEN:
        snprintf(pInfo->szDataFolder, sizeof(pInfo->szDataFolder), "@%s", row.szName);
        break;
    default:
        snprintf(pInfo->szDataFolder, sizeof(pInfo->szDataFolder), "@database/%s", row.szName);
        break;
    }
    const int linked = ORVAServiceVolumeGetByLink(pInfo->szLinkPath, pInfo->szLinkTarget,
                                                  sizeof(pInfo->szLinkTarget), pInfo->szVolume,
                                                  sizeof(pInfo->szVolume));
    if (linked == 1) {
        pInfo->fLinked = 1;
    }
    // The volume can be known although linked is 0, as when the link's target folder is gone, so
    // this tests the text and not the answer.
    if (pInfo->szVolume[0] != '\0') {
        // Cleared first so that the code logged below can only come from this parse. A failed
        // parse leaves fExternal at 0 and does not change the return value.
        OLIBCErrSet(0);
        ORVAVOLPATH volPath;
        if (ORVAVolumePathParse(pInfo->szVolume, &volPath) != 1) {
            ORVA_LOG("Failed to check volume type: path=[%s], orvaerr=0x%04X", pInfo->szVolume, OLIBCErrGet());
        } else if (volPath.kind == ORVA_VOLUME_KIND_USB || volPath.kind == ORVA_VOLUME_KIND_SATA) {
            pInfo->fExternal = 1;
        }
    }
    return linked;
}
