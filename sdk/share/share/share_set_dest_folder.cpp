/*
 * Makes a new folder at a path, or keeps the one already there when the caller asks for that.
 * Otherwise an existing folder is removed with its tree first.
 */
#include <errno.h>
#include <string.h>
#include <sys/stat.h>

#include "orva/errcheck.h"
#include "orva/share.h"
#include "orva/volume.h"

extern "C" int ORVAShareSetDestFolder(const char *szPath, int fKeepExisting, mode_t mode)
{
    if (szPath == nullptr || szPath[0] == '\0') {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    struct stat st;
    // stat follows links, so a link to a folder counts as a folder. A plain file falls through to
    // mkdir, which then fails.
    if (stat(szPath, &st) == 0 && S_ISDIR(st.st_mode)) {
        if (fKeepExisting) {
            return 0;
        }
        /* Only a share folder below a volume is ever emptied. */
        if (!ORVAVolumePathIsOnVolume(szPath)) {
            ORVA_LOG("Refuse to remove [%s]", szPath);
            ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
            return -1;
        }
        if (ShareDirRemoveTree(szPath) != 0) {
            ORVA_LOG("Failed to rmdir : %s", szPath);
            ORVA_ERR_SET(ORVA_ERR_SHARE_REMOVE_DIR);
            return -1;
        }
    }
    if (mkdir(szPath, mode) != 0) {
        // Saved at once, since the calls below may change errno before strerror needs it.
        const int err = errno;
        ORVA_ERR_SET(err == ENOSPC ? ORVA_ERR_NO_SPACE : 0x3C00);
        ORVA_LOG("Failed to mkdir : %s , reason=%s", szPath, strerror(err));
        return -1;
    }
    return 0;
}
