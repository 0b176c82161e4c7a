/*
 * Builds a configuration in the caller's structure: the filter flags choose which lists are
 * loaded, then mappings are tied to their LUNs and targets, and the result is filtered. The first
 * failing step stops the rest, and whatever was loaded is freed before -1 is returned.
 */
#include "iscsi_internal.h"
#include "orva/errcheck.h"

using namespace orva::iscsi;

extern "C" int ORVAISCSIConfGet(const ISCSI_FILTER *pFilter, ISCSI_TARGET *pConf)
{
    if (pFilter == nullptr || pConf == nullptr) {
        ORVA_LOG("Bad parameters");
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    // The heads must be set up before any step, since even a list that is not loaded is walked
    // later.
    ListInit(&pConf->lunList);
    ListInit(&pConf->targetList);
    ListInit(&pConf->mappingList);
    const uint32_t flags = pFilter->flags;
    bool fOk = true;
    if (fOk && (flags & ISCSI_FILTER_LOAD_TARGET) && ORVAISCSIConfTargetLoad(pFilter, pConf) < 0) {
        ORVA_LOG("Failed to load target configuration");
        fOk = false;
    }
    if (fOk && (flags & ISCSI_FILTER_LOAD_LUN) && ORVAISCSIConfLunLoad(pFilter, pConf) < 0) {
        ORVA_LOG("Failed to load lun configuration");
        fOk = false;
    }
    if (fOk && (flags & ISCSI_FILTER_LOAD_MAPPING) && ORVAISCSIConfMappingLoad(pFilter, pConf) < 0) {
        ORVA_LOG("Failed to load mapping configuration");
        fOk = false;
    }
    if (fOk && ORVAISCSIConfMappingMake(pConf) != 0) {
        ORVA_LOG("Failed to make relation of ISCSI_TARGET");
        fOk = false;
    }
    // Has to follow the linking step, because filtering judges nodes by the mappings' pointers.
    if (fOk && ORVAISCSIConfFilter(pFilter, pConf) != 0) {
        ORVA_LOG("Failed to filter ISCSI_TARGET");
        fOk = false;
    }
    if (!fOk) {
        ORVAISCSIConfFree(pConf);
        return -1;
    }
    return 0;
}
