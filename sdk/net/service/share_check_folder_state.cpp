#include <errno.h>
#include <string.h>
#include <sys/stat.h>

#include "orva/errcheck.h"
#include "orva/service.h"

// A share-module predicate built into this library: the service links need
// it and the share library links this one, never the other way round.
extern "C" int ORVAShareCheckFolderState(const char *szPath)
{
    ORVA_CHECK_ARG_QUIET(szPath != nullptr && strlen(szPath) >= 2 && szPath[0] == '/', -1);
    struct stat st;
    if (stat(szPath, &st) != 0) {
        return errno == ENOENT ? 0 : -1;
    }
    return S_ISDIR(st.st_mode) ? 1 : 0;
}
