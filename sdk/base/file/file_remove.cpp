/*
 * Removes one path through remove, which takes an empty folder too.
 */
#include <stdio.h>

#include "orva/file.h"

extern "C" int OLIBCFileRemove(const char *szPath)
{
    return remove(szPath);
}
