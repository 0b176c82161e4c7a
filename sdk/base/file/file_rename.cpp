/*
 * Renames through rename, which replaces an existing target file in one step.
 */
#include <stdio.h>

#include "orva/file.h"

extern "C" int OLIBCFileRename(const char *szOld, const char *szNew)
{
    return rename(szOld, szNew);
}
