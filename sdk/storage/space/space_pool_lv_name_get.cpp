/*
 * Finds the logical volume name that belongs to a reference in a pool. Volume references and "lv"
 * are turned into names by their text alone; any other reference is looked up in the pool's meta
 * data, and the first free iSCSI name is offered when it has none. That name is neither stored nor
 * reserved here, so a second call before the volume exists can return it again.
 */
#include <stdio.h>
#include <string.h>

#include <set>
#include <string>

#include "orva/errcheck.h"
#include "space_internal.h"

namespace {

// The first "iscsi_<n>" (n below 1000) that no logical volume of the pool
// bears: true with it in szName.
bool NewIscsiName(const char *szPool, char *szName, size_t cbName)
{
    ORVASPACEINFO *pList = nullptr;
    // Anything but 1 counts as failure. The list is freed by hand because the scope guard is set
    // up only afterwards.
    if (ORVASpaceInfoGet(szPool, &pList) != 1) {
        ORVA_LOG("Failed to get space info: space path='%s'", szPool);
        ORVASpaceInfoFree(pList);
        return false;
    }
    orva::ScopeExit free([&] { ORVASpaceInfoFree(pList); });
    const ORVAVGINFO *pVg = pList->pVgInfo;
    if (pVg == nullptr) {
        ORVA_LOG("No vg info: is it VG? '%s'", szPool);
        return false;
    }
    std::set<std::string> taken;
    for (const ORVALVINFO *pLv = pVg->pLVList; pLv != nullptr; pLv = pLv->pNext) {
        taken.insert(pLv->szName);
    }
    // Gaps are filled first: with "iscsi_0" and "iscsi_2" taken, the result is "iscsi_1". If all
    // 1000 names are taken, the call fails.
    for (int i = 0; i < 1000; i++) {
        std::string name = "iscsi_" + std::to_string(i);
        if (taken.count(name) == 0) {
            snprintf(szName, cbName, "%s", name.c_str());
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" int ORVASpacePoolLvNameGet(const ORVAPOOLLVNAME *pCtx, char *szName, int cbName)
{
    if (pCtx == nullptr || pCtx->szReference == nullptr || szName == nullptr || cbName <= 0) {
        ORVA_LOG("bad parameters");
        return -1;
    }
    const char *szRef = pCtx->szReference;
    const size_t cb = static_cast<size_t>(cbName);
    if (strncmp(szRef, "/volume", 7) == 0) {
        // "/volume1" becomes "volume_1", which ORVASpacePoolLvNameParse turns back.
        snprintf(szName, cb, "volume_%s", szRef + 7);
        return 0;
    }
    if (strcmp(szRef, "lv") == 0) {
        snprintf(szName, cb, "lv");
        return 0;
    }
    if (pCtx->szPoolPath == nullptr) {
        ORVA_LOG("bad parameters");
        return -1;
    }
    char szKey[ORVA_POOL_META_TEXT_SIZE];
    // The first half is left null and the reference given, so the lookup runs from reference to
    // name.
    ORVAPOOLMETAPAIR pair = {nullptr, szRef};
    int r = ORVASpacePoolMetaGet(pCtx->szPoolPath, &pair, szKey, sizeof(szKey));
    // 1 means a stored name was found; 0 means there is none and leads on to a new name.
    if (r == 1) {
        snprintf(szName, cb, "%s", szKey);
        return 0;
    }
    // A lookup that failed cannot tell whether the reference has a name.
    if (r < 0 || !NewIscsiName(pCtx->szPoolPath, szName, cb)) {
        ORVA_LOG("failed to get new lv name for %s", szRef);
        return -1;
    }
    return 0;
}
