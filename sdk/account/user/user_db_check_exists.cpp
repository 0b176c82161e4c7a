/*
 * Looks up a user by key and, when asked, copies the name as the stored line spells it. Both an
 * unknown user and a buffer too small give 0, told apart by the error code.
 */
#include "orva/errcheck.h"
#include "user_internal.h"

extern "C" int ORVAUserDBCheckExists(ORVAUSERDB *pDb, const char *szKey, int cchKey, char *szOut, size_t cbOut)
{
    ORVA_CHECK_ARG_QUIET(((void *)0) != pDb && ((void *)0) != pDb->pPWDName, 0);
    ORVA_CHECK_ARG_QUIET(((void *)0) != szKey && 0 <= cchKey, 0);
    ORVA_CHECK_ARG_QUIET(((void *)0) != szOut || 0 == cbOut, 0);
    void *pValue = nullptr;
    size_t cbValue = 0;
    // The stored keys include their NUL, hence cchKey + 1.
    if (OLIBCBdbGet(pDb->pPWDName, szKey, static_cast<size_t>(cchKey) + 1, &pValue, &cbValue) != 0) {
        OLIBCBdbFree(pValue);
        ORVA_ERR_SET(ORVA_ERR_USER_NOT_EXIST);
        return 0;
    }
    if (szOut == nullptr) {
        OLIBCBdbFree(pValue);
        return 1;
    }
    const char *p = static_cast<const char *>(pValue);
    size_t cchName = 0;
    while (cchName < cbValue && p[cchName] != ':' && p[cchName] != '\0') {
        cchName++;
    }
    // The NUL needs room too: "amy" is refused at cbOut 3 and fits at 4.
    if (cchName >= cbOut) {
        OLIBCBdbFree(pValue);
        ORVA_ERR_SET(ORVA_ERR_BUFFER_SIZE);
        return 0;
    }
    memcpy(szOut, p, cchName);
    szOut[cchName] = '\0';
    OLIBCBdbFree(pValue);
    return 1;
}
