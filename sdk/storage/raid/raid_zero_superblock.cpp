/*
 * Wipes the RAID superblock of one device by running kRaidMdadm with --zero-superblock. A null
 * path or a nonzero result from the run gives -1, otherwise 0.
 */
#include "orva/errcheck.h"
#include "orva/proc.h"
#include "raid_internal.h"

extern "C" int ORVARaidZeroSuperblock(const char *szDev)
{
    if (szDev == nullptr) {
        ORVA_LOG("Bad parameters");
        return -1;
    }
    char *const rgszArgv[] = {const_cast<char *>(kRaidMdadm), const_cast<char *>("--zero-superblock"),
                              const_cast<char *>(szDev), nullptr};
    if (OLIBCProcExecIO(kRaidMdadm, rgszArgv, nullptr) != 0) {
        ORVA_LOG("Failed to zero RAID superblock '%s'", szDev);
        return -1;
    }
    return 0;
}
