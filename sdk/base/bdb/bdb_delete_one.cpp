/*
 * Deletes the one record that has both the given key and the given value, leaving other records of
 * that key alone. The cursor is placed at the key and moved forward, each candidate value is
 * decoded and compared in clear, and the match is deleted at the cursor. This moves the database's
 * cursor, so a walk under way elsewhere on the same handle loses its place.
 */
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "bdb_internal.h"
#include "orva/errcheck.h"

extern "C" int OLIBCBdbDeleteOne(OLIBBDB *pDb, const void *pKey, size_t cbKey, const void *pValue, size_t cbValue)
{
    ORVA_CHECK_ARG_QUIET(((void *)0) != pDb && ((void *)0) != pDb->db, -1);
    ORVA_CHECK_ARG_QUIET(((void *)0) != pKey && 0 != cbKey, -1);
    ORVA_CHECK_ARG_QUIET(((void *)0) != pValue && 0 != cbValue, -1);
    DB *db = pDb->db;
    DBT key = {const_cast<void *>(pKey), cbKey};
    DBT value = {nullptr, 0};
    void *pClear = nullptr;
    size_t cbClear = 0;
    // In a btree this finds the first key not below the given one, possibly a different key, so
    // the loop compares the key itself.
    int ret = db->seq(db, &key, &value, R_CURSOR);
    // Records of one key are adjacent: walk them until the value matches.
    while (ret == 0 && key.size == cbKey && memcmp(key.data, pKey, cbKey) == 0) {
        // Scrambling keeps the length, so values of another size are ruled out without decoding.
        if (value.size == cbValue) {
            // The decode buffer is reused from one candidate to the next and freed on every way
            // out.
            if (OLIBCBdbDbtCopyout(&value, &pClear, &cbClear, 1) != 0) {
                free(pClear);
                return -1;
            }
            if (memcmp(pClear, pValue, cbValue) == 0) {
                free(pClear);
                // With R_CURSOR the record under the cursor is deleted; without it all duplicates
                // of the key would go.
                if (db->del(db, &key, R_CURSOR) != 0) {
                    const int err = errno;
                    ORVA_LOG("errno=%d/%m, db->del failed.", err);
                    ORVA_ERR_SET(OLIBCBdbIErrCode(err, true, ORVA_ERR_DB_DEL));
                    return -1;
                }
                return 0;
            }
        }
        ret = db->seq(db, &key, &value, R_NEXT);
    }
    free(pClear);
    if (ret < 0) {
        const int err = errno;
        ORVA_LOG("errno=%d/%m, db->seq failed.", err);
        ORVA_ERR_SET(OLIBCBdbIErrCode(err, false, ORVA_ERR_DB_GET));
        return -1;
    }
    // Reached at the end of the database or at the first record of another key.
    ORVA_ERR_SET(ORVA_ERR_NOT_FOUND);
    return -1;
}
