#include <errno.h>

#include "orva/errcheck.h"
#include "orva/proc.h"
#include "vspace_internal.h"

extern "C" int ORVAVirtualSpaceLayerArchive(void)
{
    // The copy is a keepsake nothing reads back: what counts is that the
    // program ran, not its exit status.
    // cp would follow a link planted at the status file's "/tmp" name.
    if (orva::vspace::StatusFileCheck(0) != 0) {
        return errno == ENOENT ? 0 : -1;
    }
    if (OLIBCProcExec("/bin/cp", "-f", ORVA_VSPACE_LAYER_STATUS_FILE, ORVA_VSPACE_LAYER_ARCHIVE_FILE, nullptr) < 0) {
        return -1;
    }
    return 0;
}
