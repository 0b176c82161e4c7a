#include <stdio.h>

#include "iscsi_internal.h"
#include "orva/errcheck.h"

using namespace orva::iscsi;

extern "C" int ORVAISCSIConfTargetRemove(const ISCSI_TARGET_NODE *pTarget)
{
    if (pTarget == nullptr) {
        ORVA_LOG("Bad parameters");
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    char szSection[32];
    snprintf(szSection, sizeof(szSection), "iSCSI_T%d", pTarget->tid);
    if (RemoveSection(kTargetFile, szSection) != 0) {
        return -1;
    }
    // The access-list lock is taken only after the target lock is given back.
    return ORVAISCSIConfTargetACLsRemove(pTarget->tid) == 0 ? 0 : -1;
}
