/*
 * Opens a database through OLIBCBdbOpenMode with OLIB_BDB_MODE as its mode.
 */
#include "orva/bdb.h"

extern "C" OLIBBDB *OLIBCBdbOpen(const char *szPath, int flags, int fDup)
{
    return OLIBCBdbOpenMode(szPath, flags, fDup, OLIB_BDB_MODE);
}
