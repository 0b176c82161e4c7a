/*
 * Sets one pair by passing it on as arrays of one.
 */
#include "orva/file.h"

extern "C" int OLIBCFileSetKeyValue(const char *szFile, const char *szKey, const char *szValue, const char *szFormat)
{
    return OLIBCFileSetKeyValues(szFile, &szKey, &szValue, 1, szFormat);
}
