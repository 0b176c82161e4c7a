/*
 * Deletes the stored data of a service in the way its share type requires. A shared folder is
 * removed through the share module, while a hidden or database folder is deleted from disk after
 * its recorded link has been checked. The service record itself is not changed here.
 */
#include <string.h>
#include <syslog.h>

#include "orva/errcheck.h"
#include "orva/mresult.h"
#include "orva/proc.h"
#include "orva/service.h"
#include "orva/service_data.h"
#include "orva/share.h"
#include "orva/share_set.h"
#include "orva/volume.h"
#include "service_data_internal.h"

namespace {

int ShareRemove(const ORVASERVICEINFO *pInfo)
{
    OLIBMRESULT *pResult = OLIBCMResultAlloc();
    if (pResult == nullptr) {
        return -1;
    }
    ORVASHARE *pShare = nullptr;
    // Captured by reference, because both pointers can change after this line: ORVAShareGet fills
    // pShare and ORVAShareDelete is given the address of pResult. Every later return frees the
    // final values.
    const orva::ScopeExit freeAll([&] {
        OLIBCMResultFree(pResult);
        ORVAShareFree(pShare);
    });
    if (ORVAShareGet(pInfo->szName, &pShare) != 0) {
        ORVA_LOG("[%X]ORVAShareGetCaseLess , ShareName=%s", OLIBCErrGet(), pInfo->szName);
        ORVA_ERR_SET(ORVA_ERR_SHARE_NOT_EXIST);
        return -1;
    }
    // The share's own spelling of its name is used, not the record's. The array borrows the
    // string, so pShare must outlive the delete call.
    char *rgszNames[] = {pShare->szName};
    if (ORVAShareDelete(rgszNames, 1, 1, &pResult) != 0) {
        ORVA_LOG("[%X] Failed to remove share %s", OLIBCErrGet(), pShare->szName);
        return -1;
    }
    ORVAServiceShareReload();
    return 0;
}

// The link may point anywhere ("/volume1" itself, another service's data):
// only this service's own folder on the link's volume is ever removed.
int FolderRemove(const ORVASERVICEINFO *pInfo)
{
    // No link, or a link whose target is not a folder, means there is nothing to remove and counts
    // as success.
    if (pInfo->szLinkTarget[0] == '\0' || ORVAShareCheckFolderState(pInfo->szLinkTarget) != 1) {
        return 0;
    }
    char szOwn[orva::svcdata::kFolderPath];
    // The link's volume must be a volume's own mount point ("/volume1",
    // "/volumeUSB1/usbshare"), not a folder inside one.
    ORVAVOLINFOLIST vol = {};
    // Three tests must pass before anything is deleted: the recorded volume is a mount point, the
    // own path can be formed, and it equals the link target. For hidden service "web" on
    // "/volume1" only "/volume1/@web" passes; a target of "/volume1" is refused.
    if (ORVAMountVolInfoGet(pInfo->szVolume, &vol) != 0 || strcmp(vol.szMountPoint, pInfo->szVolume) != 0 ||
        !orva::svcdata::DataFolderOnVolume(pInfo, pInfo->szVolume, szOwn, sizeof(szOwn)) ||
        strcmp(szOwn, pInfo->szLinkTarget) != 0) {
        ORVA_LOG("Link of service %s points at %s, not its data folder: nothing removed", pInfo->szName,
                 pInfo->szLinkTarget);
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    if (OLIBCProcExec("/bin/rm", "-Rf", szOwn, nullptr, nullptr) != 0) {
        ORVA_ERR_SET(ORVA_ERR_SERVICE_RMDIR);
        ORVA_LOG("Failed to rmdir : %s", szOwn);
        return -1;
    }
    return 0;
}

}  // namespace

extern "C" int ORVAServiceDataRemove(const ORVASERVICEINFO *pInfo)
{
    ORVA_CHECK_ARG_QUIET(pInfo != nullptr, -1);
    switch (pInfo->shareType) {
    case ORVA_SERVICE_SHARE_FOLDER:
        return ShareRemove(pInfo);
    case ORVA_SERVICE_SHARE_HIDDEN:
    case ORVA_SERVICE_SHARE_DATABASE:
        return FolderRemove(pInfo);
    default:
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
}
