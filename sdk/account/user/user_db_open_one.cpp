/*
 * Opens one database file through AccountIDBOpenOne, which also gets the live base path; a slot
 * already holding a handle is refused.
 */
#include "orva/errcheck.h"
#include "user_internal.h"
#include "../account_internal.h"

int UserDBOpenOne(OLIBBDB **ppDb, const char *szBase, const char *szSuffix, int fDup, mode_t mode)
{
    ORVA_CHECK_ARG_QUIET(((void *)0) != ppDb && ((void *)0) == *ppDb, -1);
    ORVA_CHECK_ARG_QUIET(((void *)0) != szBase && ((void *)0) != szSuffix, -1);
    return AccountIDBOpenOne(ppDb, szBase, szSuffix, fDup, mode, ORVA_USERDB_BASE, ORVA_SRC, __LINE__);
}
