#include <dirent.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "orva/errcheck.h"
#include "share_internal.h"

namespace {

/* Everything in the private folder is this build's, the engine's own
 * temporary files of a failed create included. */
void RemoveBuildDir(const char *szDir)
{
    if (DIR *pDir = opendir(szDir)) {
        while (const struct dirent *pEnt = readdir(pDir)) {
            if (strcmp(pEnt->d_name, ".") != 0 && strcmp(pEnt->d_name, "..") != 0 &&
                unlinkat(dirfd(pDir), pEnt->d_name, 0) != 0) {
                ORVA_LOG("unlink(%s/%s) failed. errno=%d/%m", szDir, pEnt->d_name, errno);
            }
        }
        closedir(pDir);
    }
    if (rmdir(szDir) != 0) {
        ORVA_LOG("rmdir(%s) failed. errno=%d/%m", szDir, errno);
    }
}

}  // namespace

extern "C" int ORVAShareDBRebuild(void)
{
    // Made 0700 by mkdtemp: nobody can plant a file or a link in it, where a
    // fixed "/tmp/.db.orvashare.tmp.<pid>" could be planted and go live.
    char szDir[] = SHARE_BUILD_DIR_TEMPLATE;
    if (mkdtemp(szDir) == nullptr) {
        ORVA_LOG("mkdtemp(%s) failed. errno=%d/%m", szDir, errno);
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        return -1;
    }
    orva::ScopeExit removeDir([&] { RemoveBuildDir(szDir); });
    char szPath[4096];
    snprintf(szPath, sizeof(szPath), "%s/%s.%d", szDir, SHARE_BUILD_FILE_NAME, static_cast<int>(getpid()));
    ORVASHAREDB *pBuild = nullptr;
    if (ORVAShareDBOpenFile(&pBuild, szPath) < 0) {
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        return -1;
    }
    // Closed before it goes live: a close that loses pages must not leave a
    // short database in place.
    if (ORVAShareDBClose(pBuild) != 0) {
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        return -1;
    }
    if (rename(szPath, ORVA_SHAREDB_PATH) != 0) {
        const int err = errno;
        ORVA_LOG("rename(%s, %s) = (%d)/%m", szPath, ORVA_SHAREDB_PATH, err);
        ORVA_ERR_SET(err == EACCES ? ORVA_ERR_PERMISSION : ORVA_ERR_RENAME);
        return -1;
    }
    return 0;
}
