/*
 * Moves the PostgreSQL data onto a volume: prepare the database folder, copy the tree, point the
 * service link at the copy, then remove the old tree. The order matters, since each step before
 * the removal can fail and return -1 with the old tree still in place.
 */
#include <stdio.h>
#include <sys/stat.h>
#include <syslog.h>

#include "lib_internal.h"
#include "novator/updt.h"
#include "orva/copy.h"
#include "orva/errcheck.h"
#include "orva/service.h"
#include "orva/share.h"

extern "C" int UPDTMovePgSQLToVolume(const char *szVolume)
{
    if (szVolume == nullptr) {
        return -1;
    }
    char szDbDir[512];
    if (UPDTIPrepareDatabaseDir(szVolume, szDbDir, sizeof(szDbDir)) != 0) {
        return -1;
    }
    char szDst[512];
    if (snprintf(szDst, sizeof(szDst), "%s/%s", szDbDir, "pgsql") >= static_cast<int>(sizeof(szDst))) {
        ORVA_LOG("Failed to move pgsql to %s/pgsql", szDbDir);
        return -1;
    }
    struct stat st;
    // Noted before the copy, so that a failed copy removes only a tree it began itself. With lstat
    // even a dangling link counts as existing.
    const bool fExisted = lstat(szDst, &st) == 0;
    // Copied whole before anything of the old place goes: a copy stopping
    // midway must leave the one database where the service finds it.
    ORVACOPYOPT opt = {};
    opt.fOverwrite = 1;
    opt.fStopOnError = 1;
    if (ORVACopyIDirWhole(UPDT_PGSQL_DIR, szDst, &opt) != 0) {
        ORVA_LOG("Failed to move pgsql to %s", szDst);
        if (!fExisted && ShareDirRemoveTree(szDst) != 0) {
            ORVA_LOG("Failed to remove %s", szDst);
        }
        return -1;
    }
    if (ORVAServiceLinkSet(ORVA_SERVICE_PGSQL, szDst) != 0) {
        ORVA_LOG("Failed to link pgsql to %s, orvaerr=[0x%04X]", szDst, OLIBCErrGet());
        return -1;
    }
    // The link already points at the copy, so a leftover old tree is logged but does not fail the
    // move.
    if (ShareDirRemoveTree(UPDT_PGSQL_DIR) != 0) {
        ORVA_LOG("Failed to remove %s", UPDT_PGSQL_DIR);
    }
    return 0;
}
