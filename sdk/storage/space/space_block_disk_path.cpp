#include "orva/disk.h"
#include "orva/errcheck.h"
#include "orva/external.h"
#include "space_internal.h"

namespace orva::space {

int BlockDiskPath(const char *szPath, char *szDisk, int cbDisk)
{
    int port = ORVAExternalDiskPortCheck(szPath);
    if (port == ORVA_PORT_NONE || port == ORVA_PORT_BOOT) {
        ORVA_LOG("bad paramters: disk path: %s", szPath);
        return -1;
    }
    // A path that does not fit would name another disk once cut.
    return ORVADiskPartitionNumRemove(szPath, szDisk, cbDisk);
}

}  // namespace orva::space
