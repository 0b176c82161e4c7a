/*
 * Answers 1 or 0 to whether an action may be done for a layer type on a space. The row's
 * configuration for the space is searched first, then pfnSupported and pfnCanDo must both agree.
 * Each refusal sets its own error code.
 */
#include "orva/errcheck.h"
#include "vspace_internal.h"

extern "C" int ORVAVirtualSpaceImplCanDo(int action, int type, char *szUuid, ORVASPACEINFO *pSpace)
{
    const VSPACE_LAYER_IMPLEMENT *pRow = ORVAVirtualSpaceImplementFind(type);
    if (pRow == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_VSPACE_NO_IMPL);
        return 0;
    }
    if (pSpace == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return 0;
    }
    void *pSet = pRow->pfnConfigGet != nullptr ? pRow->pfnConfigGet() : nullptr;
    void *pFound = nullptr;
    if (pSet != nullptr && pRow->pfnConfigSearch != nullptr) {
        VSPACE_CONF_SEARCH search = {szUuid, pSpace, pSet};
        // A result of 0 means no match, so whatever the search left in pFound is dropped.
        if (pRow->pfnConfigSearch(&search, &pFound) == 0) {
            pFound = nullptr;
        }
    }
    int result = 1;
    // A row without these checks cannot vouch for the space: refused.
    if (pRow->pfnSupported == nullptr || pRow->pfnSupported() == 0) {
        ORVA_ERR_SET(ORVA_ERR_VSPACE_UNSUPPORTED);
        result = 0;
    } else {
        VSPACE_CAN_DO_INPUT in = {pSpace->spaceType, pFound, static_cast<uint32_t>(action), action == 0 ? 1u : 0u};
        if (pRow->pfnCanDo == nullptr || pRow->pfnCanDo(&in) == 0) {
            ORVA_ERR_SET(ORVA_ERR_PERMISSION);
            result = 0;
        }
    }
    // Freed only now, because pFound came from a search of this set and pfnCanDo has just used it.
    if (pRow->pfnConfigFree != nullptr && pSet != nullptr) {
        pRow->pfnConfigFree(pSet);
    }
    return result;
}
