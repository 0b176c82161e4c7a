/*
 * Looks up a group by its upper-case name and, if asked, copies out the stored spelling, the part
 * of the record before the first colon. Returns 1 when found and copied, 0 otherwise.
 */
#include <string.h>

#include "orva/errcheck.h"
#include "group_internal.h"

extern "C" int ORVAGroupDBCheckExists(ORVAGROUPDB *pDb, const char *szUpperName, uint32_t cbUpperName, char *szName,
                                      uint32_t cbName)
{
    ORVA_CHECK_ARG_QUIET(((void *)0) != pDb && ((void *)0) != pDb->pGRPName && ((void *)0) != szUpperName, 0);
    ORVA_CHECK_ARG_QUIET(((void *)0) != szName || 0 == cbName, 0);
    void *pValue = nullptr;
    size_t cbValue = 0;
    orva::ScopeExit done([&] { OLIBCBdbFree(pValue); });
    // The stored keys include their NUL, so cbUpperName is the length without it.
    if (OLIBCBdbGet(pDb->pGRPName, szUpperName, static_cast<size_t>(cbUpperName) + 1, &pValue, &cbValue) != 0) {
        ORVA_ERR_SET(ORVA_ERR_GROUP_NOT_EXIST);
        return 0;
    }
    // A null szName asks only whether the group exists.
    if (szName == nullptr) {
        return 1;
    }
    const char *p = static_cast<const char *>(pValue);
    // For a record "Dev:...", cbName 4 gives "Dev" with its NUL at index 3, while cbName 3 runs
    // out before the colon.
    for (uint32_t i = 0; i < cbName; i++) {
        if (i >= cbValue || p[i] == '\0') {
            szName[0] = '\0';
            ORVA_ERR_SET(ORVA_ERR_LINE_FORMAT);
            return 0;
        }
        if (p[i] == ':') {
            szName[i] = '\0';
            return 1;
        }
        szName[i] = p[i];
    }
    // Does not fit: no NUL written, as callers have always been told.
    ORVA_ERR_SET(ORVA_ERR_BUFFER_SIZE);
    return 0;
}
