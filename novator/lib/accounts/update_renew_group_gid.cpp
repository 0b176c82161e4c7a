/*
 * Walks the local groups and stores again, with a gid of all ones, each group that holds the
 * reserved gid. A group whose gid cannot be read has its reserved-gid line removed from /etc/group
 * instead. Trouble with a single group is logged and the walk goes on, so only a failed allocation
 * or enumeration returns -1.
 */
#include <stdint.h>
#include <stdio.h>
#include <syslog.h>

#include "accounts_internal.h"
#include "novator/updt.h"
#include "orva/errcheck.h"
#include "orva/file.h"
#include "orva/group_lookup.h"
#include "orva/group_set.h"
#include "orva/list.h"

namespace {

const char kGroup[] = "/etc/group";
const uint32_t kReservedGid = 102;

}  // namespace

extern "C" int UpdateRenewGroupGid(void)
{
    OLIBSZLIST *pslGroups = OLIBCSzListAlloc(512);
    if (pslGroups == nullptr) {
        ORVA_LOG("Out of memory.");
        return -1;
    }
    if (ORVAGroupEnum(&pslGroups, ORVA_ACCOUNT_KIND_LOCAL) < 0) {
        ORVA_LOG("fail to enumerate all group! orvaerr=0x%04X", OLIBCErrGet());
        OLIBCSzListFree(pslGroups);
        return -1;
    }
    for (int i = 0; i < pslGroups->nItem; i++) {
        const char *szName = OLIBCSzListGet(pslGroups, i);
        if (szName == nullptr) {
            continue;
        }
        uint32_t gid = 0;
        if (ORVAGroupGetGID(szName, &gid) != 0) {
            ORVA_LOG("get uid/gid failed for %s.", szName);
            char szPrefix[600];
            // For a group "web" the prefix is "web:x:102:", so a line of that name with another
            // gid stays.
            snprintf(szPrefix, sizeof(szPrefix), "%s:x:%d:", szName, static_cast<int>(kReservedGid));
            if (OLIBCFileSetLine(kGroup, szPrefix, nullptr, OLIB_FILE_MATCH_START) < 0) {
                ORVA_LOG("Remove %s failed from %s", szName, kGroup);
            }
            continue;
        }
        if (gid != kReservedGid) {
            continue;
        }
        ORVAGROUP *pGroup = nullptr;
        // The comma operator sets the gid only after a successful read and before the store.
        if (ORVAGroupGet(szName, &pGroup) != 0 || (pGroup->gid = 0xFFFFFFFFu, ORVAGroupSet(szName, pGroup) != 0)) {
            ORVA_LOG("Renew ( create) group[%s] gid failed.", szName);
        }
        ORVAGroupFree(pGroup);
    }
    OLIBCSzListFree(pslGroups);
    return 0;
}
