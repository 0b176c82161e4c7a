/*
 * Stamps the open database as matching its source files as they are now. The caller must have
 * brought both to the same content first, as this step compares none of it.
 */
#include "orva/account_db.h"
#include "orva/errcheck.h"
#include "user_internal.h"

int UserDbConfSyncTimeSet(ORVAUSERDB *pDb)
{
    ORVA_CHECK_ARG_QUIET(((void *)0) != pDb, -1);
    for (const UserDBFile &file : g_rgUserDBFiles) {
        ORVA_CHECK_ARG_QUIET(((void *)0) != pDb->*file.pSlot, -1);
    }
    UserISourceTimes times;
    if (UserISourceTimesGet(&times) != 0) {
        return -1;
    }
    // After the sources were written: dated later than all of them.
    struct timespec date;
    if (AccountIStampDate(pDb->pPWDName, &times.newest, &date) != 0) {
        return -1;
    }
    return UserISourceTimesStore(pDb, &times, &date);
}
