/*
 * Loads the mapping sections that pass a filter into the mapping list and count of the caller's
 * configuration. Locking, walking and cleanup belong to the shared Load; this side supplies the
 * file, the filter test, the node builder and the link offset.
 */
#include <stddef.h>

#include "iscsi_internal.h"
#include "orva/errcheck.h"

using namespace orva::iscsi;

namespace {

int Build(const OLIBSZHASH *pshHash, ISCSI_LIST **ppLink)
{
    ISCSI_MAPPING_NODE *pMapping = nullptr;
    if (ORVAISCSIMappingObjectCreate(pshHash, &pMapping) != 0) {
        return -1;
    }
    *ppLink = &pMapping->list;
    return 0;
}

const LoadKind kKind = {&kMappingFile, "mappings", "", MappingPasses, Build, offsetof(ISCSI_MAPPING_NODE, list)};

}  // namespace

extern "C" int ORVAISCSIConfMappingLoad(const ISCSI_FILTER *pFilter, ISCSI_TARGET *pConf)
{
    if (pFilter == nullptr || pConf == nullptr) {
        ORVA_LOG("Bad parameters");
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    return Load(kKind, pFilter, &pConf->mappingList, &pConf->nMapping);
}
