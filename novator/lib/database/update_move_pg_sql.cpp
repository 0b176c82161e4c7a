#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <syslog.h>
#include <time.h>
#include <unistd.h>

#include "database_internal.h"
#include "novator/steps.h"
#include "novator/updt.h"
#include "orva/conf.h"
#include "orva/errcheck.h"
#include "orva/service.h"
#include "orva/share.h"

namespace {

int SetRunPgSql()
{
    if (OLIBCINFOSetKeyValue("runpgsql", "yes") != 0) {
        ORVA_LOG("Failed to set runpgsql, orvaerr=[0x%04X]", OLIBCErrGet());
        return -1;
    }
    return 0;
}

bool Exists(const char *szPath)
{
    struct stat st;
    return lstat(szPath, &st) == 0;
}

void RemoveAside()
{
    if (ShareDirRemoveTree(UPDT_PGSQL_ASIDE) != 0) {
        ORVA_LOG("Failed to remove %s", UPDT_PGSQL_ASIDE);
    }
}

// The folder aside goes once `runpgsql` is written, never before: a run
// that still finds it writes the key. 0, or -1.
int Conclude()
{
    if (SetRunPgSql() != 0) {
        return -1;
    }
    RemoveAside();
    return 0;
}

// A move cut short after the old folder went aside. Once the link points at
// the volume's copy the move is finished as a whole run finishes it;
// before, the folder comes back and the move starts again. 0, or -1.
int FinishCutMove()
{
    if (!Exists(UPDT_PGSQL_ASIDE)) {
        return 0;
    }
    if (UPDTIPgSqlOnDataVolume() == 1) {
        return Conclude();
    }
    // The link still names the old place: the folder aside is the database
    // the move was taking. One at its name now was made after the cut (a
    // service starting without its database): gone when empty, else kept
    // beside it; the database comes back either way.
    if (Exists(UPDT_PGSQL_DIR) && rmdir(UPDT_PGSQL_DIR) != 0) {
        char szMade[sizeof(UPDT_PGSQL_DIR) + 32];
        snprintf(szMade, sizeof(szMade), "%s.made.%ld", UPDT_PGSQL_DIR, static_cast<long>(time(nullptr)));
        if (renameat2(AT_FDCWD, UPDT_PGSQL_DIR, AT_FDCWD, szMade, RENAME_NOREPLACE) != 0) {
            ORVA_LOG("Failed to move %s aside, errno=%m", UPDT_PGSQL_DIR);
            return -1;
        }
        ORVA_LOG("%s was made after a cut move: kept as %s", UPDT_PGSQL_DIR, szMade);
    }
    if (renameat2(AT_FDCWD, UPDT_PGSQL_ASIDE, AT_FDCWD, UPDT_PGSQL_DIR, RENAME_NOREPLACE) != 0) {
        ORVA_LOG("Failed to bring back %s, errno=%m", UPDT_PGSQL_DIR);
        return -1;
    }
    return 0;
}

int Move()
{
    if (OLIBCINFOSupportRaid() == 0) {
        // Both are tried; either lost is reported.
        int ret = 0;
        if (ORVAServiceLinkSet(ORVA_SERVICE_PGSQL, "/volume1/@database/pgsql") != 0) {
            ORVA_LOG("Failed to link pgsql to %s, orvaerr=[0x%04X]", "/volume1/@database/pgsql", OLIBCErrGet());
            ret = -1;
        }
        if (SetRunPgSql() != 0) {
            ret = -1;
        }
        return ret;
    }
    if (FinishCutMove() != 0) {
        return -1;
    }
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
    return Conclude();
}

}  // namespace

extern "C" int UpdateMovePgSQL(void)
{
    const int ret = Move();
    ORVA_LOG("%s, err=%d", "UpdateMovePgSQL", ret);
    return ret;
}
