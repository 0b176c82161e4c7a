/*
 * Loads the LUN list of a configuration by giving the shared Load routine a description of the LUN
 * file and a function that turns one section's hash into a node.
 */
#include <stddef.h>

#include "iscsi_internal.h"
#include "orva/errcheck.h"

using namespace orva::iscsi;

namespace {

int Build(const OLIBSZHASH *pshHash, ISCSI_LIST **ppLink)
{
    ISCSI_LUN_NODE *pLun = nullptr;
    if (ORVAISCSILunStructCreate(pshHash, &pLun) != 0) {
        return -1;
    }
    *ppLink = &pLun->list;
    return 0;
}

// The offset leads from the embedded link back to its node.
const LoadKind kKind = {&kLunFile, "luns", "", LunPasses, Build, offsetof(ISCSI_LUN_NODE, list)};

}  // namespace

extern "C" int ORVAISCSIConfLunLoad(const ISCSI_FILTER *pFilter, ISCSI_TARGET *pConf)
{
    if (pFilter == nullptr || pConf == nullptr) {
        ORVA_LOG("Bad parameters");
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    return Load(kKind, pFilter, &pConf->lunList, &pConf->nLun);
}
