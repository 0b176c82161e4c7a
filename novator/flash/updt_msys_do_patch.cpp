#include <stdio.h>
#include <sys/stat.h>

#include "flash_internal.h"

namespace {

bool Exists(const char *szPath)
{
    struct stat st;
    return stat(szPath, &st) == 0;
}

// The image of the package, else the entry's copy in "b@ckup"; true for
// the copy.
bool Source(const PATCHINFO *pInfo, char *szPath, size_t cbPath)
{
    snprintf(szPath, cbPath, "%s/%s", gszUpdDir, pInfo->file);
    if (Exists(szPath)) {
        return false;
    }
    snprintf(szPath, cbPath, "%s/%s/mtd_%s", gszUpdDir, UPDT_BACKUP_DIR, pInfo->part);
    return true;
}

}  // namespace

extern "C" int UPDTMSysDoPatch(const ORVA_FIS_RECORD *pRecords, int nRecords)
{
    if (pRecords == nullptr || nRecords <= 0) {
        UPDT_FUNC_LOG("parameter error ");
        return -1;
    }
    char szPath[640];
    bool fRepartition = UPDTHasNegativeBalance(gPatchInfo, gnPatchInfo) == 1;
    if (fRepartition) {
        UPDT_FUNC_LOG("NEED RE-PARTITION!!");
        if (gfGroup) {
            for (int i = 0; i < gnPatchInfo && gPatchInfo[i].part != nullptr; i++) {
                snprintf(szPath, sizeof(szPath), "%s/%s", gszUpdDir, gPatchInfo[i].file);
                if (!Exists(szPath)) {
                    UPDT_FUNC_LOG("failed to update. [%s] does not exist", gPatchInfo[i].file);
                    return -1;
                }
            }
        }
        for (int i = 0; i < gnPatchInfo && gPatchInfo[i].part != nullptr; i++) {
            char szSrc[640];
            Source(&gPatchInfo[i], szSrc, sizeof(szSrc));
            if (!updt::MSysSourceReadable(szSrc, __func__)) {
                return -1;
            }
        }
        if (ErrUPDTAdjustPartitionSize(gPatchInfo, gnPatchInfo) < 0) {
            UPDT_FUNC_LOG("fail to resize");
            return -1;
        }
        uint32_t units[UPDT_MAX_PATCHINFO] = {};
        for (int i = 0; i < gnPatchInfo && i < UPDT_MAX_PATCHINFO; i++) {
            units[i] = gPatchInfo[i].size / UPDT_MSYS_UNIT_SIZE;
        }
        if (UPDTMSysFormat(units, gnPatchInfo) < 0) {
            return -1;
        }
    }

    // A re-partition wiped every partition: each gets its image, or its old
    // bytes from "b@ckup" when the package has none.
    for (int i = 0; i < gnPatchInfo && gPatchInfo[i].part != nullptr; i++) {
        const PATCHINFO *pInfo = &gPatchInfo[i];
        if (!fRepartition && pInfo->fneedupdate != 1) {
            syslog(LOG_ERR, "%s: skip updating [%s]", __func__, pInfo->part);
            continue;
        }
        // The copy in "b@ckup" holds the whole old partition; one that gave
        // blocks away only takes what now fits, its data among it.
        uint32_t units = Source(pInfo, szPath, sizeof(szPath)) ? pInfo->size / UPDT_MSYS_UNIT_SIZE : 0;
        if (updt::MSysCopy(szPath, i, units) < 0) {
            return -1;
        }
        UPDTSetProgress('P', 30 + 5 * i);
    }
    return 0;
}
