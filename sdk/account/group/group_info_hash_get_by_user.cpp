/*
 * Fills the caller's hash with the groups of a user, pairing gid and name. The gids come from
 * GroupIUserGids, and each one is then resolved to its name on its own.
 */
#include <stdio.h>
#include <stdlib.h>
#include <syslog.h>

#include "group_lookup_internal.h"
#include "orva/errcheck.h"

extern "C" int ORVAGroupInfoHashGetByUser(const char *szName, OLIBSZHASH **ppshlist, int fNameKey, int fUpper)
{
    ORVA_CHECK_ARG(((void *)0) != szName, -1);
    ORVA_CHECK_ARG(((void *)0) != ppshlist, -1);
    ORVA_CHECK_ARG(NULL != *ppshlist, -1);
    gid_t *pGids = nullptr;
    int cGids = 0;
    if (GroupIUserGids(szName, &pGids, &cGids, LOG_ERR, ORVA_SRC, __LINE__) != 0) {
        return -1;
    }
    orva::ScopeExit done([&] { free(pGids); });
    for (int i = 0; i < cGids; i++) {
        char szGroup[384];
        // A gid that cannot be resolved is left out without failing the call.
        if (ORVAGroupInfoGetgrgid(pGids[i], szGroup, sizeof(szGroup), nullptr, 0, nullptr) != 1) {
            ORVA_LOG("ORVAGroupInfoGetgrgid %u failed", pGids[i]);
            continue;
        }
        char szUpper[OLIB_BDB_KEY_NAME_SIZE];
        // Points into a buffer of this pass, szGroup or szUpper.
        const char *szGroupOut = szGroup;
        if (fUpper == 1) {
            if (UserIKeyOfName(szGroup, szUpper) < 0) {
                ORVA_LOG("OLIBCUnicodeUTF8StrUpper [%s] failed. [0x%04X %s:%d]", szGroup, OLIBCErrGet(),
                         OLIBCErrGetFile(), OLIBCErrGetLine());
                continue;
            }
            szGroupOut = szUpper;
        }
        char szGid[16];
        snprintf(szGid, sizeof(szGid), "%u", pGids[i]);
        // For gid 65540 named "staff", both flags 1 store "STAFF" to "65540"; both 0 store "65540"
        // to "staff".
        const char *szKey = fNameKey == 1 ? szGroupOut : szGid;
        const char *szValue = fNameKey == 1 ? szGid : szGroupOut;
        if (OLIBCSzHashSetValue(ppshlist, szKey, szValue) < 0) {
            ORVA_LOG("OLIBCSzHashSetValue fail, [%s]:[%s]", szKey, szValue);
        }
    }
    return 0;
}
