/*
 * Stores the current gid number in the gid database. It comes from the index line of the given
 * file or, failing that, from the gid records, which must therefore be stored beforehand.
 */
#include <stdio.h>

#include "orva/errcheck.h"
#include "group_internal.h"

int GroupDBNextGidBuild(OLIBBDB *pGid, const char *szPath)
{
    ORVA_CHECK_ARG_QUIET(((void *)0) != pGid && ((void *)0) != szPath, -1);
    FILE *fp = fopen(szPath, "re");
    if (fp == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        return -1;
    }
    long long index = 0;
    const bool fIndex = UserIReadIndex(fp, GROUP_GID_INDEX_NAME, &index);
    fclose(fp);
    uint32_t gidNext = 0;
    // The range is tested on the wide value, before the cast: 4294967297 would otherwise become 1.
    if (fIndex && index >= GROUP_GID_FIRST && index <= GROUP_GID_LAST) {
        gidNext = static_cast<uint32_t>(index);
    } else if (UserIHighestId(pGid, &gidNext) != 0) {
        return -1;
    }
    if (OLIBCBdbNumberSet(pGid, GROUP_KEY_CURRENT_GID, GROUP_KEY_CURRENT_GID_LEN, static_cast<int32_t>(gidNext)) !=
        0) {
        ORVA_ERR_SET(ORVA_ERR_DB_PUT);
        return -1;
    }
    return 0;
}
