/*
 * Checks that an internal volume has more free space than twice the extracted package size,
 * counted in KB. It goes through the writable file systems under "/volume" and stops at the first
 * that fits. When none of them is internal the check passes; when internal ones exist but none
 * fits, the message file gets the space needed and the result is -1.
 */
#include <stdint.h>
#include <stdio.h>
#include <syslog.h>

#include "novator/updt.h"
#include "orva/errcheck.h"
#include "orva/error.h"
#include "orva/fs.h"
#include "orva/list.h"
#include "orva/volume.h"

extern "C" int CheckPackageSize(const PATCHVERSION *pPatch)
{
    if (pPatch == nullptr) {
        ORVA_LOG("Bad parameter");
        return -1;
    }
    // A need that cannot be computed fits on no volume.
    int64_t cKBNeed = 0;
    if (__builtin_mul_overflow(pPatch->packageextractsize, 2, &cKBNeed)) {
        cKBNeed = INT64_MAX;
    }
    OLIBSZLIST *pslPaths = OLIBCSzListAlloc(OLIB_LIST_MIN_SIZE);
    if (pslPaths == nullptr) {
        ORVA_LOG("Failed to enumerate file system path, errno=%d \n", static_cast<int>(OLIBCErrGet()));
        return -1;
    }
    // Captured by reference because the enumeration gets the pointer's address and may change it.
    orva::ScopeExit freeList([&] { OLIBCSzListFree(pslPaths); });
    const ORVAFSENUMFILTER filter = {"/volume", ORVA_FS_ACCESS_RW};
    if (ORVAFSPathEnum(&filter, &pslPaths) < 0) {
        ORVA_LOG("Failed to enumerate file system path, errno=%d \n", static_cast<int>(OLIBCErrGet()));
        return -1;
    }
    int nPaths = pslPaths->nItem;
    int nExternal = 0;
    bool fFits = false;
    for (int i = 0; i < nPaths; ++i) {
        const char *szPath = OLIBCSzListGet(pslPaths, i);
        ORVAVOLPATH volPath = {};
        if (ORVAVolumePathParse(szPath, &volPath) == 1 && volPath.kind == ORVA_VOLUME_KIND_INTERNAL) {
            int64_t cKBAvail = static_cast<int64_t>(ORVAGetFSAvailSize(szPath) >> 10);
            if (cKBAvail > cKBNeed) {
                fFits = true;
                break;
            }
        } else {
            // A path that does not parse as a volume counts here too.
            ++nExternal;
        }
    }
    int ret = 0;
    // Unequal counts mean an internal volume was met, also after the early break, since the
    // fitting one is not counted as external.
    if (nPaths != nExternal) {
        ORVA_LOG("[%s] Find [%d] internal volume, external volume count= [%d]", "CheckPackageSize", nPaths, nExternal);
    }
    if (!fFits && nPaths != nExternal) {
        char szText[160];
        // Whole MB rounded up past the need: 600000 KB extracted needs 1200000 KB, shown as
        // 1172.00 MB.
        snprintf(szText, sizeof(szText),
                 "Insufficient capacity for update. Please make sure the volume has at least %.2f MB available.",
                 static_cast<double>((cKBNeed >> 10) + 1));
        UPDTSetMessage(UPDT_MESSAGE_KEY, szText);
        ret = -1;
    }
    ORVA_LOG("%s, err=%d", "CheckPackageSize", ret);
    return ret;
}
