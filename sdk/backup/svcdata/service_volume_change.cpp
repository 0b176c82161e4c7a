/*
 * Moves the data folder of a hidden or database service from its recorded volume to a new one.
 * Names are built and free space is checked before any data moves; then the kind of the new volume
 * selects a copy to an external disk or a share move. A missing source only gets a new folder. The
 * record and link stay as they are, and ORVAServiceSet updates the link afterwards.
 */
#include <errno.h>
#include <sys/stat.h>
#include <syslog.h>

#include "orva/copy.h"
#include "orva/errcheck.h"
#include "orva/fs.h"
#include "orva/service_data.h"
#include "orva/share_move.h"
#include "orva/volume.h"
#include "service_data_internal.h"

extern "C" int ORVAServiceVolumeChange(const ORVASERVICEINFO *pServ, const char *szNewVolume)
{
    using orva::svcdata::FormatFits;
    using orva::svcdata::kMovePath;
    ORVA_CHECK_ARG(((void *)0) != pServ, -1);
    ORVA_CHECK_ARG(((void *)0) != szNewVolume, -1);
    ORVA_CHECK_ARG(0 != *szNewVolume, -1);

    char szFolder[kMovePath];
    // Stays null for a folder directly on the volume; the size check and the path building below
    // both branch on it.
    const char *szParent = nullptr;
    switch (pServ->shareType) {
    case ORVA_SERVICE_SHARE_FOLDER:
        // Shared folders move with the share module.
        return 0;
    case ORVA_SERVICE_SHARE_HIDDEN:
        if (!FormatFits(szFolder, sizeof(szFolder), "@%s", pServ->szName)) {
            return -1;
        }
        break;
    case ORVA_SERVICE_SHARE_DATABASE: {
        if (!FormatFits(szFolder, sizeof(szFolder), "%s", pServ->szName)) {
            return -1;
        }
        // Kept apart from the folder name because the parent must exist on the new volume before
        // the service's folder can be placed in it.
        szParent = "@database";
        char szParentPath[kMovePath];
        if (!FormatFits(szParentPath, sizeof(szParentPath), "%s/%s", szNewVolume, szParent)) {
            return -1;
        }
        // A file in the way of "@database" is somebody's data: not replaced.
        if (!orva::svcdata::PrepareDataDir(szParentPath, ORVA_SERVICE_DATA_UID, ORVA_SERVICE_DATA_GID, 0)) {
            ORVA_LOG("Failed to prepare dir [%s] [0x%04X %s:%d]", szParentPath, OLIBCErrGet(), OLIBCErrGetFile(),
                     OLIBCErrGetLine());
            return -1;
        }
        break;
    }
    default:
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }

    // Both 1 (too large) and -1 (bad path) stop the move here and are reported as lack of space.
    if (CheckTargetFolderSize(szFolder, szParent, pServ->szVolume, szNewVolume) != 0) {
        ORVA_LOG("Failed to get check free space. [Volume %s] ", szNewVolume);
        ORVA_ERR_SET(ORVA_ERR_SERVICE_NO_SPACE);
        return -1;
    }
    char szSrc[kMovePath];
    char szDst[kMovePath];
    // Database service "web" going from "/volume1" to "/volume2" gives "/volume1/@database/web"
    // and "/volume2/@database/web".
    const bool fFits = szParent != nullptr
                           ? FormatFits(szSrc, sizeof(szSrc), "%s/%s/%s", pServ->szVolume, szParent, szFolder) &&
                                 FormatFits(szDst, sizeof(szDst), "%s/%s/%s", szNewVolume, szParent, szFolder)
                           : FormatFits(szSrc, sizeof(szSrc), "%s/%s", pServ->szVolume, szFolder) &&
                                 FormatFits(szDst, sizeof(szDst), "%s/%s", szNewVolume, szFolder);
    if (!fFits) {
        return -1;
    }
    ORVAVOLPATH volPath;
    if (ORVAVolumePathParse(szNewVolume, &volPath) != 1) {
        // Makes sure the caller finds an error code even when the parser recorded none.
        if (OLIBCErrGet() == 0) {
            ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        }
        ORVA_LOG("Failed to check volume type: newpath = %s [0x%04X %s:%d]", szNewVolume, OLIBCErrGet(),
                 OLIBCErrGetFile(), OLIBCErrGetLine());
        return -1;
    }
    struct stat st;
    // lstat looks at the name itself, so a link there counts as present even if its target is
    // gone. Only ENOENT means nothing to move; other errors go on to the move, which then reports
    // its own result.
    if (lstat(szSrc, &st) != 0 && errno == ENOENT) {
        // Nothing to move: the folder is only made.
        return orva::svcdata::PrepareDataDir(szDst, static_cast<uid_t>(-1), static_cast<gid_t>(-1),
                                             ORVA_FS_WORKDIR_REPLACE)
                   ? 0
                   : -1;
    }
    if (volPath.kind == ORVA_VOLUME_KIND_USB || volPath.kind == ORVA_VOLUME_KIND_SATA) {
        // The source goes only once the whole copy is in place.
        return ORVACopyDirToExternal(szSrc, szDst, 0, nullptr) < 0 ? -1 : 0;
    }
    // Volumes that are neither USB nor SATA kind take this way; a negative result becomes -1.
    return ORVAShareMove(szSrc, szDst, ORVA_SHARE_MOVE_ALL, nullptr) < 0 ? -1 : 0;
}
