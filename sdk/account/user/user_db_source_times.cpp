/*
 * Ties the cached databases to the modification times of the text files they are built from. One
 * call reads the five times and the newest timestamp, the other stamps them on the six databases.
 * The order of the source list is the index into the times, so both functions must agree on it.
 */
#include <errno.h>
#include <sys/stat.h>

#include "orva/account_db.h"
#include "orva/errcheck.h"
#include "user_internal.h"

namespace {

const char *const kSources[USER_SOURCE_COUNT] = {USER_PASSWD_PATH, USER_SHADOW_PATH, USER_ORVAUSER_PATH,
                                                 USER_SMBPASSWD_PATH, USER_APPPRIV_PATH};

}  // namespace

int UserISourceTimesGet(UserISourceTimes *pTimes)
{
    pTimes->newest = {};
    for (int i = 0; i < USER_SOURCE_COUNT; i++) {
        // One missing source fails the whole call.
        struct stat st;
        if (stat(kSources[i], &st) != 0) {
            ORVA_LOG("stat [%s] failed!! errno=%d/%m", kSources[i], errno);
            ORVA_ERR_SET(ORVA_ERR_STAT);
            return -1;
        }
        // Sync times are the 32-bit modification times.
        pTimes->rgTime[i] = static_cast<int32_t>(static_cast<uint32_t>(st.st_mtime));
        AccountINewest(&pTimes->newest, &st.st_mtim);
    }
    return 0;
}

int UserISourceTimesStore(ORVAUSERDB *pDb, const UserISourceTimes *pTimes, const struct timespec *pDate)
{
    // The passwd time goes to two databases, by name and by uid, as both come from that file.
    const struct {
        OLIBBDB *pDb;
        int32_t time;
    } rgStamps[] = {
        {pDb->pPWDName, pTimes->rgTime[0]},     {pDb->pPWDUID, pTimes->rgTime[0]},
        {pDb->pPWDShadow, pTimes->rgTime[1]},   {pDb->pPWDOrvaser, pTimes->rgTime[2]},
        {pDb->pPWDSMB, pTimes->rgTime[3]},      {pDb->pAppPrivilege, pTimes->rgTime[4]},
    };
    // Stops at the first failure; databases stamped before it keep their new time.
    for (const auto &stamp : rgStamps) {
        if (AccountIStampSyncTime(stamp.pDb, stamp.time, pDate) != 0) {
            ORVA_LOG("OLIBCBdbConfSyncTimeSet() failed!! orvaerr=0x%04X", OLIBCErrGet());
            return -1;
        }
    }
    return 0;
}
