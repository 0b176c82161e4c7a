/*
 * Stops an array by running mdadm with "-S" on its path. ORVARaidRemove goes on to clean the
 * superblocks only after this has succeeded.
 */
#include "orva/errcheck.h"
#include "orva/proc.h"
#include "raid_internal.h"

extern "C" int ORVARaidStop(const char *szPath)
{
    if (szPath == nullptr) {
        ORVA_LOG("Bad parameters");
        return -1;
    }
    char *const rgszArgv[] = {const_cast<char *>(kRaidMdadm), const_cast<char *>("-S"), const_cast<char *>(szPath),
                              nullptr};
    if (OLIBCProcExecIO(kRaidMdadm, rgszArgv, nullptr) != 0) {
        ORVA_LOG("Failed to mdadm stop '%s'", szPath);
        return -1;
    }
    return 0;
}
