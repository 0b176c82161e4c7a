/*
 * Converts 32-bit numbers to and from their stored big-endian bytes, reads such a number from a
 * database and builds the key of a file's sync time. The fixed byte order lets a stored number
 * read the same on any host.
 */
#include <endian.h>
#include <stdio.h>
#include <string.h>

#include "bdb_internal.h"
#include "orva/errcheck.h"

void OLIBCBdbIPutBe32(int32_t value, uint8_t rgOut[4])
{
    const uint32_t be = htobe32(static_cast<uint32_t>(value));
    memcpy(rgOut, &be, 4);
}

int32_t OLIBCBdbIGetBe32(const void *pIn)
{
    uint32_t be;
    // Copied, as pIn need not be aligned for a 32-bit read.
    memcpy(&be, pIn, 4);
    return static_cast<int32_t>(be32toh(be));
}

int OLIBCBdbINumberGet(OLIBBDB *pDb, const void *pKey, size_t cbKey, int32_t *pValue)
{
    void *pBuf = nullptr;
    size_t cbBuf = 0;
    int ret = OLIBCBdbGet(pDb, pKey, cbKey, &pBuf, &cbBuf);
    if (ret == 0) {
        // Checked before decoding, which reads four bytes whatever the length.
        if (cbBuf != 4) {
            ORVA_ERR_SET(ORVA_ERR_READ);
            ret = -1;
        } else {
            *pValue = OLIBCBdbIGetBe32(pBuf);
        }
    }
    OLIBCBdbFree(pBuf);
    return ret;
}

int OLIBCBdbIFileKey(const char *szFileName, char szKey[256])
{
    // The pattern adds 16 characters and the NUL: 239 + 16 + 1 = 256.
    if (strlen(szFileName) > OLIB_BDB_FILE_PATH_MAX) {
        ORVA_ERR_SET(ORVA_ERR_BUFFER_SIZE);
        return -1;
    }
    const int cch = snprintf(szKey, 256, OLIB_BDB_KEY_FILE_SYNC_TIME, szFileName);
    // The length counts the NUL, which is thus part of the key: "a.c" gives 16 + 3 + 1 = 20.
    return cch < 256 ? cch + 1 : -1;
}
