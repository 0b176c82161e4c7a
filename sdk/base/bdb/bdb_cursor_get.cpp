/*
 * Reads one record in the direction set in the handle's cursor type and copies it into the
 * caller's buffers, the key as stored and the value decoded. On request it passes over reserved
 * records, whose keys begin with '#'. The cursor type changes only when such a record is passed
 * over, so a caller walking the database must otherwise set the next step itself.
 */
#include <errno.h>

#include "bdb_internal.h"
#include "orva/errcheck.h"

namespace {

unsigned SeqFlag(int type)
{
    switch (type) {
    case OLIB_BDB_CURSOR_KEY:
        return R_CURSOR;
    case OLIB_BDB_CURSOR_FIRST:
        return R_FIRST;
    case OLIB_BDB_CURSOR_LAST:
        return R_LAST;
    case OLIB_BDB_CURSOR_PREV:
        return R_PREV;
    // Covers the forward step and any value not listed above.
    default:
        return R_NEXT;
    }
}

}  // namespace

extern "C" int OLIBCBdbCursorGet(OLIBBDB *pDb, int fSkip, void **ppKey, size_t *pcbKey, void **ppValue,
                                 size_t *pcbValue)
{
    ORVA_CHECK_ARG_QUIET(((void *)0) != pDb && ((void *)0) != pDb->db, -1);
    ORVA_CHECK_ARG_QUIET(((void *)0) != ppKey && ((void *)0) != pcbKey, -1);
    ORVA_CHECK_ARG_QUIET(((void *)0) != ppValue && ((void *)0) != pcbValue, -1);
    for (;;) {
        DBT key = {nullptr, 0};
        DBT value = {nullptr, 0};
        if (pDb->cursorType == OLIB_BDB_CURSOR_KEY) {
            // The caller's key buffer is input and output: it holds the key to look for and then
            // receives the key found.
            ORVA_CHECK_ARG_QUIET(((void *)0) != *ppKey && 0 != *pcbKey, -1);
            key.data = *ppKey;
            key.size = *pcbKey;
        }
        // db->seq gives 0 for a record, 1 when there is none in that direction and -1 on an error.
        const int ret = pDb->db->seq(pDb->db, &key, &value, SeqFlag(pDb->cursorType));
        if (ret < 0) {
            const int err = errno;
            ORVA_LOG("errno=%d/%m, db->seq failed.", err);
            ORVA_ERR_SET(OLIBCBdbIErrCode(err, false, ORVA_ERR_DB_GET));
            return -1;
        }
        if (ret > 0) {
            ORVA_ERR_SET(ORVA_ERR_DB_END);
            return -1;
        }
        // The record's memory belongs to the database and may change with the next call, hence the
        // copies.
        if (OLIBCBdbDbtCopyout(&key, ppKey, pcbKey, 0) != 0 ||
            OLIBCBdbDbtCopyout(&value, ppValue, pcbValue, 1) != 0) {
            return -1;
        }
        // Example: with the keys "#a" and "b", a read from the first record finds "#a", switches
        // the type to next, and the second turn returns "b".
        if (fSkip != 1 || key.size == 0 || static_cast<const char *>(key.data)[0] != '#') {
            return 0;
        }
        // Pass a reserved record over in the walk's sense; at a given key
        // the same read would find it again, so go on forwards.
        if (pDb->cursorType == OLIB_BDB_CURSOR_FIRST || pDb->cursorType == OLIB_BDB_CURSOR_KEY) {
            pDb->cursorType = OLIB_BDB_CURSOR_NEXT;
        } else if (pDb->cursorType == OLIB_BDB_CURSOR_LAST) {
            // Asking for the last record again would return the same reserved one for ever.
            pDb->cursorType = OLIB_BDB_CURSOR_PREV;
        }
    }
}
