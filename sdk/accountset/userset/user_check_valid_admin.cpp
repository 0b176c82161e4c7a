/*
 * Decides whether a user change would leave no valid local administrator, by comparing the number
 * of still valid ones it would expire with the present total. Returns 1 to go on, 0 to refuse.
 */
#include "orva/errcheck.h"
#include "orva/group_set.h"
#include "userset_internal.h"

int UserCheckValidAdmin(const char **rgszOldNames, ORVAUSER **rgpUsers, int n)
{
    int cValid = ORVAGroupTotalValidLocalAdmin();
    if (cValid < 1) {
        ORVA_LOG("ORVAGroupTotalValidLocalAdmin fail[0x%04X %s:%d]", OLIBCErrGet(), OLIBCErrGetFile(),
                 OLIBCErrGetLine());
        cValid = 0;
    }
    int cDisabling = 0;
    for (int i = 0; i < n; i++) {
        const char *szOld = rgszOldNames[i];
        const ORVAUSER *pUser = rgpUsers[i];
        if (szOld == nullptr || pUser == nullptr) {
            continue;
        }
        if (ORVAGroupIsAdminGroupMember(szOld, 1) == 1 && ORVAUserIsExpired(szOld) == 0 &&
            ORVAUserCheckExpired(pUser->expireDay) == 1) {
            cDisabling++;
        }
    }
    // With 2 valid administrators, expiring 1 passes and expiring both is refused. With a failed
    // count, taken as 0, expiring 1 is refused, but a set expiring none passes.
    if (cDisabling >= 1 && cDisabling >= cValid) {
        ORVA_ERR_SET(ORVA_ERR_NO_ADMIN);
        return 0;
    }
    return 1;
}
