#include <sys/stat.h>

#include <initializer_list>

#include "orva/account_db.h"
#include "orva/errcheck.h"
#include "orva/proc.h"
#include "group_internal.h"

namespace {

/* The event of a failed domain or LDAP part; the build goes on without it. */
void LogEvent(void)
{
    OLIBCProcExec(USER_EVENT_TOOL, "sys", "err", "0x1180050A", nullptr);
}

}  // namespace

extern "C" int ORVAGroupDBBuild(ORVAGROUPDB *pDb)
{
    ORVA_CHECK_ARG_QUIET(((void *)0) != pDb, -1);
    ORVA_CHECK_ARG_QUIET(((void *)0) != pDb->pGRPName && ((void *)0) != pDb->pGRPGID, -1);
    ORVA_CHECK_ARG_QUIET(((void *)0) != pDb->pGRPDesc, -1);
    // Dated before the sources are read: one changed while they are read is
    // then not older than the cache, and the next check rebuilds. A source
    // missing now fails its reader below.
    struct timespec newest = {};
    for (const char *szSource : {ORVA_GROUP_PATH, ORVA_GROUP_DESC_PATH}) {
        struct stat st;
        if (stat(szSource, &st) == 0) {
            AccountINewest(&newest, &st.st_mtim);
        }
    }
    struct timespec date;
    if (AccountIStampDate(pDb->pGRPName, &newest, &date) != 0) {
        return -1;
    }
    if (GroupDBGroupBuild(pDb->pGRPName, pDb->pGRPGID) != 0) {
        return -1;
    }
    if (GroupDBNextGidBuild(pDb->pGRPGID, ORVA_GROUP_PATH) != 0) {
        return -1;
    }
    if (GroupDBDomainBuild(pDb->pGRPName) != 0) {
        ORVA_LOG("GroupDBDomainBuild() failed! orvaerr=0x%04X", OLIBCErrGet());
        LogEvent();
    }
    if (GroupDBLDAPBuild(pDb->pGRPName) != 0) {
        ORVA_LOG("GroupDBLDAPBuild() failed! [0x%04X %s:%d]", OLIBCErrGet(), OLIBCErrGetFile(), OLIBCErrGetLine());
        LogEvent();
    }
    if (GroupDBDescBuild(pDb->pGRPDesc) != 0) {
        return -1;
    }
    if (GroupDbConfSyncTimeSet(pDb, nullptr, nullptr, &date) != 0) {
        return -1;
    }
    return 0;
}
