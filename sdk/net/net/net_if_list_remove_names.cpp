/*
 * Removes the named entries from an interface array in place and lowers *pnCount to match; a name
 * that is not found is ignored.
 */
#include "net_internal.h"
#include "orva/errcheck.h"

extern "C" int NetIfListRemoveNames(ORVANETINFO *rgInfo, int *pnCount, const char (*rgszNames)[16], int nNames)
{
    ORVA_CHECK_ARG_QUIET(pnCount != nullptr, -1);
    ORVA_CHECK_ARG_QUIET(nNames >= 0 && nNames <= *pnCount, -1);
    ORVA_CHECK_ARG_QUIET(nNames == 0 || (rgInfo != nullptr && rgszNames != nullptr), -1);
    for (int iName = 0; iName < nNames; ++iName) {
        for (int i = 0; i < *pnCount; ++i) {
            if (strncmp(rgInfo[i].szName, rgszNames[iName], sizeof(rgInfo[i].szName)) == 0) {
                --*pnCount;
                // The last entry fills the hole, so order is not kept: removing eth0 from eth0,
                // eth1, eth2 leaves eth2, eth1.
                if (i != *pnCount) {
                    rgInfo[i] = rgInfo[*pnCount];
                }
                break;
            }
        }
    }
    return 0;
}
