/*
 * Picks the volume the database can move to. Once the link and the old folder show there is
 * something to move, the volumes are tried in mount order and the first internal one with more
 * free space than the folder's size is taken. A result of 0 alone does not mean a volume was
 * found: the caller must also look at szBuf.
 */
#include <stdint.h>
#include <stdio.h>
#include <sys/stat.h>
#include <syslog.h>

#include "database_internal.h"
#include "novator/updt.h"
#include "orva/errcheck.h"
#include "orva/fs.h"
#include "orva/list.h"
#include "orva/volume.h"

extern "C" int UPDTFindVoltoMovePGSQL(char *szBuf, int cbBuf)
{
    if (szBuf == nullptr || cbBuf <= 0) {
        return -1;
    }
    if (UPDTIPgSqlOnDataVolume() == 1) {
        ORVA_LOG("pgsql has already on data volume");
        return 0;
    }
    struct stat st;
    if (stat(UPDT_PGSQL_DIR, &st) != 0) {
        ORVA_LOG("not found /var/database/pgsql: errno=%m");
        return 0;
    }
    OLIBSZLIST *pslVolumes = nullptr;
    if (UPDTIListRwVolumes(&pslVolumes) < 0) {
        ORVA_LOG("%s, err=%d", "UPDTFindVoltoMovePGSQL", -1);
        return -1;
    }
    const uint64_t cbDir = ORVAGetFullDirSize(UPDT_PGSQL_DIR);
    int ret = 0;
    int cExternal = 0;
    bool fTaken = false;
    for (int i = 0; i < pslVolumes->nItem && !fTaken; ++i) {
        const char *szVolume = pslVolumes->item[i];
        ORVAVOLPATH volPath;
        // A path that cannot be parsed is counted as external too.
        if (ORVAVolumePathParse(szVolume, &volPath) != 1 || volPath.kind != ORVA_VOLUME_KIND_INTERNAL) {
            ++cExternal;
            continue;
        }
        if (ORVAGetFSAvailSize(szVolume) > cbDir) {
            snprintf(szBuf, static_cast<size_t>(cbBuf), "%s", szVolume);
            fTaken = true;
        }
    }
    if (cExternal < pslVolumes->nItem) {
        ORVA_LOG("[%s] Find [%d] internal volume, external volume count= [%d]", "UPDTFindVoltoMovePGSQL",
                 pslVolumes->nItem, cExternal);
        if (!fTaken) {
            // The extra one rounds up: 5242880 bytes, exactly 5 MB, gives 6, and an empty folder
            // gives 1, so lack of room is not mistaken for 0.
            ret = static_cast<int>(cbDir / 1048576 + 1);
        }
    }
    ORVA_LOG("%s, err=%d", "UPDTFindVoltoMovePGSQL", ret);
    OLIBCSzListFree(pslVolumes);
    return ret;
}
