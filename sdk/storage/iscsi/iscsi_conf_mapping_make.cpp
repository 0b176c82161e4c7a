/*
 * Joins loaded mappings to loaded targets and LUNs by searching the other two lists for the same
 * tid and lid. The pointers are borrowed, so they hold only while those nodes stay in memory.
 */
#include "iscsi_internal.h"
#include "orva/errcheck.h"

extern "C" int ORVAISCSIConfMappingMake(ISCSI_TARGET *pConf)
{
    if (pConf == nullptr) {
        ORVA_LOG("Bad parameters");
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    for (ISCSI_LIST *pM = pConf->mappingList.next; pM != &pConf->mappingList; pM = pM->next) {
        ISCSI_MAPPING_NODE *pMapping = ISCSI_NODE(pM, ISCSI_MAPPING_NODE);
        // Cleared first: a mapping whose target or LUN is not in the lists ends with null there,
        // and the call still returns 0.
        pMapping->pTarget = nullptr;
        pMapping->pLun = nullptr;
        for (ISCSI_LIST *pT = pConf->targetList.next; pT != &pConf->targetList; pT = pT->next) {
            ISCSI_TARGET_NODE *pTarget = ISCSI_NODE(pT, ISCSI_TARGET_NODE);
            if (pTarget->tid == pMapping->tid) {
                pMapping->pTarget = pTarget;
                break;
            }
        }
        for (ISCSI_LIST *pL = pConf->lunList.next; pL != &pConf->lunList; pL = pL->next) {
            ISCSI_LUN_NODE *pLun = ISCSI_NODE(pL, ISCSI_LUN_NODE);
            if (pLun->lid == pMapping->lid) {
                pMapping->pLun = pLun;
                break;
            }
        }
    }
    return 0;
}
