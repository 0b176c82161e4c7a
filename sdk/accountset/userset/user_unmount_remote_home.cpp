/*
 * Unmounts CIFS, ISO 9660 and UDF mounts under a user's home when the user is being renamed. The
 * home path is resolved first, so the mount check works on the real folder and not on a link.
 */
#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include "orva/errcheck.h"
#include "orva/fs.h"
#include "userset_internal.h"

// CIFS, ISO 9660 and UDF.
static const uint32_t kRemoteTypes =
    ORVA_FS_TYPE_BIT(ORVA_FS_CIFS) | ORVA_FS_TYPE_BIT(ORVA_FS_ISO9660) | ORVA_FS_TYPE_BIT(ORVA_FS_UDF);

int UserUnmountRemoteHome(const char *szOldName, const ORVAUSER *pUser)
{
    if (szOldName == nullptr || pUser == nullptr || pUser->szName == nullptr ||
        strcmp(szOldName, pUser->szName) == 0 || pUser->szHome == nullptr) {
        return 0;
    }
    char szHome[PATH_MAX];
    // A home that can't be resolved counts as having nothing to unmount.
    if (realpath(pUser->szHome, szHome) == nullptr) {
        return 0;
    }
    const int fHas = ORVAFSHasMountPoint(szHome);
    if (fHas < 0) {
        ORVA_LOG("Fail to check ORVAFSHasMountPoint(%s)[0x%04X %s:%d]", szHome, OLIBCErrGet(), OLIBCErrGetFile(),
                 OLIBCErrGetLine());
        return 0;
    }
    // Only a failed unmount yields -1; a failed mount check above is logged and returns 0.
    if (fHas == 1 && ORVAFSIsoRemoteUnmount(szHome, kRemoteTypes, 1) != 0) {
        ORVA_LOG("Fail to unmount iso/remote mount points of %s[0x%04X %s:%d]", szHome, OLIBCErrGet(),
                 OLIBCErrGetFile(), OLIBCErrGetLine());
        return -1;
    }
    return 0;
}
