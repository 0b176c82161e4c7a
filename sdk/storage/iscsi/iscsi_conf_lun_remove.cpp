/*
 * Removes a LUN's section from the LUN file; only lid is read from the node, so lid 7 names
 * "iSCSI_L7" whatever the other fields hold.
 */
#include <stdio.h>

#include "iscsi_internal.h"
#include "orva/errcheck.h"

using namespace orva::iscsi;

extern "C" int ORVAISCSIConfLunRemove(const ISCSI_LUN_NODE *pLun)
{
    if (pLun == nullptr) {
        ORVA_LOG("Bad parameters");
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    char szSection[32];
    snprintf(szSection, sizeof(szSection), "iSCSI_L%d", pLun->lid);
    return RemoveSection(kLunFile, szSection);
}
