#include <syslog.h>

#include "orva/ea.h"
#include "orva/errcheck.h"
#include "orva/service.h"
#include "orva/share.h"
#include "orva/volume.h"

extern "C" int SHAREIRemoveDir(const char *szPath, int type)
{
    if (szPath == nullptr || type < 0) {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        ORVA_LOG("Bad arguments; type = [%d], szPath = [%s]\n", type, szPath ? szPath : "(null)");
        return -1;
    }
    if (type & 0x1) {
        return 1;
    }
    /* Only a share folder below a volume, never the volume itself or a path
     * leading out of it through ".." or a link. */
    if (!ORVAVolumePathIsOnVolume(szPath) || ORVAShareCheckFolderState(szPath) != 1) {
        return 1;
    }
    if (ShareDirRemoveTree(szPath) != 0) {
        ORVA_LOG("Failed to remove %s", szPath);
        ORVA_ERR_SET(ORVA_ERR_WRITE);
        return 1;
    }
    const ORVAEANOTICE notice = {0, 0};
    ORVAEARemove(szPath, -1, &notice);
    return 1;
}
