/*
 * Stores a sorted copy of an application list under the user's name, leaving the caller's list
 * unchanged. It takes no lock and writes no account file: OLIBUserPrivilegeSet holds the lock
 * around it and dumps the database afterwards.
 */
#include "orva/errcheck.h"
#include "user_files_internal.h"

int UserPrivilegeStore(ORVAUSERDB *pDb, const char *szName, const OLIBSZLIST *pslIds)
{
    ORVA_CHECK_ARG_QUIET(((void *)0) != pDb && ((void *)0) != pDb->pAppPrivilege, -1);
    ORVA_CHECK_ARG_QUIET(((void *)0) != szName && ((void *)0) != pslIds, -1);
    if (UserIPrivilegeIsExempt(szName)) {
        return 0;
    }
    OLIBSZLIST *pslCopy = OLIBCSzListAlloc(pslIds->cbTotal);
    if (pslCopy == nullptr) {
        ORVA_LOG("OLIBCSzListAlloc failed. key=[%s], error=[0x%04X %s:%d]", szName, OLIBCErrGet(), OLIBCErrGetFile(),
                 OLIBCErrGetLine());
        return -1;
    }
    // Captured by reference because a push is handed &pslCopy and may replace the list; the
    // current one is freed.
    orva::ScopeExit freeCopy([&] { OLIBCSzListFree(pslCopy); });
    for (int i = 0; i < pslIds->nItem; i++) {
        const char *szId = pslIds->item[i];
        // Holes are told by the address of pEmpty, not by their text.
        if (szId == pslIds->pEmpty) {
            continue;
        }
        // A list stored without one of its ids would drop that application
        // for good: nothing is stored then.
        if (OLIBCSzListPush(&pslCopy, szId) < 0) {
            ORVA_LOG("OLIBCSzListPush failed. key=[%s], value=[%s], error=[0x%04X %s:%d]", szName, szId,
                     OLIBCErrGet(), OLIBCErrGetFile(), OLIBCErrGetLine());
            return -1;
        }
    }
    // Sorting after the last push makes the stored order independent of the caller's.
    OLIBCSzListSort(pslCopy, OLIB_LIST_SORT_STR);
    if (OLIBCListDBSet1(pDb->pAppPrivilege, szName, pslCopy, 0) != 0) {
        ORVA_LOG("OLIBCListDBSet1 failed. error=[0x%04X %s:%d]", OLIBCErrGet(), OLIBCErrGetFile(), OLIBCErrGetLine());
        return -1;
    }
    return 0;
}
