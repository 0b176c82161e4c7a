/*
 * Records in the mapping file that a target offers a LUN under a given number. The checked ids
 * form the section name, and SetKeys writes them as the section's values.
 */
#include <stdio.h>

#include "iscsi_internal.h"
#include "orva/errcheck.h"

using namespace orva::iscsi;

namespace {

struct Mapping {
    int tid;
    int lid;
    int lun;
};

bool SetKeys(OLIBSZHASH **ppshHash, const void *pArg)
{
    const Mapping *pMap = static_cast<const Mapping *>(pArg);
    char szTid[16];
    char szLid[16];
    char szLun[16];
    snprintf(szTid, sizeof(szTid), "%d", pMap->tid);
    snprintf(szLid, sizeof(szLid), "%d", pMap->lid);
    snprintf(szLun, sizeof(szLun), "%d", pMap->lun);
    return OLIBCSzHashSetValue(ppshHash, "tid", szTid) >= 0 && OLIBCSzHashSetValue(ppshHash, "lid", szLid) >= 0 &&
           OLIBCSzHashSetValue(ppshHash, "lun", szLun) >= 0;
}

}  // namespace

// Target and LUN ids start at 1, while the number lun may be 0.
extern "C" int ORVAISCSIConfMappingAdd(int tid, int lid, int lun)
{
    if (tid < 1 || tid > ORVA_ISCSI_TID_MAX || lid < 1 || lid > ORVA_ISCSI_LID_MAX || lun < 0 ||
        lun > ORVA_ISCSI_LUN_MAX) {
        ORVA_LOG("Bad parameters");
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    Mapping map = {tid, lid, lun};
    char szSection[48];
    // The name leaves out lun, so it identifies the pair alone: tid 2, lid 5 gives
    // "iSCSI_MAP_T2_L5" for lun 0 and lun 3 alike.
    snprintf(szSection, sizeof(szSection), "iSCSI_MAP_T%d_L%d", tid, lid);
    return AddSection(kMappingFile, szSection, SetKeys, &map);
}
