// Private helpers of the upgrade run's stages.
#ifndef NOVATOR_RUN_INTERNAL_H
#define NOVATOR_RUN_INTERNAL_H

#include <sys/wait.h>

#include "orva/proc.h"

// Runs the NULL-ended argument vector (element 0 the program's path) in the
// working directory, without a shell: its exit status, or -1 when it could
// not be started or did not exit.
inline int UPDTIRun(const char *const rgszArgv[])
{
    return OLIBCProcExecv(rgszArgv[0], const_cast<char *const *>(rgszArgv), 1);
}

// The disk's system partition is mounted here for the analysis, the disk
// check and the migration copy.
#define UPDT_ROOT_MOUNT "/tmpRoot"

#endif
