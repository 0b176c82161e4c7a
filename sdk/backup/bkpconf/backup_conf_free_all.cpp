/*
 * Hands an array of job records to the free routine of its kind, so kind must be the one the
 * records were read with.
 */
#include "bkpconf_internal.h"
#include "orva/errcheck.h"

extern "C" void ORVABackupConfFreeAll(void **ppRecords, int count, int kind)
{
    // A count of 0 frees nothing, not even the array.
    if (ppRecords == nullptr || count < 1) {
        return;
    }
    switch (kind) {
    case ORVA_BKP_TYPE_NET:
        ORVANetBkpConfFreeAll(reinterpret_cast<ORVANETBKPCONF **>(ppRecords), count);
        break;
    case ORVA_BKP_TYPE_LOCAL:
        ORVALocalBkpConfFreeAll(reinterpret_cast<ORVALOCALBKPCONF **>(ppRecords), count);
        break;
    case ORVA_BKP_TYPE_S3:
        ORVANetBkpS3ConfFreeAll(reinterpret_cast<ORVANETBKPS3CONF **>(ppRecords), count);
        break;
    default:
        BKP_LOG(BKP_LOG_GENERAL, "Failed to free backup conf struct due to bad backup type [%d]!", kind);
        break;
    }
}
