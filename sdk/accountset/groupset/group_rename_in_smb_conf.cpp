/*
 * Carries one group rename into the shares' user lists. The two names travel as the context
 * pointer through ShareUserListsRewrite to the callback, which has ReplaceGrpInString rewrite one
 * list and passes its result on.
 */
#include <string.h>

#include "orva/errcheck.h"
#include "groupset_internal.h"
#include "orva/share_lists.h"

namespace {

struct GroupRename {
    const char *szOld;
    const char *szNew;
};

int ReplaceInList(const char *szList, char **pszNew, void *pCtx)
{
    const GroupRename *pRename = static_cast<const GroupRename *>(pCtx);
    const int r = ReplaceGrpInString(szList, pszNew, pRename->szOld, pRename->szNew);
    if (r < 0) {
        ORVA_LOG("ReplaceGrpInString fail ORVAErr=[0x%04X]", OLIBCErrGet());
    }
    return r;
}

}  // namespace

int GroupRenameInSmbConf(const char *szOldName, const char *szNewName)
{
    ORVA_CHECK_ARG_QUIET(((void *)0) != szOldName && ((void *)0) != szNewName, -1);
    // The comparison is exact, so a change in case only still rewrites the lists.
    if (strcmp(szOldName, szNewName) == 0) {
        return 0;
    }
    GroupRename rename = {szOldName, szNewName};
    return ShareUserListsRewrite(ReplaceInList, &rename, SHARE_LISTS_LOG_SHORT);
}
