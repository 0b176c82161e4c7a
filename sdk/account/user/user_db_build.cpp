#include "orva/account_db.h"
#include "orva/errcheck.h"
#include "orva/proc.h"
#include "user_internal.h"

namespace {

/* The event of a failed domain or LDAP part; the build goes on without it. */
void LogEvent(void)
{
    OLIBCProcExec(USER_EVENT_TOOL, "sys", "err", "0x1180050A", nullptr);
}

int Build(ORVAUSERDB *pDb)
{
    // Taken before the sources are read: one changed while they are read
    // then differs from its stamp or is not older than the date, and the
    // next check rebuilds. A source missing now fails its reader below.
    UserISourceTimes times;
    const bool fTimes = UserISourceTimesGet(&times) == 0;
    struct timespec date;
    if (AccountIStampDate(pDb->pPWDName, &times.newest, &date) != 0) {
        return -1;
    }
    if (UserDBPasswdBuild(pDb->pPWDName, pDb->pPWDUID) != 0) {
        ORVA_LOG("UserDBPasswdBuild() failed! orvaerr=0x%04X", OLIBCErrGet());
        return -1;
    }
    if (UserDBNextUidBuild(pDb->pPWDUID, USER_ORVAUSER_PATH) != 0) {
        ORVA_LOG("UserDBNextUidBuild() failed! orvaerr=0x%04X", OLIBCErrGet());
        return -1;
    }
    if (UserDBDomainBuild(pDb->pPWDName) != 0) {
        ORVA_LOG("UserDBDomainBuild() failed! orvaerr=0x%04X", OLIBCErrGet());
        LogEvent();
    }
    if (UserDBLDAPBuild(pDb->pPWDName) != 0) {
        ORVA_LOG("UserDBLDAPBuild() failed! OrvaErr=[0x%04X %s:%d]", OLIBCErrGet(), OLIBCErrGetFile(),
                 OLIBCErrGetLine());
        LogEvent();
    }
    const struct {
        OLIBBDB *pDb;
        const char *szSource;
    } rgLines[] = {
        {pDb->pPWDShadow, USER_SHADOW_PATH},
        {pDb->pPWDOrvaser, USER_ORVAUSER_PATH},
        {pDb->pPWDSMB, USER_SMBPASSWD_PATH},
    };
    for (const auto &line : rgLines) {
        if (UserDBGetLineBuild(line.pDb, line.szSource, ":") != 0) {
            ORVA_LOG("UserDBGetLineBuild() failed! orvaerr=0x%04X", OLIBCErrGet());
            return -1;
        }
    }
    if (UserDBAppPrivBuild(pDb->pAppPrivilege) != 0) {
        ORVA_LOG("UserDBAppPrivBuild() failed! orvaerr=0x%04X", OLIBCErrGet());
        return -1;
    }
    if ((!fTimes && UserISourceTimesGet(&times) != 0) || UserISourceTimesStore(pDb, &times, &date) != 0) {
        ORVA_LOG("UserDbConfSyncTimeSet() failed! orvaerr=0x%04X", OLIBCErrGet());
        return -1;
    }
    return 0;
}

}  // namespace

int UserDBBuild(ORVAUSERDB *pDb)
{
    ORVA_CHECK_ARG_QUIET(((void *)0) != pDb, -1);
    uid_t uidOld = 0;
    const bool fSwitched = UserISeteuidRoot(&uidOld);
    const int ret = Build(pDb);
    if (fSwitched) {
        UserISeteuidBack(uidOld);
    }
    return ret;
}
