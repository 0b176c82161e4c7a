/*
 * Sets how the following cursor reads move; the database itself is not touched.
 */
#include "orva/bdb.h"
#include "orva/errcheck.h"

extern "C" int OLIBCBdbCursorSetType(OLIBBDB *pDb, int type)
{
    ORVA_CHECK_ARG_QUIET(((void *)0) != pDb, -1);
    // The range test relies on these two being the lowest and highest cursor types.
    ORVA_CHECK_ARG_QUIET(OLIB_BDB_CURSOR_KEY <= type && OLIB_BDB_CURSOR_PREV >= type, -1);
    pDb->cursorType = type;
    return 0;
}
