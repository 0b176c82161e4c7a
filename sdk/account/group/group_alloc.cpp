/*
 * Unpacks a packed group string into a new ORVAGROUP, or frees any partial result and returns
 * null.
 */
#include "orva/errcheck.h"
#include "group_internal.h"

extern "C" ORVAGROUP *ORVAGroupAlloc(const char *szPacked)
{
    ORVA_CHECK_ARG(((void *)0) != szPacked, nullptr);
    ORVAGROUP *pGroup = nullptr;
    if (ORVAGroupDBUnpack(szPacked, &pGroup) != 0) {
        ORVAGroupFree(pGroup);
        return nullptr;
    }
    return pGroup;
}
