/*
 * Opens a share database, building it from smb.conf when it cannot be opened. A path other than
 * the live one is built in place and gives 1. The live path goes through ORVAShareDBRebuild, which
 * calls back here with a private path and renames the result into place; that still gives 0.
 */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "orva/errcheck.h"
#include "share_internal.h"

namespace {

OLIBBDB *OpenBuilt(const char *szPath)
{
    OLIBBDB *pDb = OLIBCBdbOpen(szPath, O_RDWR | O_CREAT, 0);
    if (pDb == nullptr) {
        ORVA_LOG("OLIBCBdbOpen [%s] failed. orvaerr=0x%04X", szPath, OLIBCErrGet());
        return nullptr;
    }
    if (OLIBCBdbDeprecatedSet(pDb, 0) != 0) {
        OLIBCBdbClose(pDb);
        return nullptr;
    }
    FILE *fp = fopen(ORVA_SMB_CONF, "re");
    if (fp == nullptr) {
        ORVA_LOG("fopen(%s) failed. errno=%m", ORVA_SMB_CONF);
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        OLIBCBdbClose(pDb);
        return nullptr;
    }
    ORVASHAREDB build = {pDb};
    const int built = ORVAShareDBBuild(fp, &build);
    fclose(fp);
    // Closed and opened again, so that the built records are on disk.
    if (OLIBCBdbClose(pDb) != 0 || built != 0) {
        return nullptr;
    }
    pDb = OLIBCBdbOpen(szPath, O_RDWR, 0);
    if (pDb == nullptr) {
        ORVA_LOG("OLIBCBdbOpen [%s] failed. orvaerr=0x%04X", szPath, OLIBCErrGet());
    }
    return pDb;
}

}  // namespace

extern "C" int ORVAShareDBOpenFile(ORVASHAREDB **ppShareDb, const char *szPath)
{
    ORVA_CHECK_ARG_QUIET(ppShareDb != nullptr && szPath != nullptr, -1);
    ORVASHAREDB *pNew = static_cast<ORVASHAREDB *>(calloc(1, sizeof(ORVASHAREDB)));
    if (pNew == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return -1;
    }
    int result = 0;
    pNew->pDb = OLIBCBdbOpen(szPath, O_RDWR, 0);
    if (pNew->pDb == nullptr) {
        // This test ends the recursion: the rebuild's private path differs from ORVA_SHAREDB_PATH
        // and so takes the direct build.
        if (strcmp(szPath, ORVA_SHAREDB_PATH) != 0) {
            pNew->pDb = OpenBuilt(szPath);
            result = 1;
        } else {
            // The result is not looked at, because the open that follows decides whether there is
            // a usable database.
            ORVAShareDBRebuild();
            pNew->pDb = OLIBCBdbOpen(szPath, O_RDWR, 0);
            if (pNew->pDb == nullptr) {
                ORVA_LOG("share db is still not ready after rebuild");
            }
        }
        if (pNew->pDb == nullptr) {
            free(pNew);
            return -1;
        }
    }
    // The caller's old handle is closed only when a new one exists, so a failure leaves it as it
    // was. On entry *ppShareDb must be null or an open handle.
    if (*ppShareDb != nullptr) {
        ORVAShareDBClose(*ppShareDb);
    }
    *ppShareDb = pNew;
    return result;
}
