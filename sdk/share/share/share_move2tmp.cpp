#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "orva/ea.h"
#include "orva/errcheck.h"
#include "orva/fs.h"
#include "orva/share.h"
#include "orva/volume.h"

namespace {

int MkdirErrCode(int err)
{
    if (err == ENOSPC) {
        return ORVA_ERR_NO_SPACE;
    }
    return err == EROFS ? ORVA_ERR_READ_ONLY_FS : 0x3C00;
}

}  // namespace

extern "C" int ORVAShareMove2Tmp(const char *szPath, char *szMovedPath, int cbMovedPath)
{
    if (szPath == nullptr || szMovedPath == nullptr || cbMovedPath < 0) {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    if (strncmp(szPath, "/volume", 7) != 0) {
        ORVA_ERR_SET(ORVA_ERR_SHARE_BAD_PATH);
        return -1;
    }
    const char *pchSlash = strchr(szPath + 1, '/');
    /* A volume itself, or a path that could leave it, is never moved. */
    if (pchSlash == nullptr || !ORVAVolumePathIsOnVolume(szPath)) {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    const std::string strStage = std::string(szPath, static_cast<size_t>(pchSlash - szPath) + 1) + "@tmp";
    // Writable by all, and sticky: no one else may rename the folder moved
    // there and put his own in its place.
    const int fdStage = ShareTmpDirOpen(strStage.c_str(), 01777);
    if (fdStage < 0) {
        const int err = errno;
        ORVA_ERR_SET(MkdirErrCode(err));
        errno = err;
        ORVA_LOG("Failed to mkdir [%s], errno=%d/%m", strStage.c_str(), err);
        return -1;
    }
    const std::string strName = std::string(pchSlash + 1) + "." + std::to_string(static_cast<long>(time(nullptr)));
    const std::string strMoved = strStage + "/" + strName;
    // Known before the rename: afterwards the old path no longer answers.
    const int srcType = ORVAGetFSType(szPath, 0);
    const int rc = renameat(AT_FDCWD, szPath, fdStage, strName.c_str());
    const int err = errno;
    close(fdStage);
    if (rc != 0) {
        ORVA_ERR_SET(err == EROFS ? ORVA_ERR_READ_ONLY_FS : 0x3A00);
        errno = err;
        return -1;
    }
    // The attributes follow the folder as a move (media index told, file
    // index not); the folder stays in "@tmp" either way.
    if (ORVAEACopy(szPath, strMoved.c_str(), 1, 0, srcType, -1, 0, 1) != 0) {
        ORVA_LOG("Fail to move the EA of %s to %s.[0x%04X %s:%d]", szPath, strMoved.c_str(), OLIBCErrGet(),
                 OLIBCErrGetFile(), OLIBCErrGetLine());
    }
    if (cbMovedPath > 0) {
        snprintf(szMovedPath, static_cast<size_t>(cbMovedPath), "%s", strMoved.c_str());
    }
    return 0;
}
