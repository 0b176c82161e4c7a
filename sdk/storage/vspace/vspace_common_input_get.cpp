/*
 * Gathers the uuid of a space and the hash of its layers, each handed over only if the caller
 * passes a place for it. A hash the caller brings is reset and refilled; with a null one, a new
 * hash is allocated and becomes the caller's. The uuid is fetched in either case, because it is
 * the key into the layer status file.
 */
#include <stdlib.h>
#include <syslog.h>

#include "orva/errcheck.h"
#include "vspace_internal.h"

extern "C" int ORVAVirtualSpaceCommonInputGet(const ORVASPACEINFO *pSpace, char **pszUuid, OLIBSZHASH **ppshHash)
{
    if (pSpace == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    char *szUuid = ORVASpaceUuidGet(pSpace);
    if (szUuid == nullptr) {
        syslog(LOG_DEBUG, "%s:%d Failed to get uuid of space [%s]", ORVA_SRC, __LINE__, pSpace->szPath);
        return -1;
    }
    // Frees the uuid on every return from here on, unless it is released to the caller.
    auto freeUuid = orva::ScopeExit([&] { free(szUuid); });
    if (ppshHash != nullptr) {
        OLIBSZHASH *pshHash = *ppshHash;
        bool fOwn = pshHash == nullptr;
        if (fOwn) {
            pshHash = OLIBCSzHashAlloc(orva::vspace::kHashSize);
            if (pshHash == nullptr) {
                ORVA_LOG("Failed to alloc list, [0x%04X %s:%d]", OLIBCErrGet(), OLIBCErrGetFile(), OLIBCErrGetLine());
                return -1;
            }
        } else {
            OLIBCSzHashReset(pshHash);
        }
        VSPACE_LAYER_KEYSPEC key = {szUuid, const_cast<ORVASPACEINFO *>(pSpace)};
        // The address of the local pointer is passed, so *ppshHash has to be updated from it
        // afterwards.
        int ret = ORVAVirtualSpaceLayerGet(ORVA_VSPACE_LAYER_STATUS_FILE, &key, &pshHash, nullptr);
        if (ret != 0 && OLIBCErrGet() == ORVA_ERR_NOT_FOUND) {
            // No line: the space carries no layer.
            ret = ORVAVirtualSpaceLayerInit(pSpace, &pshHash);
        } else if (ret != 0) {
            ORVA_LOG("Failed to get vspace mapping list, [0x%04X %s:%d]", OLIBCErrGet(), OLIBCErrGetFile(),
                     OLIBCErrGetLine());
        }
        if (ret != 0) {
            // A hash allocated here is freed and *ppshHash stays null; one the caller brought
            // remains the caller's to free.
            if (fOwn) {
                OLIBCSzHashFree(pshHash);
            } else {
                *ppshHash = pshHash;  // the block may have moved
            }
            return -1;
        }
        *ppshHash = pshHash;
    }
    if (pszUuid != nullptr) {
        *pszUuid = szUuid;
        // Without this, the guard would free the string just given to the caller.
        freeUuid.Release();
    }
    return 0;
}
