/*
 * Decides whether an action on a space's layers is possible, from the mask of layers it carries
 * and, for types other than 0 and 7, from the layer's own check first. The flag is a second answer
 * whose sense depends on the action. Only a null space gives -1; failures after that give 0 and
 * leave *pfFlag unwritten.
 */
#include <stdlib.h>
#include <syslog.h>

#include "orva/errcheck.h"
#include "vspace_internal.h"

extern "C" int ORVAVirtualSpaceCanDo(ORVASPACEINFO *pSpace, int action, int type, int *pfFlag)
{
    if (pSpace == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    char *szUuid = nullptr;
    if (ORVAVirtualSpaceCommonInputGet(pSpace, &szUuid, nullptr) != 0) {
        syslog(LOG_DEBUG, "%s:%d Failed to get space info [0x%04X %s:%d]", ORVA_SRC, __LINE__, OLIBCErrGet(),
               OLIBCErrGetFile(), OLIBCErrGetLine());
        ORVA_ERR_SET(ORVA_ERR_VSPACE_STEP);
        return 0;
    }
    int result = 0;
    int flag = 0;
    uint32_t mask = 0;
    if (type != 0 && type != 7 && ORVAVirtualSpaceImplCanDo(action, type, szUuid, pSpace) != 1) {
        free(szUuid);
        return 0;
    }
    if (ORVAVirtualSpaceLayerNumGet(pSpace, &mask) != 0) {
        ORVA_ERR_SET(ORVA_ERR_VSPACE_STEP);
        free(szUuid);
        return 0;
    }
    // One shared bit is enough: type 7 matches a mask of 1, 2 or 4, and type 0 matches none. With
    // mask 4 and type 1, fThis is false and fOther true.
    const bool fThis = (mask & static_cast<uint32_t>(type)) != 0;
    const bool fOther = mask != 0 && !fThis;
    switch (action) {
    // These actions need a space without layers; the error tells whether this type or another one
    // is in the way.
    case 0: case 2: case 5: case 7: case 8:
        if (fThis) {
            ORVA_ERR_SET(ORVA_ERR_VSPACE_LAYER_PRESENT);
        } else if (fOther) {
            ORVA_ERR_SET(ORVA_ERR_VSPACE_OTHER_LAYERS);
        } else {
            result = 1;
        }
        flag = result;
        break;
    case 1: case 3: case 6: case 9:
        result = 1;
        // The action is allowed either way; the flag says whether there is a layer at all.
        flag = mask != 0;
        break;
    case 4:
        result = fThis ? 1 : 0;
        flag = 1;
        break;
    case 10:
        result = 1;
        for (int i = 0; i < orva::vspace::RowCount(); i++) {
            // One present layer without an online resize function is enough to raise the flag.
            if ((mask & g_rgVSpaceLayerImpl[i].type) != 0 && g_rgVSpaceLayerImpl[i].pfnOnlineResize == nullptr) {
                flag = 1;
            }
        }
        break;
    case 11:
        result = 1;
        flag = 0;
        break;
    default:
        ORVA_LOG("bad action (%d) [%s]", action, pSpace->szPath);
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        free(szUuid);
        return 0;
    }
    if (pfFlag != nullptr) {
        *pfFlag = flag;
    }
    free(szUuid);
    return result;
}
