#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "orva/errcheck.h"
#include "group_internal.h"
#include "../account_internal.h"

namespace {

void RemoveSet(const char *szBase)
{
    for (const GroupDBFile &file : g_rgGroupDBFiles) {
        char szPath[4096];
        snprintf(szPath, sizeof(szPath), "%s%s", szBase, file.szSuffix);
        if (unlink(szPath) != 0 && errno != ENOENT) {
            ORVA_LOG("unlink(%s) failed. errno=%d/%m", szPath, errno);
        }
    }
}

}  // namespace

extern "C" int ORVAGroupDBRebuild(void)
{
    // A private directory: the engine creates build files without O_EXCL and
    // follows links, so names that others can predict in /tmp are not safe.
    char szDir[] = GROUP_BUILD_DIR_TEMPLATE;
    if (mkdtemp(szDir) == nullptr) {
        ORVA_LOG("mkdtemp(%s) failed. errno=%d/%m", szDir, errno);
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        return -1;
    }
    char szBase[4096];
    snprintf(szBase, sizeof(szBase), "%s%s", szDir, GROUP_BUILD_BASE_NAME);
    orva::ScopeExit cleanUp([&] { AccountIBuildDirRemove(szDir, ORVA_SRC, __LINE__); });
    ORVAGROUPDB *pBuild = nullptr;
    if (ORVAGroupDBOpenFile(&pBuild, szBase) < 0) {
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        return -1;
    }
    ORVAGroupDBClose(pBuild);
    // Renamed in the order name, desc, gid.
    static const int rgOrder[3] = {0, 2, 1};
    for (const int i : rgOrder) {
        char szFrom[4096];
        char szTo[4096];
        snprintf(szFrom, sizeof(szFrom), "%s%s", szBase, g_rgGroupDBFiles[i].szSuffix);
        snprintf(szTo, sizeof(szTo), "%s%s", ORVA_GROUPDB_BASE, g_rgGroupDBFiles[i].szSuffix);
        if (rename(szFrom, szTo) != 0) {
            const int err = errno;
            ORVA_LOG("rename(%s, %s) = (%d)/%m", szFrom, szTo, err);
            // A set of old and new files could count as current: without it
            // the next open builds one whole.
            RemoveSet(ORVA_GROUPDB_BASE);
            ORVA_ERR_SET(err == EACCES ? ORVA_ERR_PERMISSION : ORVA_ERR_RENAME);
            return -1;
        }
    }
    return 0;
}
