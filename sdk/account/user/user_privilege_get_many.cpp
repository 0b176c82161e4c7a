#include "orva/errcheck.h"
#include "user_files_internal.h"
#include "user_lookup_internal.h"

int UserIPrivilegeRead(const char *const *rgszNames, int n, OLIBSZLIST **rgpslLists, bool fCurrent)
{
    ORVA_CHECK_ARG_QUIET(((void *)0) != rgszNames && ((void *)0) != rgpslLists && n >= 0, -1);
    bool fAnyToRead = false;
    for (int i = 0; i < n; i++) {
        rgpslLists[i] = nullptr;
        fAnyToRead = fAnyToRead || (rgszNames[i] != nullptr && !UserIPrivilegeIsExempt(rgszNames[i]));
    }
    // Nothing to read takes no lock, as a read of "admin" alone never did.
    if (!fAnyToRead) {
        return 0;
    }
    if (UserILockRead() != 0) {
        return -1;
    }
    int ret = 0;
    ORVAUSERDB *pDb = fCurrent ? UserIDBOpenCurrent() : ORVAUserDBOpen();
    if (pDb == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        ret = -1;
    } else {
        for (int i = 0; i < n; i++) {
            if (rgszNames[i] == nullptr) {
                ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
                continue;
            }
            if (UserIPrivilegeIsExempt(rgszNames[i])) {
                continue;
            }
            rgpslLists[i] = OLIBCListDBGet1(pDb->pAppPrivilege, rgszNames[i], 0);
            // Only a list that is not there gives the defaults: one that
            // cannot be read must not grant them.
            if (rgpslLists[i] == nullptr && OLIBCErrGet() == ORVA_ERR_NOT_FOUND) {
                rgpslLists[i] = UserPrivilegeDefaultList();
            }
        }
        ORVAUserDBClose(pDb);
    }
    if (UserIUnlockRead() != 0) {
        ret = -1;
    }
    if (ret != 0) {
        for (int i = 0; i < n; i++) {
            OLIBCSzListFree(rgpslLists[i]);
            rgpslLists[i] = nullptr;
        }
    }
    return ret;
}

// Its callers store what they read: lists of a cache the files have left
// behind would be dumped back over the files.
extern "C" int UserIPrivilegeGetMany(const char *const *rgszNames, int n, OLIBSZLIST **rgpslLists)
{
    return UserIPrivilegeRead(rgszNames, n, rgpslLists, true);
}
