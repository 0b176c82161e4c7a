/*
 * Gathers the spaces of the unit into one list and writes them out as the space map, the space
 * history and the meta file. On a unit without RAID support the data partition goes in first; the
 * spaces that ArraySpacesAdd finds follow in either case. Nothing is written unless the gathering
 * succeeded, and the writes all happen under one space lock. The result is the number of spaces
 * added, or -1.
 */
#include <errno.h>
#include <string.h>

#include "orva/conf.h"
#include "orva/disk.h"
#include "orva/errcheck.h"
#include "orva/fs.h"
#include "orva/lock.h"
#include "space_internal.h"

namespace {

// The spaces of a unit without RAID: its data partition when it holds an
// ext file system. 0, or -1.
int SingleDiskSpaceAdd(ORVASPACEINFO **ppList, int *pcAdded)
{
    char szDev[64];
    if (ORVADiskFirstDataDevicePathGet(szDev, sizeof(szDev)) != 0) {
        ORVA_LOG("unable to get data partition");
        return -1;
    }
    // A missing partition, or one without an ext file system, is no error: 0 with nothing added
    // lets the dump go on.
    if (ORVADiskIsExist(szDev) != 1 || ORVAGetExtType(szDev) == -1) {
        syslog(LOG_DEBUG, "%s:%d %s not exist or orva block not found", ORVA_SRC, __LINE__, szDev);
        return 0;
    }
    ORVASPACEINFO *pSpace = ORVASpaceInfoAlloc();
    if (pSpace == nullptr) {
        ORVA_LOG("Failed to alloc space file obj");
        return -1;
    }
    pSpace->spaceType = ORVA_SPACE_TYPE_VOLUME;
    snprintf(pSpace->szReference, sizeof(pSpace->szReference), "/volume1");
    orva::space::CopyCut(pSpace->szPath, sizeof(pSpace->szPath), szDev);
    orva::space::CopyCut(pSpace->szPoolPath, sizeof(pSpace->szPoolPath), szDev);
    if (ORVASpaceInfoPush(ppList, pSpace) != 0) {
        ORVA_LOG("Failed to push map object");
        // The list did not take the record, so it is still owned here.
        ORVASpaceInfoFree(pSpace);
        return -1;
    }
    (*pcAdded)++;
    return 0;
}

int FilesWrite(const ORVASPACEINFO *pList, const ORVASPACEMETA *pMeta)
{
    if (OLIBCFileLock(ORVA_LOCK_SPACE | ORVA_LOCK_EX | ORVA_LOCK_NB, 50) != 0) {
        // Kept at once, because the error calls below could change errno before it is logged.
        int err = errno;
        ORVA_ERR_SET(ORVA_ERR_LOCK);
        ORVA_LOG("Cannot lock for volume/iSCSI description file. errno=[%X]", static_cast<unsigned>(err));
        return -1;
    }
    int result = -1;
    // The history is written only after the map succeeded. A failed meta dump is just logged and
    // does not change the result.
    if (ORVASpaceMapFileWrite(pList) == 0 && ORVASpaceHistoryFileWrite(pList) == 0) {
        if (ORVASpaceMetaDump2File(pMeta) != 0) {
            ORVA_LOG("Failed to dump space meta data");
        }
        result = 0;
    }
    if (OLIBCFileUnlock(ORVA_LOCK_SPACE) != 0) {
        ORVA_LOG("Failed to unlock for volume/iSCSI description file. errno=[%X]", static_cast<unsigned>(errno));
    }
    return result;
}

}  // namespace

extern "C" int ORVASpaceMapFileDump(void)
{
    ORVASPACEINFO *pList = nullptr;
    ORVASPACEMETA *pMeta = nullptr;
    // Captures by reference, so every return below frees whatever the two lists hold by then,
    // half-built ones included.
    orva::ScopeExit freeLists([&] {
        ORVASpaceInfoFree(pList);
        ORVASpaceMetaFree(pMeta);
    });
    int cAdded = 0;
    if (!OLIBCINFOSupportRaid() && SingleDiskSpaceAdd(&pList, &cAdded) != 0) {
        return -1;
    }
    int cArrays = orva::space::ArraySpacesAdd(&pList, &pMeta);
    if (cArrays < 0) {
        return -1;
    }
    cAdded += cArrays;
    return FilesWrite(pList, pMeta) == 0 ? cAdded : -1;
}
