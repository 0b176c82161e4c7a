#include <string.h>
#include <syslog.h>

#include "orva/errcheck.h"
#include "orva/fs.h"
#include "orva/service_data.h"
#include "orva/share.h"
#include "orva/share_set.h"
#include "service_data_internal.h"

namespace {

// The shared folder of a share-type-1 service: read-write for "admin",
// read-only for everybody else; the surveillance recordings read-only for
// "admin" and everybody.
int ShareCreate(const ORVASERVICEINFO *psInfo, const char *szSharePath)
{
    const bool fSurveillance = psInfo->id == ORVA_SERVICE_SURVEILLANCE;
    ORVASHARE share = {};
    share.szName = const_cast<char *>(psInfo->szName);
    share.szComment = const_cast<char *>(ORVA_SERVICE_SHARE_COMMENT);
    share.szPath = const_cast<char *>(szSharePath);
    share.szInvalidUsers = const_cast<char *>("");
    share.szWriteList = const_cast<char *>(fSurveillance ? "" : "admin");
    share.szReadList = const_cast<char *>(fSurveillance ? "admin" : "");
    share.fType = fSurveillance ? ORVA_SHARE_FTYPE_RO : ORVA_SHARE_FTYPE_RW;
    share.browseable = 1;
    share.ftpDisable = 0;
    share.status = ORVAShareServiceStatusGet(psInfo->szName);
    share.cbEncKey = 32;
    // A share of that name already there is the folder wanted.
    if (ORVAShareSet(nullptr, &share, nullptr) != 0 && OLIBCErrGet() != ORVA_ERR_SHARE_EXISTS) {
        ORVA_LOG("[%X] failed to Set share", OLIBCErrGet());
        return -1;
    }
    ORVAServiceShareReload();
    return 0;
}

// The folder, and for a database folder its "@database" first: root's
// services write there, so a link at either name goes and a folder someone
// else may change is made the service's own; a non-folder in the way is
// replaced.
bool PrepareFolder(const char *szPath, bool fDatabase)
{
    using orva::svcdata::PrepareDataDir;
    if (fDatabase) {
        const char *pchSlash = strrchr(szPath, '/');
        char szParent[orva::svcdata::kMovePath];
        if (pchSlash == nullptr || pchSlash == szPath ||
            static_cast<size_t>(pchSlash - szPath) >= sizeof(szParent)) {
            ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
            return false;
        }
        memcpy(szParent, szPath, static_cast<size_t>(pchSlash - szPath));
        szParent[pchSlash - szPath] = '\0';
        if (!PrepareDataDir(szParent, ORVA_SERVICE_DATA_UID, ORVA_SERVICE_DATA_GID, ORVA_FS_WORKDIR_REPLACE)) {
            return false;
        }
    }
    return PrepareDataDir(szPath, ORVA_SERVICE_DATA_UID, ORVA_SERVICE_DATA_GID, ORVA_FS_WORKDIR_REPLACE);
}

}  // namespace

extern "C" int ORVAServiceVolumeSet(const ORVASERVICEINFO *psInfo, const char *szSharePath)
{
    ORVA_CHECK_ARG(((void *)0) != psInfo, -1);
    ORVA_CHECK_ARG(((void *)0) != szSharePath, -1);
    ORVA_CHECK_ARG(0 != *szSharePath, -1);
    switch (psInfo->shareType) {
    case ORVA_SERVICE_SHARE_FOLDER:
        return ShareCreate(psInfo, szSharePath);
    case ORVA_SERVICE_SHARE_HIDDEN:
    case ORVA_SERVICE_SHARE_DATABASE:
        if (!PrepareFolder(szSharePath, psInfo->shareType == ORVA_SERVICE_SHARE_DATABASE)) {
            ORVA_LOG("Failed to prepare path [%s] [0x%04X %s:%d]", szSharePath, OLIBCErrGet(), OLIBCErrGetFile(),
                     OLIBCErrGetLine());
            return -1;
        }
        return 0;
    default:
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
}
