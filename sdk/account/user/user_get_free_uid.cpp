/*
 * Picks an unused uid for a new user. The search starts after the stored current uid or, without
 * one, after the highest uid in the database, and probes upward, wrapping from the end of the ring
 * to its start. The result is only reported: nothing is stored here, so the caller must add the
 * user before another search can see the uid as taken.
 */
#include <errno.h>
#include <stdlib.h>

#include "orva/errcheck.h"
#include "user_internal.h"

namespace {

// The highest uid key + 1; 0 for an empty file.
int HighestUidNext(OLIBBDB *pUid, uint32_t *pNext)
{
    void *pKey = nullptr;
    size_t cbKey = 0;
    void *pValue = nullptr;
    size_t cbValue = 0;
    // The zero-padded keys sort as numbers, so the last key is the highest uid. The cursor is set
    // back to NEXT at once, even on failure, because its type stays with the shared handle.
    OLIBCBdbCursorSetType(pUid, OLIB_BDB_CURSOR_LAST);
    const int ret = OLIBCBdbCursorGet(pUid, 1, &pKey, &cbKey, &pValue, &cbValue);
    OLIBCBdbCursorSetType(pUid, OLIB_BDB_CURSOR_NEXT);
    OLIBCBdbFree(pValue);
    if (ret != 0) {
        OLIBCBdbFree(pKey);
        if (OLIBCErrGet() == ORVA_ERR_DB_END) {
            *pNext = 0;
            return 0;
        }
        return -1;
    }
    char *szKey = UserIValueText(pKey, cbKey);
    OLIBCBdbFree(pKey);
    if (szKey == nullptr) {
        return -1;
    }
    char *pEnd = nullptr;
    errno = 0;
    const unsigned long long uid = strtoull(szKey, &pEnd, 10);
    // The whole key must be a number that fits 32 bits. The highest possible uid, 4294967295,
    // wraps to 0 in the addition below, the same result as for an empty file.
    const bool fNumber = pEnd != szKey && *pEnd == '\0' && errno == 0 && uid <= UINT32_MAX;
    free(szKey);
    if (!fNumber) {
        ORVA_ERR_SET(ORVA_ERR_LINE_FORMAT);
        return -1;
    }
    *pNext = static_cast<uint32_t>(uid) + 1;
    return 0;
}

}  // namespace

extern "C" int ORVAUserGetFreeUid(ORVAUSERDB *pDb, uint32_t *pUid)
{
    ORVA_CHECK_ARG_QUIET(((void *)0) != pDb && ((void *)0) != pDb->pPWDUID && ((void *)0) != pUid, -1);
    uint32_t candidate = 0;
    int32_t current = 0;
    // Only a missing entry falls back to the highest uid; any other read error ends the search.
    if (OLIBCBdbNumberGet(pDb->pPWDUID, USER_KEY_CURRENT_UID, USER_KEY_CURRENT_UID_LEN, &current) == 0) {
        candidate = static_cast<uint32_t>(current) + 1;
    } else if (OLIBCErrGet() == ORVA_ERR_NOT_FOUND) {
        if (HighestUidNext(pDb->pPWDUID, &candidate) != 0) {
            return -1;
        }
    } else {
        ORVA_ERR_SET(ORVA_ERR_DB_GET);
        return -1;
    }
    if (candidate < USER_UID_GUEST || candidate > USER_UID_RING_LAST) {
        candidate = USER_UID_RING_FIRST;
    }
    const uint32_t start = candidate;
    void *pValue = nullptr;
    size_t cbValue = 0;
    for (;;) {
        char szKey[USER_UID_KEY_SIZE + 8];
        snprintf(szKey, sizeof(szKey), "%016u", candidate);
        if (OLIBCBdbGet(pDb->pPWDUID, szKey, strlen(szKey) + 1, &pValue, &cbValue) != 0) {
            if (OLIBCErrGet() != ORVA_ERR_NOT_FOUND) {
                OLIBCBdbFree(pValue);
                return -1;
            }
            break;
        }
        candidate = candidate == USER_UID_RING_LAST ? USER_UID_RING_FIRST : candidate + 1;
        // Back at the first candidate: each uid tried was taken.
        if (candidate == start) {
            OLIBCBdbFree(pValue);
            ORVA_ERR_SET(ORVA_ERR_USER_NO_UID);
            return -1;
        }
    }
    OLIBCBdbFree(pValue);
    *pUid = candidate;
    return 0;
}
