#ifndef ORVA_BDB_INTERNAL_H
#define ORVA_BDB_INTERNAL_H

#include <errno.h>
#include <stdint.h>

#include "orva/bdb.h"
#include "orva/error.h"

/* Reserved keys and their stored lengths. */
#define OLIB_BDB_KEY_SYNC_TIME "#ORVA@SYNC@TIME"
#define OLIB_BDB_KEY_SYNC_TIME_LEN 15 /* without its NUL */
#define OLIB_BDB_KEY_DEPRECATED "#ORVA@DEPRECATED"
#define OLIB_BDB_KEY_DEPRECATED_LEN 17 /* with its NUL */
#define OLIB_BDB_KEY_FILE_SYNC_TIME "#ORVA@SYNC@TIME@%s"
/* The longest source path whose key fits in 256 bytes. */
#define OLIB_BDB_FILE_PATH_MAX 239

/* The error code of an engine failure: EIO, EINTR and (where the operation
 * can run out of space) ENOSPC have their own codes, anything else codeOther. */
static inline uint32_t OLIBCBdbIErrCode(int err, bool fNoSpace, uint32_t codeOther)
{
    switch (err) {
    case EIO:
        return ORVA_ERR_DB_IO;
    case EINTR:
        return ORVA_ERR_DB_INTERRUPTED;
    case ENOSPC:
        return fNoSpace ? ORVA_ERR_NO_SPACE : codeOther;
    default:
        return codeOther;
    }
}

/* A 32-bit number as its stored 4 bytes and back. */
void OLIBCBdbIPutBe32(int32_t value, uint8_t rgOut[4]);
int32_t OLIBCBdbIGetBe32(const void *pIn);

/* Reads a reserved 32-bit number: 0, or -1 (0x0A00 when the value is not 4
 * bytes long; the errors of OLIBCBdbGet). */
int OLIBCBdbINumberGet(OLIBBDB *pDb, const void *pKey, size_t cbKey, int32_t *pValue);

/* The file's key under "#ORVA@SYNC@TIME@%s" into a 256-byte buffer. */
int OLIBCBdbIFileKey(const char *szFileName, char szKey[256]);

#endif
