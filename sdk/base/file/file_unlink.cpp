/*
 * Removes a name with unlink, passing back its result and errno.
 */
#include <unistd.h>

#include "orva/file.h"

extern "C" int OLIBCFileUnlink(const char *szPath)
{
    return unlink(szPath);
}
