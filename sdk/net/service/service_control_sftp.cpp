#include "orva/ftputil.h"
#include "service_control_internal.h"

namespace orva::service {

uint32_t WorkSftp(const ControlRow &row, uint32_t uAction)
{
    // The SFTP service numbers its actions its own way.
    static const int kSftpAction[] = {ORVA_SFTP_RELOAD, ORVA_SFTP_STOP, ORVA_SFTP_START, ORVA_SFTP_RESTART,
                                      ORVA_SFTP_RELOAD};
    return ORVASFTPService(kSftpAction[uAction]) == 0 ? row.uResultBit : 0;
}

}  // namespace orva::service
