/*
 * Calls the library routine for the domain admin group, logs a negative result and returns the
 * result unchanged.
 */
#include <syslog.h>

#include "accounts_internal.h"
#include "novator/steps.h"
#include "novator/updt.h"
#include "orva/errcheck.h"
#include "orva/group_set.h"

extern "C" int UpdateAddAdminUsersToSmbConf(void)
{
    const int ret = ORVAGroupAddDomainAdminGroup();
    if (ret < 0) {
        ORVA_LOG("Fail to add 'admin users' entry to smb.conf[0x%04X %s:%d]", UPDT_ERR_ARGS);
    }
    return ret;
}
