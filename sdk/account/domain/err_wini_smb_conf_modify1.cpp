#include <string.h>
#include <syslog.h>

#include "orva/domain.h"
#include "orva/errcheck.h"
#include "orva/file.h"
#include "orva/hash.h"
#include "orva/lock.h"
#include "orva/wins.h"

namespace {

const char kFormat[] = "\t%s=%s\n";

// Steps 2 to 8 under the smb.conf lock.
int Rewrite(const ORVAWINJOININFO *pInfo, int fAds, int fSign)
{
    char szCurrent[256];
    int fJoined = 0;
    if (WINIQuery1(szCurrent, sizeof(szCurrent), &fJoined, nullptr) != 0) {
        return -1;
    }
    OLIBSZHASH *pshGlobal = OLIBCSzHashAlloc(1024);
    if (pshGlobal == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return -1;
    }
    orva::ScopeExit freeHash([&] { OLIBCSzHashFree(pshGlobal); });
    if (OLIBCFileGetSection(ORVA_SMB_CONF, "global", &pshGlobal) < 0) {
        syslog(LOG_ERR, "(%d) OLIBCFileGetSection failed [%X]!!", __LINE__, OLIBCErrGet());
        return -1;
    }
    // Commented-out settings read as keys stay in the hash: the section
    // writer keeps their lines where they stand, each once.

    bool fOk = true;
    auto set = [&](const char *szKey, const char *szValue) {
        fOk = fOk && OLIBCSzHashSetValue(&pshGlobal, szKey, szValue) >= 0;
    };
    if (pInfo->dwMode != 0) {
        set("realm", fAds ? pInfo->szRealm : "*");
        set("security", fAds ? "ads" : "domain");
    } else if (fJoined) {
        if (WINIIsSecurityAds() == 1) {
            set("realm", "*");
        }
        set("security", "user");
        OLIBCSzHashRemoveKey(pshGlobal, "password server");
    }
    if (fSign == 1) {
        set("client ldap sasl wrapping", "sign");
    } else {
        OLIBCSzHashRemoveKey(pshGlobal, "client ldap sasl wrapping");
    }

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
    if (!fOk) {
        return -1;
    }

    const int ret = OLIBCFileSetSection(ORVA_SMB_CONF, "global", nullptr, pshGlobal, kFormat);
    if (ret < 0) {
        syslog(LOG_ERR, "(%d) OLIBCFileSetSection failed [%X]!!", __LINE__, OLIBCErrGet());
        return -1;
    }
    if (ret == 0) {
        syslog(LOG_ERR, "(%d) OLIBCFileSetSection error [no glbal section]!!", __LINE__);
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
