/*
 * Decides mainly by uid whether an account is hidden; the name settles uid 0 and the kind.
 */
#include <strings.h>

#include "user_lookup_internal.h"

int UserIIsHidden(const char *szName, uint32_t uid)
{
    if (uid == 0) {
        return strcasecmp(szName, "root") == 0 ? 0 : 1;
    }
    if (UserINameKind(szName) == ORVA_ACCOUNT_KIND_LOCAL && uid != UINT32_MAX) {
        // 1021 and 1023 are hidden, 1022 and 1024 are not.
        if (uid < USER_UID_SYSTEM_MAX && uid != USER_UID_EXEMPT) {
            return 1;
        }
        if (uid == USER_UID_GUEST && ORVAUserIsGuestSupport() == 0) {
            return 1;
        }
    }
    return 0;
}
