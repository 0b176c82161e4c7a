/*
 * Lists the names directly in one folder that are folders or regular files, as the flags ask, and
 * that match an optional pattern. Each entry is looked up by its joined path with links followed,
 * but its bare name is what is matched and pushed.
 */
#include <dirent.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include "file_internal.h"
#include "orva/errcheck.h"

extern "C" int OLIBCFileEnumDir(const char *szDir, const char *szPattern, OLIBSZLIST **ppslList, int flags)
{
    ORVA_CHECK_ARG_QUIET(szDir != nullptr && ppslList != nullptr && *ppslList != nullptr && flags >= 0, -1);
    DIR *pDir = opendir(szDir);
    if (pDir == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        return -1;
    }
    // Neither kind asked for means both.
    if (!(flags & (OLIB_FILE_ENUM_DIR | OLIB_FILE_ENUM_FILE))) {
        flags |= OLIB_FILE_ENUM_DIR | OLIB_FILE_ENUM_FILE;
    }
    char szPath[4096];
    uint32_t code = 0;
    while (struct dirent *pEnt = readdir(pDir)) {
        if (strcmp(pEnt->d_name, ".") == 0 || strcmp(pEnt->d_name, "..") == 0) {
            continue;
        }
        int cb = snprintf(szPath, sizeof(szPath), "%s/%s", szDir, pEnt->d_name);
        struct stat st;
        // An entry whose path does not fit, or whose stat fails as for a dangling link, is passed
        // over and does not fail the listing.
        if (cb < 0 || static_cast<size_t>(cb) >= sizeof(szPath) || stat(szPath, &st) != 0) {
            continue;
        }
        bool fWanted = (S_ISDIR(st.st_mode) && (flags & OLIB_FILE_ENUM_DIR)) ||
                       (S_ISREG(st.st_mode) && (flags & OLIB_FILE_ENUM_FILE));
        // A match that fails with -1 drops the entry just as a mismatch does.
        if (!fWanted || (szPattern != nullptr && orva::file::MatchLine(pEnt->d_name, szPattern, flags, &code) != 1)) {
            continue;
        }
        OLIBCSzListPush(ppslList, pEnt->d_name);  // a failing push only shortens the list
    }
    closedir(pDir);
    // The list is not emptied first, so items the caller already had in it count too.
    return (*ppslList)->nItem;
}
