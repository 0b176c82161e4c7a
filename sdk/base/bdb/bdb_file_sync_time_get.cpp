/*
 * Looks up the modification time stored for a file by building the file's key and reading the
 * number under it; *ptimeSync is written only on success.
 */
#include "bdb_internal.h"
#include "orva/errcheck.h"

extern "C" int OLIBCBdbFileSyncTimeGet(OLIBBDB *pDb, const char *szFileName, time_t *ptimeSync)
{
    ORVA_CHECK_ARG(((void *)0) != pDb, -1);
    ORVA_CHECK_ARG(((void *)0) != szFileName, -1);
    ORVA_CHECK_ARG(NULL != ptimeSync, -1);
    char szKey[256];
    const int cbKey = OLIBCBdbIFileKey(szFileName, szKey);
    if (cbKey < 0) {
        return -1;
    }
    // A separate variable, because time_t may be wider than the 32 bits stored.
    int32_t stored = 0;
    if (OLIBCBdbINumberGet(pDb, szKey, static_cast<size_t>(cbKey), &stored) != 0) {
        return -1;
    }
    *ptimeSync = stored;
    return 0;
}
