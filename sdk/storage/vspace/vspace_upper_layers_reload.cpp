/*
 * Loads the layers above a given type again, from the bottom up, after the type's own layer has
 * changed. The hash tells which layers the space has; the first loads on szDevice and a later one
 * on the device carried up from below. The last device goes to szOut if the caller wants it.
 */
#include <string.h>

#include <string>

#include "orva/errcheck.h"
#include "vspace_internal.h"

extern "C" int ORVAVirtualSpaceUpperLayersReload(int type, const char *szDevice, char *szUuid, ORVASPACEINFO *pSpace,
                                                 OLIBSZHASH *pshHash, char *szOut, int cbOut)
{
    if (szDevice == nullptr || szUuid == nullptr || pSpace == nullptr || pshHash == nullptr) {
        ORVA_LOG("Bad Parameters");
        return -1;
    }
    std::string current = szDevice;
    bool fAbove = false;
    for (int i = 0; i < orva::vspace::RowCount(); i++) {
        const VSPACE_LAYER_IMPLEMENT *pRow = &g_rgVSpaceLayerImpl[i];
        void *pSet = pRow->pfnConfigGet != nullptr ? pRow->pfnConfigGet() : nullptr;
        if (fAbove && OLIBCSzHashGetValue(pshHash, pRow->szName) != nullptr) {
            void *pFound = nullptr;
            // A search result of 0 means not found; the layer is then still loaded, with a null
            // configuration.
            if (pSet != nullptr) {
                VSPACE_CONF_SEARCH search = {szUuid, pSpace, pSet};
                if (pRow->pfnConfigSearch == nullptr || pRow->pfnConfigSearch(&search, &pFound) == 0) {
                    ORVA_LOG("Failed to find config of [%s] on space [%s]", pRow->szName, pSpace->szPath);
                    pFound = nullptr;
                }
            }
            char szBuf[VSPACE_LAYER_DEVICE_SIZE] = {};
            VSPACE_LAYER_INPUT in = {current.data(), pSpace, pFound};
            if (pRow->pfnLoad == nullptr || pRow->pfnLoad(&in, szBuf) < 0) {
                ORVA_LOG("Failed to load [%s] on [%s]", pRow->szName, current.c_str());
                // This return skips the release at the end of the loop, so the set is freed here.
                // Layers loaded before the failure stay up.
                if (pRow->pfnConfigFree != nullptr) {
                    pRow->pfnConfigFree(pSet);
                }
                return -1;
            }
            // An empty device is never taken: the layers above stay on the one below.
            if (szBuf[0] != '\0') {
                current.assign(szBuf, strnlen(szBuf, sizeof(szBuf)));
            }
        }
        // Tested after the load, so the type's own row is not loaded. For a type not in the table
        // nothing is, and szOut gets szDevice.
        if (pRow->type == static_cast<uint32_t>(type)) {
            fAbove = true;
        }
        if (pRow->pfnConfigFree != nullptr) {
            pRow->pfnConfigFree(pSet);
        }
    }
    if (szOut != nullptr && cbOut > 0) {
        orva::vspace::CopyCut(current.c_str(), szOut, cbOut);
    }
    return 0;
}
