/*
 * Tells whether a folder on one volume would fit into the free space of another. The old volume,
 * optional parent and folder name form the source path, whose total size is compared with the
 * space available on the new volume. The answer is 0 when it fits, 1 when it does not and -1 for
 * unusable arguments.
 */
#include <stdio.h>
#include <syslog.h>

#include "orva/errcheck.h"
#include "orva/fs.h"
#include "service_data_internal.h"

extern "C" int CheckTargetFolderSize(const char *szFolder, const char *szParent, const char *szOldVol,
                                     const char *szNewVol)
{
    if (szFolder == nullptr || szFolder[0] == '\0' || szOldVol == nullptr || szOldVol[0] == '\0' ||
        szNewVol == nullptr || szNewVol[0] == '\0') {
        syslog(LOG_ERR, "%s(%d) Bad parameters.", "CheckTargetFolderSize", __LINE__);
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    char szPath[1024];
    // With parent "@database" and folder "web" on "/volume1" this gives "/volume1/@database/web";
    // without a parent, "/volume1/web".
    const bool fFits = szParent != nullptr
                           ? orva::svcdata::FormatFits(szPath, sizeof(szPath), "%s/%s/%s", szOldVol, szParent, szFolder)
                           : orva::svcdata::FormatFits(szPath, sizeof(szPath), "%s/%s", szOldVol, szFolder);
    // Replaces the buffer-size error that FormatFits recorded, so callers see a bad argument.
    if (!fFits) {
        syslog(LOG_ERR, "%s(%d) Bad parameters.", "CheckTargetFolderSize", __LINE__);
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    // A volume whose free space cannot be read answers 0: only an empty
    // folder then fits.
    const uint64_t cbData = ORVAGetFullDirSize(szPath);
    const uint64_t cbFree = ORVAGetFSAvailSize(szNewVol);
    // Equal sizes still fit: 500 needed with 500 free gives 0, 501 gives 1.
    return cbData > cbFree ? 1 : 0;
}
