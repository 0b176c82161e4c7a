/*
 * Reads a string list under its reserved key, which starts with '#'.
 */
#include "orva/bdb.h"

extern "C" OLIBSZLIST *OLIBCListDBGet(OLIBBDB *pDb, const char *szName)
{
    return OLIBCListDBGet1(pDb, szName, 1);
}
