/*
 * Builds the database keys for names and gids; gid 102 becomes "0000000000000102".
 */
#include <stdio.h>

#include "orva/errcheck.h"
#include "group_internal.h"

int GroupIKeyOfName(const char *szName, char szKey[OLIB_BDB_KEY_NAME_SIZE], int cbLimit)
{
    const int cbKey = UserIKeyOfName(szName, szKey);
    if (cbKey < 0) {
        return -1;
    }
    // cbKey counts the NUL, so a limit of 128 admits 127 bytes of name.
    if (cbKey > cbLimit) {
        ORVA_ERR_SET(ORVA_ERR_BUFFER_SIZE);
        return -1;
    }
    return cbKey;
}

void GroupIGidKey(uint32_t gid, char szKey[GROUP_GID_KEY_SIZE])
{
    snprintf(szKey, GROUP_GID_KEY_SIZE, "%016u", gid);
}
