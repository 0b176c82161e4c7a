/*
 * Splits a shadow line into its nine fields and turns the last seven into numbers, failing on an
 * empty name or a malformed number.
 */
#include <errno.h>
#include <stdlib.h>

#include "orva/errcheck.h"
#include "user_internal.h"

namespace {

int ParseNumber(const char *sz, long empty, long *pNumber)
{
    if (*sz == '\0') {
        *pNumber = empty;
        return 0;
    }
    char *pEnd = nullptr;
    errno = 0;
    const long n = strtol(sz, &pEnd, 10);
    if (errno != 0 || *pEnd != '\0') {
        ORVA_ERR_SET(ORVA_ERR_LINE_FORMAT);
        return -1;
    }
    *pNumber = n;
    return 0;
}

}  // namespace

int UserDBShadowUnpack(char *szLine, UserIShadowLine *pLine)
{
    if (UserISplitFields(szLine, pLine->rgField, 9) != 0) {
        return -1;
    }
    if (pLine->rgField[0][0] == '\0') {
        ORVA_ERR_SET(ORVA_ERR_USER_BAD_NAME);
        return -1;
    }
    // An empty field becomes -1, except the last, which becomes 0: "u:x:19000:0:99999:7:::" gives
    // 19000, 0, 99999, 7, -1, -1, 0.
    for (int i = 2; i < 9; i++) {
        if (ParseNumber(pLine->rgField[i], i == 8 ? 0 : -1, &pLine->rgNumber[i - 2]) != 0) {
            return -1;
        }
    }
    return 0;
}
