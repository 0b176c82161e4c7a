/*
 * Reduces folder paths to the shares they lie in, one entry for each share, and writes a mounted
 * encrypted share as @name@. The caller passes in an empty list pointer and owns the list put
 * there, also when a later step fails.
 */
#include <stdio.h>
#include <string.h>

#include <string>

#include "worklist_internal.h"

extern "C" int ORVABkpGetShareListByFolders(const OLIBSZLIST *pslFolders, OLIBSZLIST **ppslShares)
{
    if (pslFolders == nullptr || ppslShares == nullptr || *ppslShares != nullptr) {
        BKP_LOG(BKP_LOG_GENERAL, "Input bad parameter.");
        return -1;
    }
    *ppslShares = OLIBCSzListAlloc(1024);
    if (*ppslShares == nullptr) {
        BKP_LOG(BKP_LOG_GENERAL, "Out of memory!!");
        return -1;
    }
    char szEntry[4096];
    for (int i = 0; i < pslFolders->nItem; i++) {
        const char *szFolder = OLIBCSzListGet(pslFolders, i);
        // A hole in the list is treated as an empty name and still goes through the share lookup.
        if (szFolder == nullptr) {
            szFolder = "";
        }
        if (*szFolder == '/') {
            szFolder++;
        }
        // The share is the first path component: "/photo/2020/a" loses its leading slash and is
        // cut at the next one, leaving "photo".
        const std::string share(szFolder, strcspn(szFolder, "/"));
        int enc = checkIsEncryptShare(share.c_str());
        if (enc < 0) {
            BKP_LOG(BKP_LOG_GENERAL, "checkIsEncryptShare() failed.");
            return -1;
        }
        snprintf(szEntry, sizeof(szEntry), enc == 1 ? "@%s@" : "%s", share.c_str());
        // The search uses the marked form, the same text that is pushed below.
        if (OLIBCSzListCaseFind(*ppslShares, szEntry) >= 0) {
            continue;
        }
        if (OLIBCSzListPush(ppslShares, szEntry) < 0) {
            BKP_LOG(BKP_LOG_GENERAL, "Out of memory!!");
            return -1;
        }
    }
    return 0;
}
