/*
 * Carries user renames into the share user lists. RenameInList fits the list rewriter to the
 * callback's signature, dropping the size and passing its result through.
 */
#include "orva/errcheck.h"
#include "userset_internal.h"
#include "orva/share_lists.h"

namespace {

int RenameInList(const char *szList, char **pszNew, void *pCtx)
{
    size_t cbNew = 0;
    return ORVAUserModifyListConfig(szList, pszNew, &cbNew, static_cast<OLIBSZHASH *>(pCtx));
}

}  // namespace

extern "C" int ORVAUserModifySmbConf(OLIBSZHASH *pshRenames)
{
    ORVA_CHECK_ARG(((void *)0) != pshRenames, -1);
    return ShareUserListsRewrite(RenameInList, pshRenames, SHARE_LISTS_LOG_NAMED);
}
