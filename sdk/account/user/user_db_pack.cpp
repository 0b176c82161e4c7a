/*
 * Builds a user's passwd line in the caller's buffer, which is enlarged when needed and stays the
 * caller's to free. The description is encoded first so that its colons cannot shift the fields.
 * Home and shell go in unchanged, so colons in them must be refused beforehand, as ORVAUserDBSet
 * does. Returns the size with the terminator, or -1.
 */
#include <stdlib.h>

#include "orva/errcheck.h"
#include "orva/mresult.h"
#include "orva/string.h"
#include "user_internal.h"

namespace {

const char *OrEmpty(const char *sz) { return sz != nullptr ? sz : ""; }

}  // namespace

extern "C" int ORVAUserDBPack(const ORVAUSER *pUser, char **ppBuf, size_t *pcbBuf)
{
    ORVA_CHECK_ARG_QUIET(((void *)0) != pUser && ((void *)0) != ppBuf && ((void *)0) != pcbBuf, -1);
    if (pUser->szName == nullptr || pUser->szName[0] == '\0') {
        ORVA_ERR_SET(ORVA_ERR_USER_BAD_NAME);
        return -1;
    }
    const char *szDescription = OrEmpty(pUser->szDescription);
    // Leaves room for each byte to become two: a description of 10 bytes gets 21.
    const size_t cbEncoded = 2 * strlen(szDescription) + 1;
    char *szEncoded = static_cast<char *>(malloc(cbEncoded));
    if (szEncoded == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return -1;
    }
    if (OLIBCStrEncodeColon(szDescription, szEncoded, cbEncoded) < 0) {
        free(szEncoded);
        return -1;
    }
    const char *szFormat = "%s:x:%d:%d:%s:%s:%s";
    const int cch = snprintf(nullptr, 0, szFormat, pUser->szName, static_cast<int>(pUser->uid),
                             static_cast<int>(pUser->gid), szEncoded, OrEmpty(pUser->szHome), OrEmpty(pUser->szShell));
    if (cch < 0 || OLIBCCheckAndRealloc(reinterpret_cast<void **>(ppBuf), pcbBuf, static_cast<size_t>(cch) + 1) != 0) {
        ORVA_LOG("OLIBCCheckAndRealloc() failed! orvaerr=0x%04X", OLIBCErrGet());
        free(szEncoded);
        return -1;
    }
    // The arguments must match those of the measuring call, or the line could be cut short.
    snprintf(*ppBuf, static_cast<size_t>(cch) + 1, szFormat, pUser->szName, static_cast<int>(pUser->uid),
             static_cast<int>(pUser->gid), szEncoded, OrEmpty(pUser->szHome), OrEmpty(pUser->szShell));
    free(szEncoded);
    return cch + 1;
}
