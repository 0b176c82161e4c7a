/*
 * Gives 1 only for a regular file, links followed; a null path or a failed stat gives 0.
 */
#include <sys/stat.h>

#include "orva/file.h"

extern "C" int OLIBCFileExist(const char *szPath)
{
    struct stat st;
    return szPath != nullptr && stat(szPath, &st) == 0 && S_ISREG(st.st_mode) ? 1 : 0;
}
