/*
 * Reads the passwd file into two databases: the whole line under the name key, and that name key
 * under the uid. UserDBPasswdBuild runs EachLine over the file and turns a -2 from the reader into
 * a read error.
 */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "orva/errcheck.h"
#include "user_internal.h"

namespace {

struct PasswdCtx {
    OLIBBDB *pName;
    OLIBBDB *pUid;
};

// A line with fewer than three colons is skipped with 0, while a uid that cannot be parsed returns
// -1. The fields are copied out rather than cut in place, because the line is stored whole
// afterwards.
int EachLine(char *szLine, void *pCtx)
{
    const auto *pPasswd = static_cast<const PasswdCtx *>(pCtx);
    char *pColon1 = strchr(szLine, ':');
    char *pColon2 = pColon1 != nullptr ? strchr(pColon1 + 1, ':') : nullptr;
    char *pColon3 = pColon2 != nullptr ? strchr(pColon2 + 1, ':') : nullptr;
    if (pColon3 == nullptr) {
        return 0;
    }
    const std::string name(szLine, static_cast<size_t>(pColon1 - szLine));
    char szKey[OLIB_BDB_KEY_NAME_SIZE];
    const int cbKey = UserIBuildKeyOfName(name.c_str(), szKey, ORVA_SRC, __LINE__);
    if (cbKey <= 0) {
        return cbKey;
    }
    const std::string uid(pColon2 + 1, static_cast<size_t>(pColon3 - pColon2 - 1));
    uint32_t uidValue = 0;
    if (UserIParseId(uid.c_str(), &uidValue) != 0) {
        return -1;
    }
    char szUidKey[USER_UID_KEY_SIZE + 8];
    // Uid 1026 becomes "0000000000001026"; StoreUser must use the same width to reach the same
    // record.
    snprintf(szUidKey, sizeof(szUidKey), "%016u", uidValue);
    if (OLIBCBdbSet(pPasswd->pName, szKey, static_cast<size_t>(cbKey), szLine, strlen(szLine) + 1) != 0 ||
        OLIBCBdbSet(pPasswd->pUid, szUidKey, USER_UID_KEY_SIZE, szKey, static_cast<size_t>(cbKey)) != 0) {
        ORVA_LOG("OLIBCBdbSet() failed! orvaerr=0x%04X", OLIBCErrGet());
        return -1;
    }
    return 1;
}

}  // namespace

int UserDBPasswdBuild(OLIBBDB *pName, OLIBBDB *pUid)
{
    ORVA_CHECK_ARG_QUIET(((void *)0) != pName && ((void *)0) != pUid, -1);
    PasswdCtx ctx = {pName, pUid};
    const int ret = UserIFileLinesRead(USER_PASSWD_PATH, EachLine, &ctx, ORVA_SRC, __LINE__);
    if (ret == -2) {
        ORVA_LOG("feof failed. errno=%d/%m", errno);
        ORVA_ERR_SET(ORVA_ERR_READ);
        return -1;
    }
    return ret;
}
