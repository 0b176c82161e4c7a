#include <string.h>
#include <syslog.h>

#include <vector>

#include "orva/domain.h"
#include "orva/errcheck.h"
#include "orva/lock.h"
#include "orva/wins.h"

namespace {

// Steps 2 to 8 under the smb.conf lock.
int Rewrite(const ORVAWINJOININFO *pInfo, int fAds, int fSign)
{
    char szCurrent[256];
    int fJoined = 0;
    if (WINIQuery1(szCurrent, sizeof(szCurrent), &fJoined, nullptr) != 0) {
        return -1;
    }
    // Only the lines of the domain keys change: every other line of the
    // file, a commented-out setting or one Samba reads on over several
    // lines, stays as it was. A key given no value is removed; of a key set
    // twice the later value counts.
    std::vector<const char *> keys;
    std::vector<const char *> values;
    auto set = [&](const char *szKey, const char *szValue) {
        for (size_t k = 0; k < keys.size(); k++) {
            if (strcmp(keys[k], szKey) == 0) {
                values[k] = szValue;
                return;
            }
        }
        keys.push_back(szKey);
        values.push_back(szValue);
    };
    if (pInfo->dwMode != 0) {
        set("realm", fAds ? pInfo->szRealm : "*");
        set("security", fAds ? "ads" : "domain");
    } else if (fJoined) {
        if (WINIIsSecurityAds() == 1) {
            set("realm", "*");
        }
        set("security", "user");
        set("password server", nullptr);
    }
    set("client ldap sasl wrapping", fSign == 1 ? "sign" : nullptr);

    char szWorkgroup[64] = "";
    const char *szNewWorkgroup = pInfo->szWorkgroup;
    if (szNewWorkgroup[0] == '\0') {
        if (fAds) {
            if (WINIReadADSWorkgroup(szWorkgroup, sizeof(szWorkgroup)) != 0 || szWorkgroup[0] == '\0') {
                return -1;
            }
            szNewWorkgroup = szWorkgroup;
        } else {
            szNewWorkgroup = pInfo->szName != nullptr ? pInfo->szName : "";
        }
    }
    syslog(LOG_ERR, "%s(%d) set hash workgroup to %s", "ErrWINISmbConfModify1", __LINE__, szNewWorkgroup);
    set("workgroup", szNewWorkgroup);
    if (pInfo->szPasswordServer[0] != '\0') {
        set("password server", pInfo->szPasswordServer);
    }

    // The keys are written wherever Samba reads them as global, a [global]
    // added when the file has none, or nothing is.
    if (ORVAWinSmbConfGlobalSet(keys.data(), values.data(), static_cast<int>(keys.size())) != 1) {
        syslog(LOG_ERR, "(%d) OLIBCFileSetSection failed [%X]!!", __LINE__, OLIBCErrGet());
        return -1;
    }
    return 0;
}

}  // namespace

extern "C" int ErrWINISmbConfModify1(const ORVAWINJOININFO *pInfo, int fAds, int fSign)
{
    ORVA_CHECK_ARG_QUIET(pInfo != nullptr, -1);
    if (OLIBCFileLock(ORVA_LOCK_SMB | ORVA_LOCK_EX | ORVA_LOCK_NB, 10) != 0) {
        syslog(LOG_ERR, "%s(%d) lock file failed\n", __func__, __LINE__);
        return -1;
    }
    const int ret = Rewrite(pInfo, fAds, fSign);
    OLIBCFileUnlock(ORVA_LOCK_SMB);
    return ret;
}
