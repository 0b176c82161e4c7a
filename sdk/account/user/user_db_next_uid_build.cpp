/*
 * Chooses the number stored under USER_KEY_CURRENT_UID in the uid database. UserDBNextUidBuild
 * takes the index line found by UserIReadIndex if its number is in range, and otherwise the
 * highest stored uid from UserIHighestId. The uid records must therefore be stored before this
 * runs, or the fallback has no uid to find.
 */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "orva/errcheck.h"
#include "user_internal.h"

/* The uid index line of /etc/orvauser.conf: the number after "#$_@UID__INDEX@_$";
 * true when some line had one (the last read in *pNumber). */
bool UserIReadIndex(FILE *fp, const char *szIndexName, long long *pNumber)
{
    char szPrefix[32];
    const int cchPrefix = snprintf(szPrefix, sizeof(szPrefix), "#$%s$", szIndexName);
    bool fRead = false;
    char *szLine = nullptr;
    size_t cbLine = 0;
    while (getline(&szLine, &cbLine, fp) >= 0) {
        const char *pHash = strchr(szLine, '#');
        // Text may stand before the first hash, but a later hash in the same line is not tried.
        if (pHash == nullptr || strncmp(pHash, szPrefix, static_cast<size_t>(cchPrefix)) != 0) {
            continue;
        }
        char *pEnd = nullptr;
        errno = 0;
        const long long number = strtoll(pHash + cchPrefix, &pEnd, 10);
        // A line without digits or with an overflowing number is passed over, and a number read
        // earlier stays.
        if (pEnd == pHash + cchPrefix || errno != 0) {
            continue;
        }
        *pNumber = number;
        fRead = true;
        // A closing dollar ends the search; a number without one can still be replaced by a later
        // line.
        if (*pEnd == '$') {
            break;
        }
    }
    free(szLine);
    return fRead;
}

/* The highest uid stored: the last key that is not reserved (uid keys are
 * zero-padded, so key order is numeric order). */
int UserIHighestId(OLIBBDB *pUid, uint32_t *pUidValue)
{
    if (OLIBCBdbCursorSetType(pUid, OLIB_BDB_CURSOR_LAST) != 0) {
        ORVA_ERR_SET(ORVA_ERR_CURSOR_SET);
        return -1;
    }
    void *pKey = nullptr;
    size_t cbKey = 0;
    void *pValue = nullptr;
    size_t cbValue = 0;
    const int got = OLIBCBdbCursorGet(pUid, 1, &pKey, &cbKey, &pValue, &cbValue);
    int ret = 0;
    if (got != 0) {
        ORVA_ERR_SET(ORVA_ERR_DB_GET);
        ret = -1;
    } else {
        // The length is bounded by cbKey, so a key without a terminator is not read past its end.
        const std::string key(static_cast<const char *>(pKey), strnlen(static_cast<const char *>(pKey), cbKey));
        char *pEnd = nullptr;
        errno = 0;
        const unsigned long long value = strtoull(key.c_str(), &pEnd, 10);
        // An empty key has to be refused by itself, since strtoull would give 0 for it without an
        // error.
        if (key.empty() || *pEnd != '\0' || errno != 0 || value > UINT32_MAX) {
            ORVA_ERR_SET(ORVA_ERR_LINE_FORMAT);
            ret = -1;
        } else {
            *pUidValue = static_cast<uint32_t>(value);
        }
    }
    OLIBCBdbFree(pKey);
    OLIBCBdbFree(pValue);
    return ret;
}

int UserDBNextUidBuild(OLIBBDB *pUid, const char *szPath)
{
    ORVA_CHECK_ARG_QUIET(((void *)0) != pUid && ((void *)0) != szPath, -1);
    FILE *fp = fopen(szPath, "re");
    if (fp == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        return -1;
    }
    long long index = 0;
    const bool fIndex = UserIReadIndex(fp, USER_UID_INDEX_NAME, &index);
    fclose(fp);
    uint32_t uidNext = 0;
    // 1024 and 5120 are still taken; 5121 or a missing line leads to the highest stored uid.
    if (fIndex && index >= 1024 && index <= 5120) {
        uidNext = static_cast<uint32_t>(index);
    } else if (UserIHighestId(pUid, &uidNext) != 0) {
        return -1;
    }
    // The number goes in as it is, without adding one: a highest uid of 1030 is stored as 1030.
    if (OLIBCBdbNumberSet(pUid, USER_KEY_CURRENT_UID, USER_KEY_CURRENT_UID_LEN, static_cast<int32_t>(uidNext)) != 0) {
        ORVA_ERR_SET(ORVA_ERR_DB_PUT);
        return -1;
    }
    return 0;
}
