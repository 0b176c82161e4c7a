/*
 * Stores a string list under its reserved key, which starts with '#'.
 */
#include "orva/bdb.h"

extern "C" int OLIBCListDBSet(OLIBBDB *pDb, const char *szName, const OLIBSZLIST *pslList)
{
    return OLIBCListDBSet1(pDb, szName, pslList, 1);
}
