#include <errno.h>
#include <sys/stat.h>

#include "orva/errcheck.h"
#include "user_internal.h"

int UserDbConfSyncTimeSet(ORVAUSERDB *pDb)
{
    ORVA_CHECK_ARG_QUIET(((void *)0) != pDb, -1);
    for (const UserDBFile &file : g_rgUserDBFiles) {
        ORVA_CHECK_ARG_QUIET(((void *)0) != pDb->*file.pSlot, -1);
    }
    const struct {
        const char *szSource;
        OLIBBDB *pDb;
    } rgStamps[] = {
        {USER_PASSWD_PATH, pDb->pPWDName},
        {USER_PASSWD_PATH, pDb->pPWDUID},
        {USER_SHADOW_PATH, pDb->pPWDShadow},
        {USER_ORVAUSER_PATH, pDb->pPWDOrvaser},
        {USER_SMBPASSWD_PATH, pDb->pPWDSMB},
        {USER_APPPRIV_PATH, pDb->pAppPrivilege},
    };
    for (const auto &stamp : rgStamps) {
        struct stat st;
        if (stat(stamp.szSource, &st) != 0) {
            ORVA_LOG("stat [%s] failed!! errno=%d/%m", stamp.szSource, errno);
            ORVA_ERR_SET(ORVA_ERR_STAT);
            return -1;
        }
        if (OLIBCBdbConfSyncTimeSet(stamp.pDb, static_cast<int32_t>(static_cast<uint32_t>(st.st_mtime))) != 0) {
            ORVA_LOG("OLIBCBdbConfSyncTimeSet() failed!! orvaerr=0x%04X", OLIBCErrGet());
            return -1;
        }
    }
    return 0;
}
