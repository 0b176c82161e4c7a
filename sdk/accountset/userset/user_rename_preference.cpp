/*
 * Moves a user's preference folder to the new name. Both paths are built in full before the move,
 * so a name too long for either buffer is refused with nothing touched.
 */
#include <stdio.h>

#include "orva/errcheck.h"
#include "userset_internal.h"

int UserRenamePreference(const char *szOldName, const char *szNewName)
{
    ORVA_CHECK_ARG(((void *)0) != szOldName && ((void *)0) != szNewName, -1);
    char szFrom[4096];
    char szTo[4096];
    const int cchFrom = snprintf(szFrom, sizeof(szFrom), "%s/%s", USER_PREFERENCE_ROOT, szOldName);
    const int cchTo = snprintf(szTo, sizeof(szTo), "%s/%s", USER_PREFERENCE_ROOT, szNewName);
    if (cchFrom < 0 || cchFrom >= static_cast<int>(sizeof(szFrom)) || cchTo < 0 ||
        cchTo >= static_cast<int>(sizeof(szTo))) {
        ORVA_ERR_SET(ORVA_ERR_BUFFER_SIZE);
        return -1;
    }
    return UserFolderMove(szFrom, szTo, 1, ORVA_SRC, __LINE__);
}
