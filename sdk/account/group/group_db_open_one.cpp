/*
 * Opens one file of the set through the shared account helper, with the group database's mode and
 * live base path. The slot must be null on entry, so that no open handle is overwritten.
 */
#include "orva/errcheck.h"
#include "group_internal.h"
#include "../account_internal.h"

int GroupDBOpenOne(OLIBBDB **ppDb, const char *szBase, const char *szSuffix, int fDup)
{
    ORVA_CHECK_ARG_QUIET(((void *)0) != ppDb && ((void *)0) == *ppDb, -1);
    ORVA_CHECK_ARG_QUIET(((void *)0) != szBase && ((void *)0) != szSuffix, -1);
    return AccountIDBOpenOne(ppDb, szBase, szSuffix, fDup, OLIB_BDB_MODE, ORVA_GROUPDB_BASE, ORVA_SRC, __LINE__);
}
