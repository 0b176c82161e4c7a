/*
 * Fills the volume record of an external SATA disk. ExtVolInfoBegin checks the name and prepares
 * the record, then ExtVolMountFill finds the disk's mount and calls back into this code to search
 * the SATA shares for one on that mount. A disk that is not mounted still gives 0, with an empty
 * mount point in the record.
 */
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <syslog.h>

#include <string>
#include <string_view>

#include "orva/disk.h"
#include "orva/errcheck.h"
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
    // A mount point that ends in a slash, such as "/", already holds the separator, so any
    // character may follow it.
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

    const int found = ExtVolMountFill(szDevPath, pInfo, [pInfo](const std::string &mountPoint) {
        OLIBSZLIST *pslShares = OLIBCSzListAlloc(512);
        if (pslShares == nullptr) {
            ORVA_LOG("OLIBCSzListAlloc(BUFSIZ) failed");
            return -1;
        }
        // Captured by reference because ORVAShareEnum receives the pointer's address and could
        // replace the list.
        orva::ScopeExit freeShares([&pslShares] { OLIBCSzListFree(pslShares); });
        int nShares = ORVAShareEnum(&pslShares, ORVA_SHARE_TYPE_SATA);
        for (int j = 0; j < nShares && j < pslShares->nItem; j++) {
            ORVASHARE *pShare = nullptr;
            if (ORVAShareGet(pslShares->item[j], &pShare) != 0) {
                ORVA_LOG("ORVAShareGet(%s) failed.(%X)", pslShares->item[j], OLIBCErrGet());
                ORVAShareFree(pShare);
                // One unreadable share does not fail the disk; the search goes on with the next.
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
        return 0;
    });
    // A result of -2 comes from the callback, which has logged its own failure.
    if (found == -1) {
        ORVA_LOG("Failed to open %s. (errno = %d)", kProcMounts, errno);
    }
    return found < 0 ? -1 : 0;
}
