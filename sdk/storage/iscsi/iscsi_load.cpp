/*
 * Walks one configuration file under its lock and turns the sections that pass the filter into
 * list nodes. One hash is reused for all sections, and the LoadKind supplies what differs between
 * targets, LUNs and mappings. A single unreadable section fails the whole load.
 */
#include "iscsi_internal.h"
#include "orva/errcheck.h"
#include "orva/file.h"
#include "orva/space.h"

namespace orva::iscsi {

int Load(const LoadKind &kind, const ISCSI_FILTER *pFilter, ISCSI_LIST *pHead, int32_t *pnCount)
{
    const ConfFile &file = *kind.pFile;
    int semid = Lock(file);
    if (semid < 0) {
        return -1;
    }
    orva::ScopeExit unlock([semid] { ORVASpaceUnlock(semid); });
    OLIBSZLIST *pslNames = nullptr;
    OLIBSZHASH *pshHash = nullptr;
    // Captured by reference, since both pointers are filled in later. Declared after the unlock
    // guard, it runs before it, so the lock is released last.
    orva::ScopeExit freeAll([&] {
        OLIBCSzListFree(pslNames);
        OLIBCSzHashFree(pshHash);
    });
    // Callers never see a partial list.
    auto fail = [&] {
        // This empties the whole list, including nodes that were in it before the call.
        ListFree(pHead, kind.offLink);
        *pnCount = 0;
        return -1;
    };
    int nNames = ORVAISCSIConfSectionEnum(file.szPath, &pslNames);
    if (nNames < 0) {
        ORVA_LOG("Failed to enum %s' sections, errno=0X%X", kind.szPlural, OLIBCErrGet());
        return fail();
    }
    if (nNames == 0) {
        return *pnCount;
    }
    pshHash = OLIBCSzHashAlloc(128);
    if (pshHash == nullptr) {
        ORVA_LOG("Failed to alloc %sfor %s, errno=0X%X", kind.szAllocWhat, file.szPath, OLIBCErrGet());
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return fail();
    }
    for (int i = 0; i < nNames; i++) {
        const char *szName = pslNames->item[i];
        // Without the reset, keys of the previous section could stand in for ones this section
        // lacks.
        OLIBCSzHashReset(pshHash);
        const int nKeys = OLIBCFileGetSection(file.szPath, szName, &pshHash);
        if (nKeys < 1) {
            ORVA_LOG("Failed to get section '%s' of %s, errno=0X%X", szName, file.szPath, OLIBCErrGet());
            if (nKeys == 0) {
                ORVA_ERR_SET(ORVA_ERR_ISCSI_CONF);  // a section without keys
            }
            return fail();
        }
        if (!kind.pfnPasses(pFilter, pshHash)) {
            continue;
        }
        ISCSI_LIST *pLink = nullptr;
        if (kind.pfnBuild(pshHash, &pLink) != 0) {
            ORVA_ERR_SET(ORVA_ERR_ISCSI_CONF);
            return fail();
        }
        // From here the list owns the node, and ListFree releases it.
        ListAppend(pHead, pLink);
        (*pnCount)++;
    }
    return *pnCount;
}

}  // namespace orva::iscsi
