/*
 * Collects one path's rules from an export table into a new list, reading entry by entry through
 * the export library. The result is 1 with a list the caller must free with ORVANFSRuleListFree, 0
 * when the path has no rules, and -1 on failure. In the last two cases no list is handed out.
 */
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "nfs_internal.h"
#include "orva/errcheck.h"

extern "C" int ORVANFSRuleGet(const char *szTable, const char *szPath, ORVANFSRULELIST **ppList)
{
    if (szTable == nullptr || szTable[0] == '\0' || !NFSPathAccepted(szPath) || ppList == nullptr) {
        ORVA_LOG("Bad paramters: szTargetPath=%s", szPath != nullptr ? szPath : "(null)");
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    *ppList = nullptr;
    // A table not yet written holds no rules; the library need not be asked.
    struct stat st;
    if (stat(szTable, &st) != 0 && errno == ENOENT) {
        return 0;
    }

    ORVANFSSETEXPORTENT pfnSet = nullptr;
    ORVANFSGETEXPORTENT pfnGet = nullptr;
    ORVANFSENDEXPORTENT pfnEnd = nullptr;
    if (NFSExportLibOpen(&pfnSet, &pfnGet, &pfnEnd) != 0) {
        return -1;
    }
    pfnSet(szTable, "r");

    int ret = -1;
    auto *pList = static_cast<ORVANFSRULELIST *>(calloc(1, sizeof(ORVANFSRULELIST)));
    if (pList == nullptr) {
        ORVA_LOG("Failed to allocate memory for: errno=%s", strerror(errno));
    } else {
        snprintf(pList->szPath, sizeof(pList->szPath), "%s", szPath);
        ret = 0;
        const ORVANFSEXPORTENT *pEnt;
        while ((pEnt = pfnGet(0, 1)) != nullptr) {
            // The terminator is looked for first, since strcmp would run past an array without
            // one. Such an entry is passed over here, while NFSEntriesCopy fails on it.
            if (memchr(pEnt->szPath, '\0', sizeof(pEnt->szPath)) == nullptr || strcmp(pEnt->szPath, szPath) != 0) {
                continue;
            }
            auto *pRule = static_cast<ORVANFSRULE *>(malloc(sizeof(ORVANFSRULE)));
            if (pRule == nullptr) {
                ORVA_LOG("Failed to allocate memory for: errno=%s", strerror(errno));
                ret = -1;
                break;
            }
            // The rule holds its own copy of the client text, so the list does not depend on the
            // library once that is closed.
            NFSEntryToRule(pEnt, pRule);
            // Each rule goes in at the head, so entries A, B, C of the table come out as C, B, A.
            pRule->pNext = pList->pRule;
            pList->pRule = pRule;
        }
    }
    // Reached after a failed allocation too, so an opened library is closed on every path.
    pfnEnd();
    NFSExportLibClose();

    if (ret == 0 && pList->pRule != nullptr) {
        *ppList = pList;
        return 1;
    }
    // Frees an empty list, or the part built before an allocation failed; pList is null if the
    // list itself could not be allocated.
    ORVANFSRuleListFree(pList);
    return ret;
}
