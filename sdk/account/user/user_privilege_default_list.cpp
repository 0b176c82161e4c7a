/*
 * Builds a new list of the default applications, which the caller frees; a failed push gives null,
 * not a shortened list.
 */
#include "user_files_internal.h"

OLIBSZLIST *UserPrivilegeDefaultList(void)
{
    OLIBSZLIST *pslIds = OLIBCSzListAlloc(0);
    if (pslIds == nullptr) {
        return nullptr;
    }
    OLIBCSzListSort(pslIds, OLIB_LIST_SORT_STR);
    for (const char *szApp : g_rgszUserPrivilegeDefaults) {
        if (OLIBCSzListPush(&pslIds, szApp) < 0) {
            OLIBCSzListFree(pslIds);
            return nullptr;
        }
    }
    return pslIds;
}
