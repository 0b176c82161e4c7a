/*
 * Builds a LUN node from the keys of one section. It is used by loads and by the check made before
 * a write, so a section refused here stops both. On success the caller owns the node; on failure
 * *ppLun is left as it was.
 */
#include <stdlib.h>
#include <string.h>

#include "iscsi_internal.h"
#include "orva/errcheck.h"

using namespace orva::iscsi;

extern "C" int ORVAISCSILunStructCreate(const OLIBSZHASH *pshHash, ISCSI_LUN_NODE **ppLun)
{
    if (pshHash == nullptr || ppLun == nullptr) {
        ORVA_LOG("Bad parameters");
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    // Checked before anything is allocated, so the lookups of these keys below cannot give null.
    // bkp_obj and vaai_support are optional.
    static const char *const rgszRequired[] = {"lid", "name", "rootpath", "bytes", "pre_alloc"};
    for (const char *szKey : rgszRequired) {
        if (OLIBCSzHashGetValue(pshHash, szKey) == nullptr) {
            ORVA_LOG("Failed to get %s in %s, errno=0X%X", szKey, ORVA_ISCSI_LUN_CONF, OLIBCErrGet());
            return -1;
        }
    }
    ISCSI_LUN_NODE *pLun = static_cast<ISCSI_LUN_NODE *>(calloc(1, sizeof(ISCSI_LUN_NODE)));
    if (pLun == nullptr) {
        ORVA_LOG("Failed to calloc, errno=%m");
        return -1;
    }
    auto get = [pshHash](const char *szKey) { return OLIBCSzHashGetValue(pshHash, szKey); };
    pLun->lid = ParseInt(get("lid"));
    CopyText(pLun->szName, get("name"), sizeof(pLun->szName) - 1);
    CopyText(pLun->szRootPath, get("rootpath"), sizeof(pLun->szRootPath) - 2);
    // The type comes from the path's prefix: "/dev/sda" or an empty path is a block device,
    // "/volume1/lun" a file, and "/tmp/lun" is refused.
    if (pLun->szRootPath[0] == '\0' || strncmp(pLun->szRootPath, "/dev", 4) == 0) {
        pLun->devType = ORVA_ISCSI_DEV_BLOCK;
    } else if (strncmp(pLun->szRootPath, "/volume", 7) == 0) {
        pLun->devType = ORVA_ISCSI_DEV_FILE;
    } else {
        ORVA_LOG("unknown device type: [%s]", pLun->szRootPath);
        free(pLun);
        return -1;
    }
    pLun->cbSize = ParseUint64(get("bytes"));
    pLun->fPreAlloc = IsYes(get("pre_alloc")) ? 1 : 0;
    const char *szBkp = get("bkp_obj");
    pLun->fBkpObj = szBkp != nullptr ? static_cast<uint32_t>(ParseInt(szBkp)) : 0;
    // IsYes accepts null, so a missing key simply reads as off.
    pLun->fVaai = IsYes(get("vaai_support")) ? 1 : 0;
    ListInit(&pLun->list);
    *ppLun = pLun;
    return 0;
}
