// Private helpers of the upgrade run's stages.
#ifndef NOVATOR_RUN_INTERNAL_H
#define NOVATOR_RUN_INTERNAL_H

#include <stdint.h>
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

// A file (fDir false) or folder just moved into place for the next boot:
// it must be exactly that kind of entry at the name, not a link; it and,
// for a folder, everything below (never through a link) becomes root's
// (uid and gid 0) without write bits for group and others, files without
// set-id bits; then it and the folder holding it are synced, so that the
// move survives a power cut. false, logged, on failure.
bool UPDTISettleStaged(const char *szPath, bool fDir);

// The numbers of the version files. A version key's number as strtol reads
// it, refused (false) when it does not fit 32 bits.
bool UPDTIVersionNumber(const char *szText, int32_t *pValue);
// major * 100 + minor % 100; false when it does not fit 32 bits.
bool UPDTIVersionOf(int32_t major, int32_t minor, int32_t *pVersion);
// A size in KB: decimal digits only, at most maxKB; false otherwise.
bool UPDTISizeKB(const char *szText, int64_t maxKB, int64_t *pKB);

// The largest sizes in KB a package may state: the need computed from each
// (extractsize + 10240, twice packageextractsize) must fit 64 bits.
#define UPDT_MAX_EXTRACT_KB (INT64_MAX - 10240)
#define UPDT_MAX_PACKAGE_KB (INT64_MAX / 2)

#endif
