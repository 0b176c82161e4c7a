/*
 * Stores the lines of a text file in a database, each whole line under a key made from the name
 * before the separator. UserDBGetLineBuild passes the database, path and separator to EachLine
 * through UserIFileLinesRead.
 */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "orva/errcheck.h"
#include "user_internal.h"

namespace {

struct GetLineCtx {
    OLIBBDB *pDb;
    const char *szPath;
    const char *szSeparator;
};

// Returns 1 for a stored line, 0 for one without the separator and -1 for a failed store; a key
// length of 0 or less is passed on.
int EachLine(char *szLine, void *pCtx)
{
    const auto *pGet = static_cast<const GetLineCtx *>(pCtx);
    const char *pSep = strstr(szLine, pGet->szSeparator);
    if (pSep == nullptr) {
        ORVA_LOG("%s format error, user name = %s", pGet->szPath, szLine);
        return 0;
    }
    const std::string name(szLine, static_cast<size_t>(pSep - szLine));
    char szKey[OLIB_BDB_KEY_NAME_SIZE];
    const int cbKey = UserIBuildKeyOfName(name.c_str(), szKey, ORVA_SRC, __LINE__);
    if (cbKey <= 0) {
        return cbKey;
    }
    if (OLIBCBdbSet(pGet->pDb, szKey, static_cast<size_t>(cbKey), szLine, strlen(szLine) + 1) != 0) {
        return -1;
    }
    return 1;
}

}  // namespace

int UserDBGetLineBuild(OLIBBDB *pDb, const char *szPath, const char *szSeparator)
{
    ORVA_CHECK_ARG_QUIET(((void *)0) != pDb && ((void *)0) != szPath, -1);
    // An empty separator would match at the start of a line and give an empty name.
    ORVA_CHECK_ARG_QUIET(((void *)0) != szSeparator && '\0' != szSeparator[0], -1);
    GetLineCtx ctx = {pDb, szPath, szSeparator};
    const int ret = UserIFileLinesRead(szPath, EachLine, &ctx, ORVA_SRC, __LINE__);
    if (ret == -2) {
        ORVA_LOG("Fail to read the end of the file. errno=%d/%m", errno);
        ORVA_ERR_SET(ORVA_ERR_READ);
        return -1;
    }
    return ret;
}
