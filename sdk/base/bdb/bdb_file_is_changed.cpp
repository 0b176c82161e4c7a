/*
 * Compares a file's present modification time with the one stored for it and answers 1 when they
 * are more than tolerance seconds apart, or when no stored time can be read.
 */
#include <stdlib.h>
#include <sys/stat.h>

#include "bdb_internal.h"
#include "orva/errcheck.h"

extern "C" int OLIBCBdbFileIsChanged(OLIBBDB *pDb, const char *szFileName, int tolerance)
{
    ORVA_CHECK_ARG(((void *)0) != pDb, -1);
    ORVA_CHECK_ARG(NULL != szFileName, -1);
    struct stat st;
    // A failed stat counts as time 0, which is then compared like any other.
    const int32_t mtime = stat(szFileName, &st) == 0 ? static_cast<int32_t>(static_cast<uint32_t>(st.st_mtime)) : 0;
    time_t stored = 0;
    if (OLIBCBdbFileSyncTimeGet(pDb, szFileName, &stored) != 0) {
        return 1;
    }
    // Widened first, as the difference of two 32-bit times may need 33 bits.
    const int64_t diff = static_cast<int64_t>(mtime) - static_cast<int64_t>(stored);
    return llabs(diff) > static_cast<int64_t>(tolerance) ? 1 : 0;
}
