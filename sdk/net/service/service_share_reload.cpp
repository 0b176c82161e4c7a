/*
 * Reloads the AFP, SMB, FTP, NFS and SFTP services with a single OLIBNetService call and returns
 * its answer; the assertion pins the numeric value of the combined mask.
 */
#include "orva/service.h"

extern "C" int ORVAServiceShareReload(void)
{
    return OLIBNetService(ORVA_SRV_AFP | ORVA_SRV_SMB | ORVA_SRV_FTP | ORVA_SRV_NFS | ORVA_SRV_SFTP,
                          ORVA_SRV_ACTION_RELOAD, nullptr);
}

static_assert((ORVA_SRV_AFP | ORVA_SRV_SMB | ORVA_SRV_FTP | ORVA_SRV_NFS | ORVA_SRV_SFTP) == 0x04008015u);
