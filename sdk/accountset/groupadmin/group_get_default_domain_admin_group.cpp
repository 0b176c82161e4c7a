/*
 * Builds the "@group,@group" text naming a domain's administrators. Without a winbindd pid file it
 * puts the English default names under the given workgroup. With one it looks the names up by the
 * domain SID and the fixed RIDs 512 and 519, which also finds groups that were renamed or
 * localised.
 */
#include <stdio.h>
#include <string.h>
#include <syslog.h>

#include "orva/domain.h"
#include "orva/errcheck.h"
#include "orva/file.h"
#include "groupadmin_internal.h"

extern "C" int ORVAGroupGetDefaultDomainAdminGroup(const char *szWorkgroup, char *szAdminGroup, uint32_t cbAdminGroup)
{
    ORVA_CHECK_ARG(((void *)0) != szWorkgroup, -1);
    ORVA_CHECK_ARG(((void *)0) != szAdminGroup, -1);
    ORVA_CHECK_ARG(0 < cbAdminGroup, -1);
    if (OLIBCFileExist("/var/run/winbindd.pid") != 1) {
        // Two "@", two backslashes, a comma and the terminator make 6; the group names add 17 and
        // 13, which gives 36.
        if (cbAdminGroup < 2 * strlen(szWorkgroup) + 36) {
            ORVA_ERR_SET(ORVA_ERR_BUFFER_SIZE);
            return -1;
        }
        snprintf(szAdminGroup, cbAdminGroup, "@%s\\%s,@%s\\%s", szWorkgroup, "Enterprise Admins", szWorkgroup,
                 "Domain Admins");
        return 0;
    }
    char szSid[1024];
    if (ORVAWinDomSidGet(szSid, sizeof(szSid)) != 1) {
        syslog(LOG_DEBUG, "%s:%d Fail to get domain sid[0x%04X %s:%d]", ORVA_SRC, __LINE__, OLIBCErrGet(),
               OLIBCErrGetFile(), OLIBCErrGetLine());
        return -1;
    }
    char rgszNames[2][515];
    const char *rgszRid[2] = {"512", "519"};
    for (int i = 0; i < 2; i++) {
        char szRidSid[1100];
        snprintf(szRidSid, sizeof(szRidSid), "%s-%s", szSid, rgszRid[i]);
        if (ORVADomainNameGetBySid(szRidSid, rgszNames[i], sizeof(rgszNames[i])) != 0) {
            syslog(LOG_DEBUG, "%s:%d ORVADomainNameGetBySid(%s) fail", ORVA_SRC, __LINE__, szRidSid);
            return -1;
        }
    }
    // The 4 covers two "@", the comma and the terminator.
    if (cbAdminGroup < strlen(rgszNames[0]) + strlen(rgszNames[1]) + 4) {
        ORVA_ERR_SET(ORVA_ERR_BUFFER_SIZE);
        return -1;
    }
    snprintf(szAdminGroup, cbAdminGroup, "@%s,@%s", rgszNames[0], rgszNames[1]);
    return 0;
}
