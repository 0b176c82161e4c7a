/*
 * Picks the job file for a backup kind and has BackupIConfGetAllFile read it. The out argument is
 * nulled first, so an unknown kind returns -1 with no array.
 */
#include "bkpconf_internal.h"
#include "orva/errcheck.h"

extern "C" int ORVABackupConfGetAll(void ***pppRecords, int kind)
{
    ORVA_CHECK_ARG_QUIET(pppRecords != nullptr, -1);
    *pppRecords = nullptr;
    switch (kind) {
    case ORVA_BKP_TYPE_NET:
        return BackupIConfGetAllFile(ORVA_NETBKP_JOB_CONF, kind, pppRecords);
    case ORVA_BKP_TYPE_LOCAL:
        return BackupIConfGetAllFile(ORVA_LOCALBKP_JOB_CONF, kind, pppRecords);
    case ORVA_BKP_TYPE_S3:
        return BackupIConfGetAllFile(ORVA_S3BKP_JOB_CONF, kind, pppRecords);
    default:
        return -1;
    }
}
