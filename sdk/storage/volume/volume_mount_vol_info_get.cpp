/*
 * Fills one record for the volume that holds an absolute path. USB and SATA paths are answered
 * from the file system mounted at their first two components, or else at the first one. Other
 * kinds are matched by mount point against the list from ORVAMountVolInfoEnum, and only there may
 * pInfo be null, which turns the call into a test for existence. PathCut writes each candidate
 * mount point into one work buffer that the entry point allocates and frees.
 */
#include <stdlib.h>
#include <string.h>

#include "orva/errcheck.h"
#include "orva/fs.h"
#include "orva/volume.h"
#include "volume_internal.h"

namespace {

constexpr uint32_t kErrNoVolume = 0x0600;

void CopyCut(char *szOut, size_t cbOut, const char *szText)
{
    size_t cch = strnlen(szText, cbOut - 1);
    memcpy(szOut, szText, cch);
    szOut[cch] = '\0';
}

// Fills *pInfo from the file system mounted exactly at szMountPoint: 0, or
// -1 with the error set (0x0600 also when nothing is mounted there).
int FillFromMount(const char *szMountPoint, const ORVAVOLPATH &volPath, ORVAVOLINFOLIST *pInfo)
{
    ORVAFSINFO *pFs = nullptr;
    int r = FSInfoGet(szMountPoint, &pFs);
    if (r < 0) {
        ORVA_LOG("Failed to FSInfoGet (%s)", szMountPoint);
        ORVA_ERR_SET(kErrNoVolume);
        return -1;
    }
    if (r == 0 || pFs == nullptr) {
        ORVA_ERR_SET(kErrNoVolume);
        // With nothing mounted, only this field changes; the rest of the record keeps the caller's
        // values.
        pInfo->writable = 0;
        return -1;
    }
    // pNext is not set here, so a record that is already linked into a list stays linked.
    pInfo->number = volPath.number;
    pInfo->kind = volPath.kind;
    pInfo->diskContainer = ORVA_VOLUME_DISKS_EXTERNAL;
    pInfo->fsType = static_cast<int32_t>(pFs->fsType);
    CopyCut(pInfo->szDevice, sizeof(pInfo->szDevice), pFs->szDevice);
    pInfo->mounted = 1;
    CopyCut(pInfo->szMountPoint, sizeof(pInfo->szMountPoint), szMountPoint);
    pInfo->ullAvail = pFs->ullAvail;
    pInfo->ullTotal = pFs->ullTotal;
    pInfo->writable = pFs->access == ORVA_FS_ACCESS_RW ? 1 : 0;
    FSInfoFree(pFs);
    return 0;
}

int ExternalGet(const char *szPath, char *szWork, size_t cbWork, const ORVAVOLPATH &volPath,
                ORVAVOLINFOLIST *pInfo)
{
    if (pInfo == nullptr) {
        ORVA_LOG("bad parameters");
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    // The share folder of a disk may be a mount of its own
    // ("/volumeUSB1/usbshare"); else the disk's volume holds the path.
    if (orva::volume::PathCut(szPath, 2, szWork, cbWork) && FillFromMount(szWork, volPath, pInfo) == 0) {
        return 0;
    }
    // The cut starts again from szPath, so the longer attempt does not affect it:
    // "/volumeUSB1/usbshare/dir" is tried as "/volumeUSB1/usbshare", then as "/volumeUSB1".
    if (!orva::volume::PathCut(szPath, 1, szWork, cbWork)) {
        return -1;
    }
    return FillFromMount(szWork, volPath, pInfo);
}

int InternalGet(const char *szPath, char *szWork, size_t cbWork, ORVAVOLINFOLIST *pInfo)
{
    if (!orva::volume::PathCut(szPath, 1, szWork, cbWork)) {
        return -1;
    }
    // The full list is needed, since the wanted volume may not be the first. A null list falls
    // through to the not-found case below and ends with 0x0600.
    ORVAVOLINFOLIST *pList = ORVAMountVolInfoEnum(0);
    const ORVAVOLINFOLIST *pFound = pList;
    while (pFound != nullptr && strcmp(pFound->szMountPoint, szWork) != 0) {
        pFound = pFound->pNext;
    }
    if (pFound == nullptr) {
        ORVAVolInfoListFree(pList);
        ORVA_ERR_SET(kErrNoVolume);
        return -1;
    }
    if (pInfo != nullptr) {
        // The assignment copies the whole record, link included. Without saving the caller's
        // pNext, pInfo would point into the list freed below.
        ORVAVOLINFOLIST *pNext = pInfo->pNext;
        *pInfo = *pFound;
        pInfo->pNext = pNext;
    }
    ORVAVolInfoListFree(pList);
    return 0;
}

}  // namespace

extern "C" int ORVAMountVolInfoGet(const char *szPath, ORVAVOLINFOLIST *pInfo)
{
    if (szPath == nullptr || szPath[0] != '/') {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    // PathCut refuses a buffer that cannot hold the whole path, even if the cut result is shorter,
    // so the size comes from the full length plus the terminator.
    size_t cbWork = strlen(szPath) + 1;
    char *szWork = static_cast<char *>(malloc(cbWork));
    if (szWork == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return -1;
    }
    int r = -1;
    ORVAVOLPATH volPath;
    // The kind found here picks the lookup; a path that does not parse leaves r at -1.
    if (ORVAVolumePathParse(szPath, &volPath) < 1) {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
    } else if (volPath.kind == ORVA_VOLUME_KIND_USB || volPath.kind == ORVA_VOLUME_KIND_SATA) {
        r = ExternalGet(szPath, szWork, cbWork, volPath, pInfo);
    } else {
        r = InternalGet(szPath, szWork, cbWork, pInfo);
    }
    free(szWork);
    return r;
}
