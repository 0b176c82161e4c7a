#include <errno.h>
#include <stdio.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include "orva/errcheck.h"
#include "orva/fs.h"
#include "orva/service.h"
#include "orva/volume.h"

#define SERVICE_LINK_DIR "/var/services"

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
    struct stat st;
    if (stat(SERVICE_LINK_DIR, &st) != 0 || !S_ISDIR(st.st_mode)) {
        // Whatever stands in the way goes; the directory is made open to
        // every service user.
        if (ORVAFSMkdirP(SERVICE_LINK_DIR, nullptr, 1, static_cast<uid_t>(-1), static_cast<gid_t>(-1), 0777) != 0) {
            const int err = errno;
            ORVA_ERR_SET(err == ENOSPC ? ORVA_ERR_NO_SPACE : 0x3C00);
            syslog(LOG_ERR, "%s(%d)Failed to mkdir : %s", ORVA_SRC, __LINE__, SERVICE_LINK_DIR);
            return -1;
        }
    }
    unlink(info.szLinkPath);
    if (symlink(szFolder, info.szLinkPath) != 0) {
        syslog(LOG_ERR, "%s(%d)Failed to create link of %s for share=%s", ORVA_SRC, __LINE__, info.szLinkPath,
               szFolder);
        return -1;
    }
    return 0;
}
