/*
 * Reads the "admin users" setting from the global entry of the share database and sorts its names
 * into two lists: pieces starting with "@" go to the groups, the others to the users. The caller
 * supplies both lists, which are emptied first, so a missing setting succeeds with nothing in
 * them. A scope guard frees the work lists and closes the database on success and failure alike.
 */
#include <string.h>

#include "orva/bdb.h"
#include "orva/errcheck.h"
#include "orva/share.h"
#include "orva/string.h"
#include "groupadmin_internal.h"

extern "C" int ORVAGroupDomainAdminListGet(OLIBSZLIST **ppslGroups, OLIBSZLIST **ppslUsers)
{
    ORVA_CHECK_ARG(((void *)0) != ppslGroups, -1);
    ORVA_CHECK_ARG(((void *)0) != *ppslGroups, -1);
    ORVA_CHECK_ARG(((void *)0) != ppslUsers, -1);
    ORVA_CHECK_ARG(NULL != *ppslUsers, -1);
    OLIBCSzListReset(*ppslGroups);
    OLIBCSzListReset(*ppslUsers);
    OLIBSZLIST *pslPair = OLIBCSzListAlloc(1024);
    OLIBSZLIST *pslValues = OLIBCSzListAlloc(1024);
    OLIBSZLIST *pslGlobal = nullptr;
    ORVASHAREDB *pShareDb = nullptr;
    orva::ScopeExit done([&] {
        OLIBCSzListFree(pslPair);
        OLIBCSzListFree(pslValues);
        OLIBCSzListFree(pslGlobal);
        if (pShareDb != nullptr) {
            ORVAShareDBClose(pShareDb);
        }
    });
    if (pslPair == nullptr || pslValues == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return -1;
    }
    pShareDb = ORVAShareDBOpen();
    if (pShareDb == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        return -1;
    }
    pslGlobal = OLIBCListDBGet(pShareDb->pDb, "global");
    if (pslGlobal == nullptr) {
        ORVA_LOG("OLIBCListDBGet(%s) failed (%m)[0x%04X %s:%d]", "global", OLIBCErrGet(), OLIBCErrGetFile(),
                 OLIBCErrGetLine());
        return -1;
    }
    const char *szValue = nullptr;
    // Begins at 1, so item 0 is not taken for a setting. The first matching line ends the search.
    for (int i = 1; i < pslGlobal->nItem && szValue == nullptr; i++) {
        OLIBCSzListReset(pslPair);
        const char *szLine = OLIBCSzListGet(pslGlobal, i);
        // Lines that do not split into a key and a value are passed over, not treated as errors.
        if (szLine == nullptr || OLIBCStrSepPair(szLine, &pslPair) != 0 || pslPair->nItem < 2) {
            continue;
        }
        if (strcmp(OLIBCSzListGet(pslPair, 0), "admin users") == 0) {
            // Points into pslPair; the loop condition stops the next reset, so the text stays
            // valid.
            szValue = OLIBCSzListGet(pslPair, 1);
        }
    }
    if (szValue == nullptr) {
        return 0;
    }
    if (OLIBCStrSep(szValue, ",", &pslValues) < 0) {
        return -1;
    }
    // From "@CORP\Domain Admins,bob" the groups get "CORP\Domain Admins" and the users get "bob".
    for (int i = 0; i < pslValues->nItem; i++) {
        const char *szPiece = OLIBCSzListGet(pslValues, i);
        if (szPiece == nullptr) {
            szPiece = "";
        }
        const int r = szPiece[0] == '@' ? OLIBCSzListPush(ppslGroups, szPiece + 1) : OLIBCSzListPush(ppslUsers, szPiece);
        if (r < 0) {
            return -1;
        }
    }
    return 0;
}
