/*
 * Carries the FTP chroot setting of renamed users over to their new names. The current chroot list
 * is read and sorted, renamed users found in it are collected into a delete list and an add list,
 * and both are applied at the end. New users and users who kept their name are left alone.
 */
#include <string.h>

#include "orva/errcheck.h"
#include "orva/ftputil.h"
#include "orva/list.h"
#include "userset_internal.h"

int UserSetFTPChroot(const char *rgfSelected, const char **rgszOldNames, ORVAUSER **rgpUsers, int n)
{
    ORVA_CHECK_ARG(((void *)0) != rgfSelected && ((void *)0) != rgszOldNames && ((void *)0) != rgpUsers, -1);
    OLIBSZLIST *pslChroot = OLIBCSzListAlloc(1024);
    OLIBSZLIST *pslDelete = OLIBCSzListAlloc(512);
    OLIBSZLIST *pslAdd = OLIBCSzListAlloc(512);
    // The lists are captured by reference because later calls get the address of the pointers and
    // may change them.
    orva::ScopeExit freeLists([&] {
        OLIBCSzListFree(pslChroot);
        OLIBCSzListFree(pslDelete);
        OLIBCSzListFree(pslAdd);
    });
    if (pslChroot == nullptr || pslDelete == nullptr || pslAdd == nullptr) {
        ORVA_LOG("Failed to malloc list.");
        return -1;
    }
    OLIBCSzListSort(pslChroot, OLIB_LIST_SORT_CASE);
    if (ORVAFTPEnumChrootUser(&pslChroot) < 0) {
        ORVA_LOG("ORVAFTPEnumChrootUser failed!! orvaerr=0x%04X", OLIBCErrGet());
        return -1;
    }
    // The enumeration may hand the list back unsorted.
    OLIBCSzListSort(pslChroot, OLIB_LIST_SORT_CASE);
    for (int i = 0; i < n; i++) {
        const char *szOld = rgszOldNames[i];
        const ORVAUSER *pUser = rgpUsers[i];
        if (!rgfSelected[i] || szOld == nullptr || pUser == nullptr || strcmp(szOld, pUser->szName) == 0 ||
            OLIBCSzListCaseFind(pslChroot, szOld) < 0) {
            continue;
        }
        // Both lists grow in step, each old name matching the new one at the same position.
        if (OLIBCSzListPush(&pslDelete, szOld) < 0 || OLIBCSzListPush(&pslAdd, pUser->szName) < 0) {
            ORVA_LOG("OLIBCSzListPush failed!! orvaerr=0x%04X", OLIBCErrGet());
            return -1;
        }
    }
    if (pslDelete->nItem == 0 || pslAdd->nItem == 0) {
        return 0;
    }
    // Old names go before new ones are added. With a renamed to b and b to c, the delete list is
    // a, b and the add list b, c; adding first would let the delete take away the new b.
    if (ORVAFTPDeleteChrootUser(pslDelete) != 0) {
        ORVA_LOG("ORVAFTPDeleteChrootUser failed!! orvaerr=0x%04X", OLIBCErrGet());
        return -1;
    }
    if (ORVAFTPAddChrootUser(pslAdd) != 0) {
        ORVA_LOG("ORVAFTPAddChrootUser failed!! orvaerr=0x%04X", OLIBCErrGet());
        return -1;
    }
    return 0;
}
