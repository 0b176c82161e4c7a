/*
 * Releases the nodes of the three lists of a configuration, but not the structure itself, which
 * stays with the caller.
 */
#include <stddef.h>

#include "iscsi_internal.h"
#include "orva/errcheck.h"

using namespace orva::iscsi;

extern "C" void ORVAISCSIConfFree(ISCSI_TARGET *pConf)
{
    if (pConf == nullptr) {
        ORVA_LOG("Bad parameters");
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return;
    }
    // The count decides whether a list is walked, so it must match the list; zeroing it makes a
    // second call do nothing.
    if (pConf->nTarget != 0) {
        ListFree(&pConf->targetList, offsetof(ISCSI_TARGET_NODE, list));
        pConf->nTarget = 0;
    }
    if (pConf->nLun != 0) {
        ListFree(&pConf->lunList, offsetof(ISCSI_LUN_NODE, list));
        pConf->nLun = 0;
    }
    if (pConf->nMapping != 0) {
        ListFree(&pConf->mappingList, offsetof(ISCSI_MAPPING_NODE, list));
        pConf->nMapping = 0;
    }
}
