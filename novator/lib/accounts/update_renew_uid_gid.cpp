/*
 * Renews users first, then groups even if that failed; either failure gives -1.
 */
#include "accounts_internal.h"
#include "novator/steps.h"
#include "novator/updt.h"

extern "C" int UpdateRenewUidGid(void)
{
    const int retUser = UpdateRenewUserUid();
    const int retGroup = UpdateRenewGroupGid();
    return retUser < 0 || retGroup < 0 ? -1 : 0;
}
