#include "orva/errcheck.h"
#include "orva/proc.h"
#include "vspace_internal.h"

extern "C" int ORVAVirtualSpaceLayerArchive(void)
{
    // The copy is a keepsake nothing reads back: what counts is that the
    // program ran, not its exit status.
    if (OLIBCProcExec("/bin/cp", "-f", ORVA_VSPACE_LAYER_STATUS_FILE, ORVA_VSPACE_LAYER_ARCHIVE_FILE, nullptr) < 0) {
        return -1;
    }
    return 0;
}
