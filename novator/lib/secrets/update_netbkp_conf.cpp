/*
 * Re-encrypts szPass2 in the network backup jobs by giving UPDTIBkpJobsEdit a change function and
 * a save function.
 */
#include "orva/bkpconf.h"
#include "secrets_internal.h"

namespace {

// Passes the field's address, not its value, so that the secret can be replaced inside the job.
int Reencode(void *pJob)
{
    return UPDTIBkpSecretReencode(&static_cast<ORVANETBKPCONF *>(pJob)->szPass2);
}

}  // namespace

int UPDTINetbkpConf(bool *pfWriteFailed)
{
    return UPDTIBkpJobsEdit({ORVA_BKP_TYPE_NET, Reencode, UPDTIBkpJobSave<ORVANETBKPCONF, ORVANetBkpConfSetOne>,
                             "ORVANetBkpConfSetOne", "UpdateNetbkpConf", "err"},
                            pfWriteFailed);
}

extern "C" int UpdateNetbkpConf(void)
{
    return UPDTINetbkpConf(nullptr);
}
