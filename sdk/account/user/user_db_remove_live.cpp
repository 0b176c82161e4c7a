/*
 * Unlinks the live user database files; one already gone is ignored, and other failures are logged
 * without stopping the loop.
 */
#include <errno.h>
#include <unistd.h>

#include "orva/errcheck.h"
#include "user_internal.h"

void UserIDBRemoveLive(void)
{
    for (const UserDBFile &file : g_rgUserDBFiles) {
        char szPath[4096];
        snprintf(szPath, sizeof(szPath), "%s%s", ORVA_USERDB_BASE, file.szSuffix);
        if (unlink(szPath) != 0 && errno != ENOENT) {
            ORVA_LOG("unlink(%s) = (%d)/%m", szPath, errno);
        }
    }
}
