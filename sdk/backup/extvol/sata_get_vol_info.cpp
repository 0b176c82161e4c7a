#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <syslog.h>

#include <string>
#include <string_view>

#include "orva/disk.h"
#include "orva/errcheck.h"
#include "orva/file.h"
#include "orva/list.h"
#include "orva/share.h"
#include "orva/extvol.h"
#include "orva/volume.h"
#include "volume_internal.h"

using namespace orva::extvol;

namespace {

// The folder lies at or below the mount point: "/volumeSATA1" holds
// "/volumeSATA1/satashare", not "/volumeSATA10/satashare".
bool LiesBelow(const char *szPath, std::string_view mountPoint)
{
    std::string_view path(szPath != nullptr ? szPath : "");
    return !mountPoint.empty() && path.starts_with(mountPoint) &&
           (path.size() == mountPoint.size() || path[mountPoint.size()] == '/' || mountPoint.back() == '/');
}

}  // namespace

extern "C" int ORVASataGetVolInfo(const char *szDisk, ORVAEXTVOLINFO *pInfo)
{
    char szDevPath[64];
    unsigned char sector[512];
    if (ExtVolInfoBegin(szDisk, pInfo, "External SATA Disk", szDevPath, sector, ORVA_SRC, __LINE__) != 0) {
        return -1;
    }

    OLIBSZLIST *pslLines = OLIBCSzListAlloc(kMountListSize);
    orva::ScopeExit freeLines([&pslLines] { OLIBCSzListFree(pslLines); });
    if (pslLines == nullptr || OLIBCFileReadLines(kProcMounts, &pslLines) != 0) {
        syslog(LOG_ERR, "%s:%d Failed to open %s. (errno = %d)", ORVA_SRC, __LINE__, kProcMounts, errno);
        return -1;
    }
    for (int i = 0; i < pslLines->nItem; i++) {
        MountLine mount;
        int partNum = -1;
        if (!ParseMountLine(pslLines->item[i], &mount) || !IsDiskMount(mount.device, szDevPath, &partNum)) {
            continue;
        }
        CopyText(pInfo->szMountPoint, sizeof(pInfo->szMountPoint), mount.dir);
        CopyText(pInfo->szSharePath, sizeof(pInfo->szSharePath), mount.dir);
        CopyText(pInfo->szFSType, sizeof(pInfo->szFSType), ReportedType(mount.type));
        // The whole path: a cut one would size another folder.
        const std::string mountPoint(mount.dir);

        OLIBSZLIST *pslShares = OLIBCSzListAlloc(512);
        if (pslShares == nullptr) {
            syslog(LOG_ERR, "%s:%d OLIBCSzListAlloc(BUFSIZ) failed", ORVA_SRC, __LINE__);
            return -1;
        }
        orva::ScopeExit freeShares([&pslShares] { OLIBCSzListFree(pslShares); });
        int nShares = ORVAShareEnum(&pslShares, ORVA_SHARE_TYPE_SATA);
        for (int j = 0; j < nShares && j < pslShares->nItem; j++) {
            ORVASHARE *pShare = nullptr;
            if (ORVAShareGet(pslShares->item[j], &pShare) != 0) {
                syslog(LOG_ERR, "%s:%d ORVAShareGet(%s) failed.(%X)", ORVA_SRC, __LINE__, pslShares->item[j],
                       OLIBCErrGet());
                ORVAShareFree(pShare);
                continue;
            }
            bool fOurs = pShare != nullptr && LiesBelow(pShare->szPath, mountPoint);
            if (fOurs) {
                CopyText(pInfo->szShareName, sizeof(pInfo->szShareName), pShare->szName ? pShare->szName : "");
                CopyText(pInfo->szSharePath, sizeof(pInfo->szSharePath), pShare->szPath);
            }
            ORVAShareFree(pShare);
            if (fOurs) {
                break;
            }
        }
        if (!MountSizes(mountPoint.c_str(), &pInfo->ullTotalMiB, &pInfo->ullUsedMiB)) {
            pInfo->ullTotalMiB = 0;
            pInfo->ullUsedMiB = 0;
            pInfo->state = ORVA_EXTVOL_STATE_FAILED;
        }
        if (mount.options.find("corrupt") != std::string_view::npos) {
            pInfo->state = ORVA_EXTVOL_STATE_CORRUPT;
        }
        return 0;
    }
    return 0;
}
