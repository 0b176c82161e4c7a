#include "orva/errcheck.h"
#include "user_files_internal.h"
#include "user_lookup_internal.h"

extern "C" OLIBSZLIST *OLIBUserPrivilegeGet(const char *szName)
{
    ORVA_CHECK_ARG(((void *)0) != szName, nullptr);
    if (UserIPrivilegeIsExempt(szName)) {
        return nullptr;
    }
    if (UserILockRead() != 0) {
        return nullptr;
    }
    OLIBSZLIST *pslIds = nullptr;
    ORVAUSERDB *pDb = ORVAUserDBOpen();
    if (pDb == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OPEN);
    } else {
        pslIds = OLIBCListDBGet1(pDb->pAppPrivilege, szName, 0);
        // Only a list that is not there gives the defaults: one that cannot
        // be read must not grant them.
        if (pslIds == nullptr && OLIBCErrGet() == ORVA_ERR_NOT_FOUND) {
            pslIds = UserPrivilegeDefaultList();
        }
        ORVAUserDBClose(pDb);
    }
    if (UserIUnlockRead() != 0) {
        OLIBCSzListFree(pslIds);
        return nullptr;
    }
    return pslIds;
}
