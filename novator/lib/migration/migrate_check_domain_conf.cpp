#include <string.h>
#include <strings.h>
#include <syslog.h>

#include <memory>

#include "migration_internal.h"
#include "novator/steps.h"
#include "novator/updt.h"
#include "orva/conf.h"
#include "orva/domain_join.h"
#include "orva/errcheck.h"
#include "orva/error.h"
#include "orva/file.h"
#include "orva/lock.h"

namespace {

bool KeyIsYes(const char *szKey)
{
    char szValue[16] = {};
    return OLIBCFileGetKeyValue(ORVA_INFO_CONF, szKey, szValue, sizeof(szValue), 0) > 0 &&
           strcasecmp(szValue, "yes") == 0;
}

// The joined state and the home folders of domain users switched off. Home
// folders must not stay switched on: a key not written is a failure, not a
// success.
int ClearKeys()
{
    int ret = 0;
    if (ORVAWinDomainJoinedSet(0) != 0) {
        ORVA_LOG("set domain config fail, errno=[0x%04X %s:%d]", UPDT_ERR_ARGS);
        ret = -1;
    }
    if (OLIBCFileLock(ORVA_LOCK_ORVAINFO | ORVA_LOCK_EX | ORVA_LOCK_NB, 5) != 0) {
        ORVA_LOG("failed to lock /etc/orvainfo.conf, errno=[0x%04X %s:%d]", UPDT_ERR_ARGS);
        return -1;
    }
    if (OLIBCFileSetKeyValue(ORVA_INFO_CONF, "enableduserhome", "no", "%s=\"%s\"\n") < 0) {
        ORVA_LOG("failed to set enableduserhome, errno=[0x%04X %s:%d]", UPDT_ERR_ARGS);
        ret = -1;
    }
    OLIBCFileUnlock(ORVA_LOCK_ORVAINFO);
    return ret;
}

}  // namespace

// A model without domain support cannot stay a member: the old membership
// is replaced by the workgroup "WorkGroup" and home folders are switched off.
extern "C" int MigrateCheckDomainConf(void)
{
    const int fSupport = IsSupportDomain();
    const int fEnabled = IsDomainEnabled();
    int ret = 0;
    if (fSupport != 1 && fEnabled == 0 && (KeyIsYes("domainjoined") || KeyIsYes("enableduserhome"))) {
        // A leave cut before its keys were written: smb.conf already names
        // a workgroup, so only the keys are left to do.
        ret = ClearKeys();
    } else if (fSupport == 1 || fEnabled == 0) {
        ORVA_LOG("[%s] Skip removing domain config (is_support: %d, is_enabled: %d)", "MigrateCheckDomainConf",
                 fSupport, fEnabled);
        return 0;
    } else {
        char szName[] = "WorkGroup";
        char szEmpty[] = "";
        // The request is several kilobytes: kept off the stack.
        auto pInfo = std::make_unique<ORVAWINJOININFO>();
        pInfo->dwMode = 0;
        pInfo->dwFlags = 1;
        pInfo->szName = szName;
        pInfo->szAccount = szEmpty;
        pInfo->szPassword = szEmpty;
        if (ORVAWinJoin1(pInfo.get()) != 0) {
            ORVA_LOG("Failed to clear domain info, errno=[0x%04X %s:%d]", UPDT_ERR_ARGS);
            ret = -1;
        } else {
            ret = ClearKeys();
        }
    }
    ORVA_LOG("[%s] %s to removing config of domain", "MigrateCheckDomainConf", ret == 0 ? "Success" : "Failed");
    return ret;
}
