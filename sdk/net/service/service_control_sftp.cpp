#include "orva/errcheck.h"
#include "service_control_internal.h"

namespace orva::service {

uint32_t WorkSftp(const ControlRow &row, uint32_t uAction)
{
    // No SFTP service in this build yet: its bit stays clear.
    ORVA_LOG("SFTP service not available: %s of %s skipped", ActionWord(uAction), row.szService);
    return 0;
}

}  // namespace orva::service
