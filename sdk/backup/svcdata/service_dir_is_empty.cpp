/*
 * Answers 1 only for a directory that could be opened and showed no entry besides "." and "..". A
 * failure also answers 0, so the recorded error is what sets it apart from a directory with
 * content.
 */
#include <dirent.h>
#include <errno.h>
#include <string.h>

#include "orva/errcheck.h"
#include "orva/service_data.h"

extern "C" int ORVAServiceDirIsEmpty(const char *szPath)
{
    ORVA_CHECK_ARG_QUIET(szPath != nullptr && szPath[0] != '\0', 0);
    DIR *pDir = opendir(szPath);
    if (pDir == nullptr) {
        ORVA_ERR_SET(errno == ENOENT || errno == ENOTDIR ? ORVA_ERR_SERVICE_NO_DIR : 0x8000);
        return 0;
    }
    int fEmpty = 1;
    for (const struct dirent *pEnt = readdir(pDir); pEnt != nullptr; pEnt = readdir(pDir)) {
        // Dot files such as ".profile" count as content.
        if (strcmp(pEnt->d_name, ".") != 0 && strcmp(pEnt->d_name, "..") != 0) {
            fEmpty = 0;
            break;
        }
    }
    closedir(pDir);
    return fEmpty;
}
