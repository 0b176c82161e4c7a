#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "orva/share.h"
#include "orva/volume.h"
#include "nfs_internal.h"
#include "orva/errcheck.h"
#include "orva/file.h"
#include "orva/unicode.h"

namespace {

// Everything the caller gives is checked before a table is touched: a rule
// value outside its range or a client that is not one plain word would be
// written as other clients, options or export lines.
bool ListValid(const ORVANFSRULELIST *pList)
{
    if (pList == nullptr) {
        return true;
    }
    // The path written is the one exported: it must be a folder on a volume
    // as a share's is, or "/volume1/../etc" would export "/etc".
    if (memchr(pList->szPath, '\0', sizeof(pList->szPath)) == nullptr || !NFSPathAccepted(pList->szPath) ||
        !ORVAVolumePathIsOnVolume(pList->szPath)) {
        return false;
    }
    for (const ORVANFSRULE *pRule = pList->pRule; pRule != nullptr; pRule = pRule->pNext) {
        if (memchr(pRule->szClient, '\0', sizeof(pRule->szClient)) == nullptr || !NFSClientValid(pRule->szClient) ||
            (pRule->privilege != ORVA_NFS_PRIV_RO && pRule->privilege != ORVA_NFS_PRIV_RW) ||
            pRule->squash < ORVA_NFS_SQUASH_NONE || pRule->squash > ORVA_NFS_SQUASH_1025 ||
            (pRule->sync != 0 && pRule->sync != 1)) {
            return false;
        }
    }
    return true;
}

// Loads the library for one pass over the table.
int OtherEntriesCopy(const char *szTable, const char *szPath, FILE *fpOut)
{
    ORVANFSSETEXPORTENT pfnSet = nullptr;
    ORVANFSGETEXPORTENT pfnGet = nullptr;
    ORVANFSENDEXPORTENT pfnEnd = nullptr;
    if (NFSExportLibOpen(&pfnSet, &pfnGet, &pfnEnd) != 0) {
        return -1;
    }
    pfnSet(szTable, "r");
    int ret = NFSEntriesCopy(pfnGet, szTable, szPath, fpOut);
    pfnEnd();
    NFSExportLibClose();
    return ret;
}

}  // namespace

int NFSEntriesCopy(ORVANFSGETEXPORTENT pfnGet, const char *szTable, const char *szPath, FILE *fpOut)
{
    char szRun[ORVA_NFS_ENTRY_PATH_SIZE] = "";
    bool fInRun = false;
    const ORVANFSEXPORTENT *pEnt;
    while ((pEnt = pfnGet(0, 1)) != nullptr) {
        if (memchr(pEnt->szPath, '\0', sizeof(pEnt->szPath)) == nullptr) {
            ORVA_LOG("unterminated export path in %s", szTable);
            ORVA_ERR_SET(ORVA_ERR_READ);
            return -1;
        }
        if (OLIBCUnicodeUTF8StrCaseCmp(pEnt->szPath, szPath) == 0) {
            fInRun = false;
            continue;
        }
        if (!fInRun || strcmp(szRun, pEnt->szPath) != 0) {
            NFSPathWrite(fpOut, pEnt->szPath);
            memcpy(szRun, pEnt->szPath, sizeof(szRun));
            fInRun = true;
        }
        NFSEntryWrite(fpOut, pEnt);
    }
    return 0;
}

int NFSRuleWrite(const char *szTable, const char *szPath, const ORVANFSRULELIST *pList)
{
    if (szTable == nullptr || szTable[0] == '\0' || !NFSPathAccepted(szPath) || !ListValid(pList)) {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    FILE *fpIn = fopen(szTable, "re");
    if (fpIn == nullptr && errno != ENOENT) {
        ORVA_LOG("%s NOT found, errno=%s", szTable, strerror(errno));
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        return -1;
    }
    bool fExists = fpIn != nullptr;
    // The open table only pins the owner and mode the new one takes.
    OLIBFILEREWRITE rw;
    if (OLIBCFileRewriteBegin(&rw, szTable, fpIn) != 0) {
        ORVA_LOG("failed to mkstemp %s, errno=%s", szTable, strerror(errno));
        return -1;
    }
    if (fExists && OtherEntriesCopy(szTable, szPath, rw.fpOut) != 0) {
        OLIBCFileRewriteAbort(&rw);
        return -1;
    }
    // A path line without clients would export the folder to every host.
    if (pList != nullptr && pList->pRule != nullptr) {
        NFSPathWrite(rw.fpOut, pList->szPath);
        for (const ORVANFSRULE *pRule = pList->pRule; pRule != nullptr; pRule = pRule->pNext) {
            ORVANFSEXPORTENT ent;
            NFSRuleToEntry(pRule, &ent);
            NFSEntryWrite(rw.fpOut, &ent);
        }
    }
    char szTmp[sizeof(rw.szTmp)];
    memcpy(szTmp, rw.szTmp, sizeof(szTmp));
    if (OLIBCFileRewriteCommit(&rw) != 0) {
        int err = errno;
        if (OLIBCErrGet() == ORVA_ERR_RENAME) {
            ORVA_LOG("failed to rename %s to %s, errno=%s", szTmp, szTable, strerror(err));
        } else {
            ORVA_LOG("failed to write %s, errno=%s", szTable, strerror(err));
        }
        return -1;
    }
    return 0;
}
