/*
 * Brings a saved database back into use: the UUID in the marker leads to a volume, whose "@pgsql"
 * folder is renamed to "@database/pgsql" before the service's link is set there. Failures up to
 * the rename return -1 with the marker in place; later ones are only logged.
 */
#include <stdio.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include "database_internal.h"
#include "novator/updt.h"
#include "orva/errcheck.h"
#include "orva/service.h"

namespace {

int Restore()
{
    char szUUID[512];
    char szVolume[256];
    if (UPDTReadFirstLine(UPDT_PGSQL_BKP_MARKER, szUUID, sizeof(szUUID)) != 0 ||
        UPDTVolPathGetByUUID(szUUID, szVolume, sizeof(szVolume)) != 0) {
        return -1;
    }
    char szOld[512];
    char szNew[512];
    // snprintf returns the length it needed, so a result of the buffer's size or more means a cut
    // path, which could name another folder.
    if (snprintf(szOld, sizeof(szOld), "%s/@pgsql", szVolume) >= static_cast<int>(sizeof(szOld)) ||
        snprintf(szNew, sizeof(szNew), "%s/@database/pgsql", szVolume) >= static_cast<int>(sizeof(szNew))) {
        return -1;
    }
    struct stat st;
    // Not followed: a link at the old name is no saved database.
    if (lstat(szOld, &st) == 0 && S_ISDIR(st.st_mode)) {
        ORVA_LOG("Restore pgsql database...");
        char szDbDir[512];
        if (UPDTIPrepareDatabaseDir(szVolume, szDbDir, sizeof(szDbDir)) != 0) {
            return -1;
        }
        if (rename(szOld, szNew) != 0) {
            ORVA_LOG("Can not restore pgSQL, failed to rename [%s] to [%s], errno=%m ", szOld, szNew);
            return -1;
        }
    } else {
        ORVA_LOG("Skip restore pgSQL, because not found [%s]", szOld);
    }
    // Also reached when no saved folder was found, as after a run that ended between the rename
    // and this link.
    if (ORVAServiceLinkSet(ORVA_SERVICE_PGSQL, szNew) != 0) {
        ORVA_LOG("Failed to link pgsql to %s, orvaerr=[0x%04X]", szNew, OLIBCErrGet());
    }
    if (unlink(UPDT_PGSQL_BKP_MARKER) != 0) {
        ORVA_LOG("Failed to remove %s, errno=%m", UPDT_PGSQL_BKP_MARKER);
    }
    return 0;
}

}  // namespace

extern "C" int RenamePgSQL(void)
{
    const int ret = Restore();
    ORVA_LOG("%s, err=%d", "RenamePgSQL", ret);
    return ret;
}
