/*
 * Runs the shared job editor over the S3 backup jobs, re-encoding each szSecretKey in place and
 * saving a job when its re-encoding returned 0.
 */
#include "orva/bkpconf.h"
#include "secrets_internal.h"

namespace {

int Reencode(void *pJob)
{
    return UPDTIBkpSecretReencode(&static_cast<ORVANETBKPS3CONF *>(pJob)->szSecretKey);
}

}  // namespace

int UPDTIS3NetbkpConf(bool *pfWriteFailed)
{
    return UPDTIBkpJobsEdit({ORVA_BKP_TYPE_S3, Reencode, UPDTIBkpJobSave<ORVANETBKPS3CONF, ORVANetBkpS3ConfSetOne>,
                             "ORVANetBkpS3ConfSetOne", "UpdateS3NetbkpConf", "err"},
                            pfWriteFailed);
}

extern "C" int UpdateS3NetbkpConf(void)
{
    return UPDTIS3NetbkpConf(nullptr);
}
