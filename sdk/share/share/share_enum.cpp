/*
 * Lists the names of the shares that fit a type mask. The walk is handed to ShareIReadLocked as a
 * callback, with its arguments carried in EnumArg.
 */
#include "orva/errcheck.h"
#include "share_internal.h"

namespace {

struct EnumArg {
    OLIBSZLIST **ppslNames;
    int mask;
};

int FilterByType(ORVASHAREENUMCB *, const ORVASHARE *pShare, int mask)
{
    return ORVAShareDBEnumTypeMatched(pShare, mask);
}

int Walk(ORVASHAREDB *pShareDb, void *pArg)
{
    EnumArg *pEnum = static_cast<EnumArg *>(pArg);
    // Both hooks are null together, as ORVAShareDBEnumInternal demands.
    ORVASHAREENUMCB cb = {nullptr, FilterByType, nullptr};
    return ORVAShareDBEnumInternal(pShareDb, pEnum->ppslNames, &cb, nullptr, pEnum->mask);
}

}  // namespace

extern "C" int ORVAShareEnum(OLIBSZLIST **ppslNames, int mask)
{
    ORVA_CHECK_ARG_QUIET(ppslNames != nullptr && *ppslNames != nullptr, -1);
    EnumArg arg = {ppslNames, mask};
    return ShareIReadLocked(Walk, &arg);
}
