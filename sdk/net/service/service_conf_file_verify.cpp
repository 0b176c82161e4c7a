/*
 * Checks that a service configuration file exists and that its base name is still free in the
 * target directory, returning 0 only then.
 */
#include <libgen.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include "orva/errcheck.h"
#include "orva/service.h"

extern "C" int ORVAServiceConfFileVerify(const char *szSource, const char *szDir)
{
    ORVA_CHECK_ARG_QUIET(szSource != nullptr && szDir != nullptr, -1);
    struct stat st;
    if (stat(szSource, &st) != 0) {
        ORVA_ERR_SET(ORVA_ERR_DB_NOT_EXIST);
        return -1;
    }
    char szCopy[PATH_MAX];
    char szTarget[PATH_MAX];
    // basename may modify its argument, hence the copy; "/tmp/a.conf" with szDir "/d" gives
    // "/d/a.conf", and a path that would be truncated is refused.
    if (snprintf(szCopy, sizeof(szCopy), "%s", szSource) >= static_cast<int>(sizeof(szCopy)) ||
        snprintf(szTarget, sizeof(szTarget), "%s/%s", szDir, basename(szCopy)) >= static_cast<int>(sizeof(szTarget))) {
        ORVA_ERR_SET(ORVA_ERR_BUFFER_SIZE);
        return -1;
    }
    if (stat(szTarget, &st) == 0) {
        ORVA_ERR_SET(ORVA_ERR_SERVICE_CONF_EXISTS);
        return -1;
    }
    return 0;
}
