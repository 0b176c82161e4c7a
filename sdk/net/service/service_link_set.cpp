#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include "orva/errcheck.h"
#include "orva/fs.h"
#include "orva/service.h"
#include "orva/volume.h"

#define SERVICE_LINK_DIR "/var/services"

namespace {

// Only root makes the links; one of another owner was put there while the
// folder stood open to all, in place of root's.
void DropForeignLinks(int fdDir)
{
    const int fd = dup(fdDir);
    DIR *pDir = fd < 0 ? nullptr : fdopendir(fd);
    if (pDir == nullptr) {
        if (fd >= 0) {
            close(fd);
        }
        return;
    }
    while (const struct dirent *pEnt = readdir(pDir)) {
        struct stat st;
        if (fstatat(fdDir, pEnt->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode) && st.st_uid != 0 &&
            unlinkat(fdDir, pEnt->d_name, 0) == 0) {
            syslog(LOG_WARNING, "%s(%d)Removed link %s/%s of uid %u", ORVA_SRC, __LINE__, SERVICE_LINK_DIR,
                   pEnt->d_name, static_cast<unsigned>(st.st_uid));
        }
    }
    closedir(pDir);
}

}  // namespace

extern "C" int ORVAServiceLinkSet(int id, const char *szFolder)
{
    ORVA_CHECK_ARG_QUIET(szFolder != nullptr && szFolder[0] != '\0', -1);
    // The link is followed as root by every service: never out of a volume.
    ORVA_CHECK_ARG(ORVAVolumePathWillBeOnVolume(szFolder) == 1, -1);
    ORVASERVICEINFO info{};
    // Only the link path is needed: a link that cannot be read is still
    // replaced or removed.
    if (ORVAServiceSettingGet(id, &info) < 0 && (id <= 0 || id > ORVA_SERVICE_ID_MAX || info.szLinkPath[0] == '\0')) {
        syslog(LOG_ERR, "%s(%d)[%X] Failed to get service info : id = %d", ORVA_SRC, __LINE__, OLIBCErrGet(), id);
        return -1;
    }
    // Every service follows its link as root, so no one else may make or
    // swap entries beside it: root's 0755, an open one taken back through
    // its descriptor, a link at its name removed and never followed.
    const int fdDir = ORVAFSWorkDirOpen(SERVICE_LINK_DIR, 0, 0, 0755, ORVA_FS_WORKDIR_REPLACE);
    if (fdDir < 0) {
        const int err = errno;
        ORVA_ERR_SET(err == ENOSPC ? ORVA_ERR_NO_SPACE : 0x3C00);
        syslog(LOG_ERR, "%s(%d)Failed to mkdir : %s", ORVA_SRC, __LINE__, SERVICE_LINK_DIR);
        return -1;
    }
    orva::ScopeExit closeDir([fdDir] { close(fdDir); });
    DropForeignLinks(fdDir);
    const char *szName = strrchr(info.szLinkPath, '/') + 1;
    unlinkat(fdDir, szName, 0);
    if (symlinkat(szFolder, fdDir, szName) != 0) {
        syslog(LOG_ERR, "%s(%d)Failed to create link of %s for share=%s", ORVA_SRC, __LINE__, info.szLinkPath,
               szFolder);
        return -1;
    }
    return 0;
}
