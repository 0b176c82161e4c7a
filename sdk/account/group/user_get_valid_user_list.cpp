/*
 * Reduces a list of user and "@group" names to those that count as valid and returns them joined
 * with commas. Collect does the filtering, keeping the order of the input, and
 * UserGetValidUserList writes the result into a buffer that the caller can pass in again.
 * ORVAUserGetValidUserList opens and closes the user database around that and supplies no group
 * database.
 */
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <new>
#include <string>
#include <unordered_set>
#include <vector>

#include "orva/errcheck.h"
#include "orva/mresult.h"
#include "orva/unicode.h"
#include "orva/wins.h"
#include "group_internal.h"

/* Upper-cased names live in buffers of this size. */
static constexpr int kUpperSize = 493;

namespace {

// Names that do not qualify are dropped quietly; -1 gives up the whole list.
int Collect(const char **rgszNames, ORVAGROUPDB *pGroupDb, ORVAUSERDB *pUserDb, std::vector<std::string> &out)
{
    // While a database reports that it needs a rebuild, its domain names are kept as written
    // instead of being looked up.
    const bool fUserStale = ORVAWinBdbIsNeedToRebuild(pUserDb->pPWDName) == 1;
    const bool fGroupStale = pGroupDb != nullptr && ORVAWinBdbIsNeedToRebuild(pGroupDb->pGRPName) == 1;
    char szDomain[1024];
    int fJoined = 0;
    int fRunSamba = 0;
    const bool fDomain =
        WINIQuery1(szDomain, sizeof(szDomain), &fJoined, &fRunSamba) == 0 && fJoined != 0 && fRunSamba != 0;
    std::unordered_set<std::string> taken;
    for (const char **pp = rgszNames; *pp != nullptr; pp++) {
        const char *szName = *pp;
        if (strcasecmp(szName, "nobody") == 0) {
            continue;
        }
        const bool fDomainName = UserINameKind(szName) == ORVA_ACCOUNT_KIND_DOMAIN;
        if (fDomainName && !fDomain) {
            continue;
        }
        char szUpper[kUpperSize];
        const int cchUpper = OLIBCUnicodeUTF8StrUpper(szName, szUpper, sizeof(szUpper));
        // A negative result has set its own error; a length that does not fit needs one set here.
        if (cchUpper < 0 || cchUpper >= kUpperSize) {
            ORVA_LOG("OLIBCUnicodeUTF8StrUpper failed, str=%s", szName);
            if (cchUpper >= kUpperSize) {
                ORVA_ERR_SET(ORVA_ERR_BUFFER_SIZE);
            }
            return -1;
        }
        // Compares upper-cased names, so "Bob,bob" keeps only the first; "@bob" stays distinct
        // because the "@" is part of the text.
        if (!taken.insert(szUpper).second) {
            continue;
        }
        char szStored[OLIB_BDB_KEY_NAME_SIZE];
        if (szName[0] == '@') {
            // A group name that gets this far cannot be checked without a group database and fails
            // the call.
            if (pGroupDb == nullptr) {
                ORVA_ERR_SET(ORVA_ERR_LINE_FORMAT);
                return -1;
            }
            if (fDomainName && fGroupStale) {
                out.emplace_back(szName);
                continue;
            }
            // "@STAFF" is looked up as "STAFF", one byte shorter, and the "@" is put back before
            // the stored name.
            if (ORVAGroupDBCheckExists(pGroupDb, szUpper + 1, static_cast<uint32_t>(cchUpper - 1), szStored,
                                       sizeof(szStored)) != 1) {
                continue;
            }
            out.emplace_back(std::string("@") + szStored);
            continue;
        }
        if (fDomainName && fUserStale) {
            out.emplace_back(szName);
            continue;
        }
        if (ORVAUserDBCheckExists(pUserDb, szUpper, cchUpper, szStored, sizeof(szStored)) != 1) {
            continue;
        }
        // The output carries the spelling from the lookup, not the caller's.
        out.emplace_back(szStored);
    }
    return 0;
}

}  // namespace

int UserGetValidUserList(const char **rgszNames, char **pszOut, size_t *pcbOut, ORVAGROUPDB *pGroupDb,
                         ORVAUSERDB *pUserDb)
{
    ORVA_CHECK_ARG(((void *)0) != rgszNames && ((void *)0) != pUserDb && ((void *)0) != pUserDb->pPWDName, -1);
    ORVA_CHECK_ARG(((void *)0) != pszOut && ((void *)0) != pcbOut, -1);
    try {
        std::vector<std::string> names;
        if (Collect(rgszNames, pGroupDb, pUserDb, names) != 0) {
            return -1;
        }
        std::string joined;
        for (size_t i = 0; i < names.size(); i++) {
            joined += (i == 0 ? "" : ",") + names[i];
        }
        void *pBuf = *pszOut;
        // With a null *pszOut the old *pcbOut is ignored; otherwise it must be the true size of
        // that heap buffer.
        size_t cbAlloc = *pszOut != nullptr ? *pcbOut : 0;
        // The extra byte is the NUL, so an empty result still yields "".
        if (OLIBCCheckAndRealloc(&pBuf, &cbAlloc, joined.size() + 1) != 0) {
            ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
            return -1;
        }
        memcpy(pBuf, joined.c_str(), joined.size() + 1);
        *pszOut = static_cast<char *>(pBuf);
        *pcbOut = cbAlloc;
        return 0;
    } catch (const std::bad_alloc &) {
        // The exception must not travel on into the extern "C" callers, so it ends here as -1.
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return -1;
    }
}

extern "C" int ORVAUserGetValidUserList(const char **rgszNames, char **pszOut, size_t *pcbOut)
{
    ORVA_CHECK_ARG(((void *)0) != rgszNames, -1);
    ORVAUSERDB *pUserDb = ORVAUserDBOpen();
    if (pUserDb == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        return -1;
    }
    const int ret = UserGetValidUserList(rgszNames, pszOut, pcbOut, nullptr, pUserDb);
    ORVAUserDBClose(pUserDb);
    return ret;
}
