/*
 * Fetches a user's two SMB password hashes from the cached smb line. The name is turned into a
 * database key, the line is read inside UserIWithDB and split into seven fields, and two of them
 * are copied out. Only the cache is asked, with no NSS lookup behind it.
 */
#include <stdlib.h>

#include "orva/errcheck.h"
#include "user_lookup_internal.h"

namespace {

// Copies fields 3 and 4 of the user's smb line.
int ReadHashes(ORVAUSERDB *pDb, const char *szKey, char *szLM, char *szNT)
{
    void *pValue = nullptr;
    size_t cbValue = 0;
    if (OLIBCBdbGet(pDb->pPWDSMB, szKey, strlen(szKey) + 1, &pValue, &cbValue) != 0) {
        OLIBCBdbFree(pValue);
        // Every read failure is reported as an unknown user, whatever the database said.
        ORVA_ERR_SET(ORVA_ERR_USER_NOT_EXIST);
        return -1;
    }
    char *szLine = UserIValueText(pValue, cbValue);
    explicit_bzero(pValue, cbValue);
    OLIBCBdbFree(pValue);
    if (szLine == nullptr) {
        return -1;
    }
    int ret = -1;
    char *rgField[7];
    if (UserISplitFields(szLine, rgField, 7) == 0) {
        snprintf(szLM, USER_HASH_HEX_SIZE, "%s", rgField[2]);
        snprintf(szNT, USER_HASH_HEX_SIZE, "%s", rgField[3]);
        ret = 0;
    }
    explicit_bzero(szLine, strlen(szLine));
    free(szLine);
    return ret;
}

}  // namespace

extern "C" int ORVAUserGetSmbHash(const char *szUserName, char *szLM, int cbLM, char *szNT, int cbNT)
{
    // Both sizes must be exactly 33: 32 characters and the terminator.
    ORVA_CHECK_ARG(NULL != szUserName && NULL != szLM && NULL != szNT && 33 == cbLM && 33 == cbNT, -1);
    char szKey[OLIB_BDB_KEY_NAME_SIZE];
    if (UserIKeyOfName(szUserName, szKey) < 0) {
        ORVA_LOG("OLIBCUnicodeUTF8StrUpper failed, str=%s", szUserName);
        return -1;
    }
    return UserIWithDB(ORVA_SRC, __LINE__, [&](ORVAUSERDB *pDb) { return ReadHashes(pDb, szKey, szLM, szNT); });
}
