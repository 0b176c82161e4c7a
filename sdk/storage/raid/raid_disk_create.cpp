/*
 * Builds one disk record from a member directory of md in sysfs. The device path comes from the
 * directory's name, state and slot from the files so named inside it. The record is handed over
 * only when both files could be read; otherwise it is freed and *ppDisk stays as it was.
 */
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "orva/errcheck.h"
#include "raid_internal.h"

namespace {

// The first line (at most cbLine - 1 characters) of "<dir>/<name>".
int ReadFirstLine(const char *szDir, const char *szName, char *szLine, int cbLine)
{
    char szFile[4096];
    snprintf(szFile, sizeof(szFile), "%s/%s", szDir, szName);
    FILE *fp = fopen(szFile, "re");
    if (fp == nullptr) {
        RAID_DLOG("Failed to fopen %s, errno=%m", szFile);
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        return -1;
    }
    orva::ScopeExit closeFp([fp] { fclose(fp); });
    if (fgets(szLine, cbLine, fp) == nullptr) {
        RAID_DLOG("Failed to fgets %s, errno=%m", szFile);
        ORVA_ERR_SET(ORVA_ERR_READ);
        return -1;
    }
    return 0;
}

int SlotGet(const char *szDir, int32_t *pSlot)
{
    char szLine[64];
    char szFile[4096];
    snprintf(szFile, sizeof(szFile), "%s/slot", szDir);
    FILE *fp = fopen(szFile, "re");
    if (fp == nullptr) {
        RAID_DLOG("failed to fopen %s, errno=%m", szFile);
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        return -1;
    }
    orva::ScopeExit closeFp([fp] { fclose(fp); });
    if (fgets(szLine, sizeof(szLine), fp) == nullptr) {
        RAID_DLOG("Failed get disk slot, errno=%m");
        ORVA_ERR_SET(ORVA_ERR_READ);
        return -1;
    }
    // fgets keeps the line feed, and with it the comparison with "none" would fail.
    szLine[strcspn(szLine, "\n")] = '\0';
    *pSlot = strcmp(szLine, "none") == 0 ? -1 : ParseInt(szLine);
    return 0;
}

// Looks for known words anywhere in the state line. The order of the tests decides when there are
// several: "in_sync,write_error" gives error, not normal. A line with none of the words counts as
// normal.
int StateGet(const char *szDir, uint32_t *pState)
{
    char szLine[32];
    if (ReadFirstLine(szDir, "state", szLine, sizeof(szLine)) != 0) {
        return -1;
    }
    if (strstr(szLine, "faulty") != nullptr) {
        *pState = ORVA_RAID_DISK_FAULTY;
    } else if (strstr(szLine, "error") != nullptr) {
        *pState = ORVA_RAID_DISK_ERROR;
    } else if (strstr(szLine, "in_sync") != nullptr) {
        *pState = ORVA_RAID_DISK_NORMAL;
    } else if (strstr(szLine, "spare") != nullptr) {
        // The state file does not tell an idle spare from one being rebuilt; the slot does, since
        // only the idle one reads "none".
        char szSlot[64];
        if (ReadFirstLine(szDir, "slot", szSlot, sizeof(szSlot)) != 0) {
            return -1;
        }
        *pState = strstr(szSlot, "none") != nullptr ? ORVA_RAID_DISK_SPARE : ORVA_RAID_DISK_REBUILDING;
    } else {
        *pState = ORVA_RAID_DISK_NORMAL;
    }
    return 0;
}

}  // namespace

extern "C" int ORVARaidDiskCreate(const char *szDir, ORVARAIDDISK **ppDisk)
{
    ORVA_CHECK_ARG_QUIET(szDir != nullptr && ppDisk != nullptr, -1);
    const char *pDev = strstr(szDir, "dev-");
    if (pDev == nullptr) {
        RAID_DLOG("Failed to strstr %s, errno=%m", szDir);
        ORVA_ERR_SET(ORVA_ERR_RAID_NO_DEV_DIR);
        RAID_DLOG("Failed to get path from %s ,errno=0X%X", szDir, OLIBCErrGet());
        return -1;
    }
    ORVARAIDDISK *pDisk = ORVARaidDiskListAlloc();
    if (pDisk == nullptr) {
        return -1;
    }
    orva::ScopeExit freeDisk([pDisk] { ORVARaidDiskListFree(pDisk); });
    // The 4 skips "dev-", so a directory ending in "dev-sda1" gives "/dev/sda1". Names are cut
    // after 39 characters.
    snprintf(pDisk->szDevPath, sizeof(pDisk->szDevPath), "/dev/%.39s", pDev + 4);
    if (StateGet(szDir, &pDisk->state) != 0) {
        RAID_DLOG("Failed to get status from %s, errno=0X%X", szDir, OLIBCErrGet());
        return -1;
    }
    if (SlotGet(szDir, &pDisk->slot) != 0) {
        RAID_DLOG("Failed to get slot of %s, errno=0X%X", szDir, OLIBCErrGet());
        return -1;
    }
    // Until this point each early return frees the record; from here on it belongs to the caller.
    freeDisk.Release();
    *ppDisk = pDisk;
    return 0;
}
