/*
 * Settles where the PostgreSQL data lives, with Move making the choice and the entry point logging
 * its result. Without RAID support the service is linked to a fixed path on volume1. Otherwise a
 * renamed backup or an absent data folder ends the step early, and what remains is moved to a
 * volume found for it.
 */
#include <sys/stat.h>
#include <syslog.h>

#include "lib_internal.h"
#include "novator/updt.h"
#include "orva/conf.h"
#include "orva/errcheck.h"
#include "orva/service.h"

namespace {

int SetRunPgSql()
{
    if (OLIBCINFOSetKeyValue("runpgsql", "yes") != 0) {
        ORVA_LOG("Failed to set runpgsql, orvaerr=[0x%04X]", OLIBCErrGet());
        return -1;
    }
    return 0;
}

int Move()
{
    if (OLIBCINFOSupportRaid() == 0) {
        if (ORVAServiceLinkSet(ORVA_SERVICE_PGSQL, "/volume1/@database/pgsql") != 0) {
            ORVA_LOG("Failed to link pgsql to %s, orvaerr=[0x%04X]", "/volume1/@database/pgsql", OLIBCErrGet());
        }
        // Failures on this branch, of the link or of the key, are logged but do not fail the step.
        SetRunPgSql();
        return 0;
    }
    // A backup that cannot be renamed does not end the step; control falls through to the move.
    if (UPDTPgSQLBackupExist() == 1 && RenamePgSQL() == 0) {
        return 0;
    }
    struct stat st;
    if (stat(UPDT_PGSQL_DIR, &st) != 0) {
        return 0;
    }
    char szVolume[4096] = {0};
    const int found = UPDTFindVoltoMovePGSQL(szVolume, sizeof(szVolume));
    if (found > 0) {
        ORVA_LOG("Insufficient volume space for backing up pgsql. Please make [%d] MB free space and try again.",
                 found);
    }
    if (szVolume[0] == '\0') {
        // Placed by an earlier run: nothing left to move.
        if (found == 0 && UPDTIPgSqlOnDataVolume() == 1) {
            return 0;
        }
        ORVA_LOG("Not found volume for pgsql: ret=%d", found);
        return -1;
    }
    if (UPDTMovePgSQLToVolume(szVolume) != 0) {
        return -1;
    }
    // Reached only after a successful move, so a failed one leaves runpgsql as it was.
    return SetRunPgSql();
}

}  // namespace

extern "C" int UpdateMovePgSQL(void)
{
    const int ret = Move();
    ORVA_LOG("%s, err=%d", "UpdateMovePgSQL", ret);
    return ret;
}
