#include "orva/conf.h"
#include "orva/errcheck.h"
#include "orva/file.h"
#include "orva/list.h"
#include "orva/lock.h"
#include "orva/share.h"
#include "orva/share_set.h"
#include "share_recycle_internal.h"

namespace {

const char kOldKey[] = "cifs_recycle_bin_enabled";

// Every share (plain, USB, eSATA, encrypted) and the home folders get the
// bin. 0, or -1 at the first failure.
int EnableEverywhere()
{
    OLIBSZLIST *pslNames = OLIBCSzListAlloc(1024);
    orva::ScopeExit freeList([&] { OLIBCSzListFree(pslNames); });
    if (pslNames == nullptr) {
        return -1;
    }
    if (ORVAShareEnum(&pslNames, 0x307) < 0) {
        return -1;
    }
    if (ORVAShareRecycleStatusSet(SHARE_RECYCLE_HOME_NAME, 1) != 0) {
        return -1;
    }
    for (int i = 0; i < pslNames->nItem; i++) {
        const char *szName = OLIBCSzListGet(pslNames, i);
        if (szName == nullptr || ORVAShareRecycleStatusSet(szName, 1) != 0) {
            return -1;
        }
    }
    return 0;
}

}  // namespace

extern "C" int ORVAShareRecycleBinConfConvert(void)
{
    // An unreadable switch counts as off.
    if (OLIBCFileCheckKeyValue(ORVA_INFO_CONF, kOldKey, "yes", 0) == 1 && EnableEverywhere() != 0) {
        return -1;  // the old switch stays, so that the step can run again
    }
    // The key is what tells the next run the conversion is done: one that
    // could not be removed is a failure, so that the next run removes it.
    // Removed under the settings file's lock, as its other writers write:
    // a change of theirs landing between this read and rename would be lost.
    if (OLIBCFileLock(ORVA_LOCK_ORVAINFO | ORVA_LOCK_EX | ORVA_LOCK_NB, 5) != 0) {
        ORVA_LOG("Failed to lock orvainfo [0x%04X %s:%d]", OLIBCErrGet(), OLIBCErrGetFile(), OLIBCErrGetLine());
        return -1;
    }
    int ret = 0;
    if (OLIBCFileRemoveKey(ORVA_INFO_CONF, kOldKey) < 0) {
        ORVA_LOG("Failed to remove %s [0x%04X %s:%d]", kOldKey, OLIBCErrGet(), OLIBCErrGetFile(), OLIBCErrGetLine());
        ret = -1;
    }
    if (OLIBCFileUnlock(ORVA_LOCK_ORVAINFO) != 0) {
        ret = -1;
    }
    return ret;
}
