/*
 * Finds an unused gid by probing the gid database upwards from a starting point, wrapping at the
 * end of the range. It only reads: the gid is not reserved and the stored counter does not move.
 */
#include "orva/errcheck.h"
#include "group_internal.h"

extern "C" int ORVAGroupGetFreeGid(ORVAGROUPDB *pDb, uint32_t *pGid)
{
    ORVA_CHECK_ARG(((void *)0) != pDb && ((void *)0) != pDb->pGRPGID && ((void *)0) != pGid, -1);
    int32_t current = 0;
    uint32_t candidate = 0;
    if (OLIBCBdbNumberGet(pDb->pGRPGID, GROUP_KEY_CURRENT_GID, GROUP_KEY_CURRENT_GID_LEN, &current) == 0) {
        candidate = static_cast<uint32_t>(current) + 1;
    } else if (OLIBCErrGet() == ORVA_ERR_NOT_FOUND) {
        uint32_t highest = 0;
        if (UserIHighestId(pDb->pGRPGID, &highest) != 0) {
            return -1;
        }
        candidate = highest + 1;
    } else {
        ORVA_ERR_SET(ORVA_ERR_DB_GET);
        return -1;
    }
    // A counter of 95536 gives 95537, which is out of range, so the search restarts at 65536.
    if (candidate < GROUP_GID_FIRST + 1 || candidate > GROUP_GID_LAST) {
        candidate = GROUP_GID_FIRST;
    }
    const uint32_t start = candidate;
    for (;;) {
        char szKey[GROUP_GID_KEY_SIZE];
        GroupIGidKey(candidate, szKey);
        void *pValue = nullptr;
        size_t cbValue = 0;
        const int got = OLIBCBdbGet(pDb->pGRPGID, szKey, sizeof(szKey), &pValue, &cbValue);
        OLIBCBdbFree(pValue);
        // Not found is the good outcome here: the candidate is free.
        if (got != 0) {
            if (OLIBCErrGet() != ORVA_ERR_NOT_FOUND) {
                return -1;
            }
            break;
        }
        candidate = candidate == GROUP_GID_LAST ? GROUP_GID_FIRST : candidate + 1;
        // Back at the start, all 30001 gids of the range are taken.
        if (candidate == start) {
            ORVA_ERR_SET(ORVA_ERR_GROUP_NO_GID);
            return -1;
        }
    }
    *pGid = candidate;
    return 0;
}
