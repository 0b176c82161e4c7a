/*
 * Answers 1 when the volume under a share path is mounted and counts as writable, otherwise 0 with
 * the reason in the error code.
 */
#include <string.h>

#include "orva/errcheck.h"
#include "orva/share.h"
#include "orva/share_set.h"
#include "orva/volume.h"

extern "C" int ShareVolumeIsWritable(const char *szSharePath)
{
    if (szSharePath == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return 0;
    }
    ORVAVOLINFOLIST info;
    memset(&info, 0, sizeof(info));
    if (ORVAMountVolInfoGet(szSharePath, &info) != 0) {
        ORVA_LOG("ORVAMountVolInfoGet() failed[0x%04X %s:%d]", OLIBCErrGet(),
                 OLIBCErrGetFile() ? OLIBCErrGetFile() : "", OLIBCErrGetLine());
        // A failed lookup may leave info partly filled. Zeroed, it reads as not mounted, so the
        // caller gets ORVA_ERR_SHARE_UNMOUNTED.
        memset(&info, 0, sizeof(info));
    }
    if (info.mounted == 0) {
        ORVA_ERR_SET(ORVA_ERR_SHARE_UNMOUNTED);
        return 0;
    }
    // A USB or SATA kind bit is enough by itself, even when the writable flag is 0.
    if (info.writable != 0 || (info.kind & (ORVA_VOLUME_KIND_USB | ORVA_VOLUME_KIND_SATA)) != 0) {
        return 1;
    }
    ORVA_ERR_SET(ORVA_ERR_READ_ONLY_FS);
    return 0;
}
