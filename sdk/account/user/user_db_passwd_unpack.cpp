/*
 * Splits a passwd line into seven fields and fails unless the name is present and both uid and gid
 * can be parsed.
 */
#include "orva/errcheck.h"
#include "user_internal.h"

int UserDBPasswdUnpack(char *szLine, UserIPasswdLine *pLine)
{
    if (UserISplitFields(szLine, pLine->rgField, 7) != 0) {
        return -1;
    }
    if (pLine->rgField[0][0] == '\0') {
        ORVA_ERR_SET(ORVA_ERR_USER_BAD_NAME);
        return -1;
    }
    if (UserIParseId(pLine->rgField[2], &pLine->uid) != 0 || UserIParseId(pLine->rgField[3], &pLine->gid) != 0) {
        return -1;
    }
    return 0;
}
