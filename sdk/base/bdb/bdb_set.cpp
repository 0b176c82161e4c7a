/*
 * Writes one value under a key, first encoding it into a separate buffer so that the caller's
 * bytes stay as they are. A key starting with '#' is deleted before the write; other keys go
 * straight to put.
 */
#include <errno.h>
#include <stdlib.h>

#include <memory>

#include "bdb_internal.h"
#include "orva/errcheck.h"

extern "C" int OLIBCBdbSet(OLIBBDB *pDb, const void *pKey, size_t cbKey, const void *pValue, size_t cbValue)
{
    ORVA_CHECK_ARG_QUIET(((void *)0) != pDb && ((void *)0) != pDb->db, -1);
    ORVA_CHECK_ARG_QUIET(((void *)0) != pKey && 0 != cbKey, -1);
    ORVA_CHECK_ARG_QUIET(((void *)0) != pValue && 0 != cbValue, -1);
    void *pScrambled = calloc(1, cbValue);
    if (pScrambled == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return -1;
    }
    // Frees the buffer on each return below, so value may point into it until put is done.
    std::unique_ptr<void, decltype(&free)> guard(pScrambled, &free);
    DBT plain = {const_cast<void *>(pValue), cbValue};
    size_t cbScrambled = cbValue;
    if (OLIBCBdbDbtEncode(&plain, &pScrambled, &cbScrambled) != 0) {
        return -1;
    }
    DBT key = {const_cast<void *>(pKey), cbKey};
    // A reserved key is held once, also where duplicates are allowed.
    if (static_cast<const char *>(pKey)[0] == '#' && pDb->db->del(pDb->db, &key, 0) < 0) {
        // Reached on a negative answer only: del gives 1 for an absent key, as on a first write,
        // and that is no failure.
        ORVA_LOG("errno=%d/%m, db->del failed.", errno);
        return -1;
    }
    DBT value = {pScrambled, cbScrambled};
    // With no flags, put replaces the key's value, or adds another one where duplicates are
    // allowed.
    if (pDb->db->put(pDb->db, &key, &value, 0) != 0) {
        const int err = errno;
        ORVA_LOG("errno=%d/%m, db->put failed.", err);
        ORVA_ERR_SET(OLIBCBdbIErrCode(err, true, ORVA_ERR_DB_PUT));
        return -1;
    }
    return 0;
}
