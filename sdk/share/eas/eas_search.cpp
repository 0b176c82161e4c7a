/*
 * Finds an entry by exact name and returns its index, or -1 with ORVA_ERR_NOT_FOUND, a code
 * ORVAEASWrite relies on to tell a new name from a real failure.
 */
#include "eas_internal.h"
#include "orva/errcheck.h"

extern "C" int ORVAEASSearch(const ORVAEASTREAM *pStream, const char *szName)
{
    ORVA_CHECK_ARG_QUIET(pStream != nullptr && szName != nullptr && pStream->fd >= 0, -1);
    int n = EASGet16(pStream, EAS_OFF_COUNT);
    // The count comes from the header and may exceed the slots there are.
    if (n > pStream->capacity) {
        n = pStream->capacity;
    }
    // From the end: of two equal names the later one wins.
    for (int i = n - 1; i >= 0; --i) {
        const char *szEntry = pStream->pEntries[i].szName;
        if (szEntry != nullptr && strcmp(szEntry, szName) == 0) {
            return i;
        }
    }
    ORVA_ERR_SET(ORVA_ERR_NOT_FOUND);
    return -1;
}
