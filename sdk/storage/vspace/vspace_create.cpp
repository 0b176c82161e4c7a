/*
 * Puts a new layer on top of a space by handing the steps to orva::vspace::TopLayerChange as a
 * function. They find the configuration, create the layer, store the layer hash under the uuid and
 * refresh the space's data, in that order. Where no new layer remains, szDevice is set back to the
 * input device.
 */
#include <string.h>

#include "orva/errcheck.h"
#include "vspace_internal.h"

extern "C" int ORVAVirtualSpaceCreate(ORVASPACEINFO *pSpace, int type, void *pConfig, char *szOut, int cbOut)
{
    void *pSet = nullptr;
    int result = orva::vspace::TopLayerChange(
        pSpace, type, 0,
        [&](char *szUuid, const char *szInput, OLIBSZHASH **ppshHash, char *szDevice, int cbDevice) {
            // A configuration from the caller is used as it is; otherwise one is searched for in
            // the set loaded here.
            if (pConfig == nullptr) {
                pSet = ORVAVirtualSpaceImplConfigGet(type);
                VSPACE_CONF_SEARCH search = {szUuid, pSpace, pSet};
                pConfig = ORVAVirtualSpaceImplConfigSearch(type, &search);
            }
            if (ORVAVirtualSpaceImplCreate(type, szInput, pSpace, pConfig, ppshHash, szDevice, cbDevice) != 0) {
                // Copies cbDevice bytes whatever the length of the text, so the buffer behind
                // szInput must be at least that large.
                memcpy(szDevice, szInput, static_cast<size_t>(cbDevice));
                return -1;
            }
            if (szDevice[0] == '\0') {
                // Nothing was made: the layers above go back where they were.
                memcpy(szDevice, szInput, static_cast<size_t>(cbDevice));
                return ORVAVirtualSpaceLayerSet(szUuid, *ppshHash) == 0 ? 0 : -1;
            }
            if (ORVAVirtualSpaceLayerSet(szUuid, *ppshHash) != 0) {
                // A live layer that no status line names could never be deleted:
                // it is taken down again.
                const VSPACE_LAYER_IMPLEMENT *pRow = ORVAVirtualSpaceImplementFind(type);
                VSPACE_LAYER_INPUT in = {szDevice, pSpace, pConfig};
                if (pRow != nullptr && pRow->pfnUnload != nullptr && pRow->pfnUnload(&in) < 0) {
                    ORVA_LOG("Failed to unload [%s] of [%s]", szDevice, pSpace->szPath);
                }
                if (pRow != nullptr) {
                    // The name is dropped from the hash too, so the hash does not list a layer
                    // that was taken down.
                    OLIBCSzHashRemoveKey(*ppshHash, pRow->szName);
                }
                memcpy(szDevice, szInput, static_cast<size_t>(cbDevice));
                return -1;
            }
            // Done only once the hash is stored, so pSpace does not show a layer that failed to be
            // recorded.
            ORVAVirtualSpaceInfoFill(*ppshHash, pSpace);
            return 0;
        },
        szOut, cbOut, ORVA_SRC, __LINE__);
    // Freed only after the change has ended, since pConfig may point into the set; pSet is still
    // null if the caller gave a configuration.
    ORVAVirtualSpaceImplConfigFree(type, pSet);
    return result;
}
