/*
 * Loads the target sections that pass a filter into the target list and count of the caller's
 * configuration. The shared Load does the walk; Build turns one section into a node and hands back
 * its link.
 */
#include <stddef.h>

#include "iscsi_internal.h"
#include "orva/errcheck.h"

using namespace orva::iscsi;

namespace {

int Build(const OLIBSZHASH *pshHash, ISCSI_LIST **ppLink)
{
    ISCSI_TARGET_NODE *pTarget = nullptr;
    if (ORVAISCSITargetStructCreate(pshHash, &pTarget) != 0) {
        // The tid is looked up again for the message because no node exists; it may itself be the
        // missing key, and 0 is logged then.
        const char *szTid = OLIBCSzHashGetValue(pshHash, "tid");
        ORVA_LOG("Failed to create target structure, tid:%d", szTid != nullptr ? ParseInt(szTid) : 0);
        return -1;
    }
    *ppLink = &pTarget->list;
    return 0;
}

const LoadKind kKind = {&kTargetFile, "targets", "pshHash ", TargetPasses, Build, offsetof(ISCSI_TARGET_NODE, list)};

}  // namespace

extern "C" int ORVAISCSIConfTargetLoad(const ISCSI_FILTER *pFilter, ISCSI_TARGET *pConf)
{
    if (pFilter == nullptr || pConf == nullptr) {
        ORVA_LOG("Bad parameters");
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    return Load(kKind, pFilter, &pConf->targetList, &pConf->nTarget);
}
