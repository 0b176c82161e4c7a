/*
 * Puts a service's data on a given volume and makes its link point there. The record is read first
 * and decides whether the service is new, stays or moves. The steps then run in a fixed order:
 * prepare the folder, move the data, set the link. Each failure stops the sequence, so the link is
 * not changed before the earlier steps have succeeded.
 */
#include <string.h>
#include <syslog.h>

#include "orva/errcheck.h"
#include "orva/fs.h"
#include "orva/service.h"
#include "orva/service_data.h"
#include "orva/share.h"
#include "service_data_internal.h"

extern "C" int ORVAServiceSet(int id, const char *szVolPath)
{
    using orva::svcdata::kFolderPath;
    ORVA_CHECK_ARG(((void *)0) != szVolPath, -1);
    ORVA_CHECK_ARG(0 != *szVolPath, -1);
    ORVASERVICEINFO info;
    if (ORVAServiceSettingGet(id, &info) < 0) {
        ORVA_LOG("[%X] Failed to Get info of service id = %d: VolPath = %s", OLIBCErrGet(), id, szVolPath);
        return -1;
    }
    // A service linked on "/volume1" and asked for "/volume2" gets both flags; asked for
    // "/volume1" it gets neither, and only its folder may be prepared. An unlinked service gets a
    // link but no move. The paths are compared as exact text.
    const bool fMove = info.fLinked != 0 && strcmp(info.szVolume, szVolPath) != 0;
    const bool fSetLink = info.fLinked == 0 || fMove;

    char szFolder[kFolderPath];
    bool fCreate = false;
    switch (info.shareType) {
    case ORVA_SERVICE_SHARE_FOLDER: {
        // An existing share of the name (in any case) is the folder; its own
        // name goes into the path.
        ORVASHARE *pShare = nullptr;
        const int got = ORVAShareGet(info.szName, &pShare);
        // Only a share known to be missing may be created; after any other lookup error it might
        // exist, so the call stops.
        if (got != 0 && OLIBCErrGet() != ORVA_ERR_SHARE_NOT_EXIST) {
            ORVAShareFree(pShare);
            ORVA_LOG("[%X] Failed to look up share %s", OLIBCErrGet(), info.szName);
            return -1;
        }
        const bool fFits = orva::svcdata::FormatFits(szFolder, sizeof(szFolder), "%s/%s", szVolPath,
                                                     got == 0 ? pShare->szName : info.szName);
        // The share's name has been copied into szFolder by now, so the share can be freed before
        // the result is tested.
        ORVAShareFree(pShare);
        if (!fFits) {
            ORVA_LOG("Data folder of service %s on %s is too long", info.szName, szVolPath);
            return -1;
        }
        fCreate = got != 0;
        break;
    }
    case ORVA_SERVICE_SHARE_HIDDEN:
    case ORVA_SERVICE_SHARE_DATABASE:
        if (!orva::svcdata::DataFolderOnVolume(&info, szVolPath, szFolder, sizeof(szFolder))) {
            return -1;
        }
        // Also an existing folder: a link standing there or a folder another
        // user may change is never where the link will point.
        fCreate = true;
        break;
    default:
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        ORVA_LOG("Error share type for service = %d", id);
        return -1;
    }
    if (fCreate && ORVAServiceVolumeSet(&info, szFolder) != 0) {
        ORVA_LOG("[%X] Failed to ORVAServiceVolumeSet : VolPath = %s , szVol=%s", OLIBCErrGet(), szVolPath, szFolder);
        return -1;
    }
    // For a shared folder this call returns 0 without moving anything.
    if (fMove && ORVAServiceVolumeChange(&info, szVolPath) != 0) {
        return -1;
    }
    // Comes last: a failed move leaves the link at the old folder.
    if (fSetLink && ORVAServiceLinkSet(id, szFolder) != 0) {
        ORVA_LOG("[%X] Failed to Set link for sharename = %s", OLIBCErrGet(), info.szName);
        return -1;
    }
    return 0;
}
