#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "orva/errcheck.h"
#include "user_internal.h"
#include "../account_internal.h"

namespace {

void RemoveSet(const char *szBase)
{
    for (const UserDBFile &file : g_rgUserDBFiles) {
        char szPath[4096];
        snprintf(szPath, sizeof(szPath), "%s%s", szBase, file.szSuffix);
        if (unlink(szPath) != 0 && errno != ENOENT) {
            ORVA_LOG("unlink(%s) failed. errno=%d/%m", szPath, errno);
        }
    }
}

}  // namespace

extern "C" int ORVAUserDBRebuild(void)
{
    uid_t uidOld = 0;
    const bool fSwitched = UserISeteuidRoot(&uidOld);
    orva::ScopeExit restore([&] {
        if (fSwitched) {
            UserISeteuidBack(uidOld);
        }
    });
    // A private directory: the engine creates build files without O_EXCL and
    // follows links, so names that others can predict in /tmp are not safe.
    char szDir[] = USER_BUILD_DIR_TEMPLATE;
    if (mkdtemp(szDir) == nullptr) {
        ORVA_LOG("mkdtemp(%s) failed. errno=%d/%m", szDir, errno);
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        return -1;
    }
    char szBase[4096];
    snprintf(szBase, sizeof(szBase), "%s%s", szDir, USER_BUILD_BASE_NAME);
    orva::ScopeExit cleanUp([&] { AccountIBuildDirRemove(szDir, ORVA_SRC, __LINE__); });

    ORVAUSERDB *pBuild = nullptr;
    if (ORVAUserDBOpenFile(&pBuild, szBase) < 0) {
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        return -1;
    }
    ORVAUserDBClose(pBuild);

    for (const UserDBFile &file : g_rgUserDBFiles) {
        char szFrom[4096];
        char szTo[4096];
        snprintf(szFrom, sizeof(szFrom), "%s%s", szBase, file.szSuffix);
        snprintf(szTo, sizeof(szTo), "%s%s", ORVA_USERDB_BASE, file.szSuffix);
        if (rename(szFrom, szTo) != 0) {
            const int err = errno;
            ORVA_LOG("rename(%s, %s) = (%d)/%m", szFrom, szTo, err);
            // A set of old and new files could count as current: without it
            // the next open builds one whole.
            RemoveSet(ORVA_USERDB_BASE);
            ORVA_ERR_SET(err == EACCES ? ORVA_ERR_PERMISSION : ORVA_ERR_RENAME);
            return -1;
        }
    }
    return 0;
}
