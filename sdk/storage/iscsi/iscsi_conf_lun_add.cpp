#include <stdio.h>
#include <string.h>

#include "iscsi_internal.h"
#include "orva/errcheck.h"
#include "orva/volume.h"

using namespace orva::iscsi;

namespace {

bool SetKeys(OLIBSZHASH **ppshHash, const void *pArg)
{
    const ISCSI_LUN_NODE *pLun = static_cast<const ISCSI_LUN_NODE *>(pArg);
    char szLid[16];
    char szBytes[24];
    snprintf(szLid, sizeof(szLid), "%d", pLun->lid);
    snprintf(szBytes, sizeof(szBytes), "%llu", static_cast<unsigned long long>(pLun->cbSize));
    const char *rgPairs[][2] = {
        {"lid", szLid},
        {"name", pLun->szName},
        {"rootpath", pLun->szRootPath},
        {"bytes", szBytes},
        {"pre_alloc", pLun->fPreAlloc != 0 ? "yes" : "no"},
        {"bkp_obj", pLun->fBkpObj != 0 ? "1" : "0"},
        {"vaai_support", pLun->fVaai != 0 ? "yes" : "no"},
    };
    for (const auto &pair : rgPairs) {
        if (OLIBCSzHashSetValue(ppshHash, pair[0], pair[1]) < 0) {
            return false;
        }
    }
    return true;
}

// The loader takes only these: one other section would fail every later
// LUN load. The target serves the path as root to every initiator: a file
// must lie on a volume, a device below "/dev" without climbing out of it.
bool RootPathAccepted(const char *szRootPath)
{
    if (szRootPath[0] == '\0') {
        return true;
    }
    if (strncmp(szRootPath, "/volume", 7) == 0) {
        return ORVAVolumePathWillBeOnVolume(szRootPath) == 1;
    }
    if (strncmp(szRootPath, "/dev/", 5) != 0) {
        return false;
    }
    const size_t cch = strlen(szRootPath);
    return strstr(szRootPath, "/../") == nullptr && (cch < 3 || strcmp(szRootPath + cch - 3, "/..") != 0);
}

}  // namespace

extern "C" int ORVAISCSIConfLunAdd(const ISCSI_LUN_NODE *pLun)
{
    if (pLun == nullptr || !FieldOk(pLun->szName, sizeof(pLun->szName)) ||
        !FieldOk(pLun->szRootPath, sizeof(pLun->szRootPath)) || !RootPathAccepted(pLun->szRootPath)) {
        ORVA_LOG("Bad parameters");
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    char szSection[32];
    snprintf(szSection, sizeof(szSection), "iSCSI_L%d", pLun->lid);
    return AddSection(kLunFile, szSection, SetKeys, pLun);
}
