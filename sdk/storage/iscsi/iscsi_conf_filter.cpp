/*
 * Prunes a loaded configuration down to what its mappings use, when the filter asks for mapped
 * entries; otherwise it changes nothing. It relies on the pointers from mappings to LUNs and
 * targets having been set beforehand, and keeps the node counts in step with the lists.
 */
#include <stdlib.h>

#include "iscsi_internal.h"
#include "orva/errcheck.h"

using namespace orva::iscsi;

namespace {

// Compares addresses, so one helper serves both LUN and target nodes; a mapping side that is null
// matches no node.
bool MappingPointsAt(const ISCSI_TARGET *pConf, const void *pNode)
{
    for (const ISCSI_LIST *pM = pConf->mappingList.next; pM != &pConf->mappingList; pM = pM->next) {
        const ISCSI_MAPPING_NODE *pMapping = ISCSI_NODE(pM, const ISCSI_MAPPING_NODE);
        if (pMapping->pLun == pNode || pMapping->pTarget == pNode) {
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" int ORVAISCSIConfFilter(const ISCSI_FILTER *pFilter, ISCSI_TARGET *pConf)
{
    if (pFilter == nullptr || pConf == nullptr) {
        ORVA_LOG("Bad parameters");
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    if (!(pFilter->flags & ISCSI_FILTER_MAPPED)) {
        return 0;
    }
    for (ISCSI_LIST *pL = pConf->lunList.next, *pNext; pL != &pConf->lunList; pL = pNext) {
        // The successor is read first because the node may be freed in this pass.
        pNext = pL->next;
        ISCSI_LUN_NODE *pLun = ISCSI_NODE(pL, ISCSI_LUN_NODE);
        if (!MappingPointsAt(pConf, pLun)) {
            ListUnlink(pL);
            free(pLun);
            pConf->nLun--;
        }
    }
    for (ISCSI_LIST *pT = pConf->targetList.next, *pNext; pT != &pConf->targetList; pT = pNext) {
        pNext = pT->next;
        ISCSI_TARGET_NODE *pTarget = ISCSI_NODE(pT, ISCSI_TARGET_NODE);
        if (!MappingPointsAt(pConf, pTarget)) {
            ListUnlink(pT);
            free(pTarget);
            pConf->nTarget--;
        }
    }
    // Incomplete mappings go last, so they still count in the two loops above: a mapping with a
    // LUN but no target keeps that LUN in the list and is then dropped itself.
    for (ISCSI_LIST *pM = pConf->mappingList.next, *pNext; pM != &pConf->mappingList; pM = pNext) {
        pNext = pM->next;
        ISCSI_MAPPING_NODE *pMapping = ISCSI_NODE(pM, ISCSI_MAPPING_NODE);
        if (pMapping->pLun == nullptr || pMapping->pTarget == nullptr) {
            ListUnlink(pM);
            free(pMapping);
            pConf->nMapping--;
        }
    }
    return 0;
}
