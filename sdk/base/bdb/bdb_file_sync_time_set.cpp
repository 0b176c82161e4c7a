/*
 * Records a file's present modification time under the key built from its path, where
 * OLIBCBdbFileSyncTimeGet looks for it.
 */
#include <sys/stat.h>

#include "bdb_internal.h"
#include "orva/errcheck.h"

extern "C" int OLIBCBdbFileSyncTimeSet(OLIBBDB *pDb, const char *szFileName)
{
    ORVA_CHECK_ARG(((void *)0) != pDb, -1);
    ORVA_CHECK_ARG(NULL != szFileName, -1);
    char szKey[256];
    const int cbKey = OLIBCBdbIFileKey(szFileName, szKey);
    if (cbKey < 0) {
        return -1;
    }
    struct stat st;
    // A link count of 0 means the name is already gone, so there is no file to record and it fails
    // like stat.
    if (stat(szFileName, &st) != 0 || st.st_nlink == 0) {
        ORVA_ERR_SET(ORVA_ERR_STAT);
        return -1;
    }
    // Stored times are 32 bits wide.
    uint8_t rgValue[4];
    OLIBCBdbIPutBe32(static_cast<int32_t>(static_cast<uint32_t>(st.st_mtime)), rgValue);
    return OLIBCBdbSet(pDb, szKey, static_cast<size_t>(cbKey), rgValue, sizeof(rgValue));
}
