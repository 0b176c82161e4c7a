// Private helpers of the upgrade run's stages.
#ifndef NOVATOR_RUN_INTERNAL_H
#define NOVATOR_RUN_INTERNAL_H

#include <stddef.h>
#include <stdint.h>
#include <sys/stat.h>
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
// set-id bits; an entry below that is no folder, file or link is removed,
// never changed; then it and the folder holding it are synced, so that the
// move survives a power cut. false, logged, on failure.
// A file, or a file below the folder, that may be held open for writing by
// someone else (see UPDTIRootsAlone; its folder as it was before it was
// sealed, a file at szPath counted as in root's folder) is not changed but
// replaced by a copy root makes (UPDTIStageCopy).
bool UPDTISettleStaged(const char *szPath, bool fDir);

// Whether nobody but root can hold the regular file of status st open for
// writing, so that making it root's in place is enough: it is root's, has
// one name, no write bits for group and others, and stood in a folder only
// root could change (fInRootsFolder). A user cannot give a file to root,
// but may have opened one of his own, or a hard link to it, before root
// took it over.
bool UPDTIRootsAlone(const struct stat &st, bool fInRootsFolder);
// A folder only root can change: root's, no write bits for group and others.
bool UPDTIRootsFolder(const struct stat &st);

// Stages at szDst a copy root makes itself of the regular file open at
// fdSrc (status stSrc): a new file made exclusively in a private folder
// beside szDst, root's with the source's mode less write bits for others
// and set-id bits, synced, then renamed to szDst and the folder synced.
// false, logged, on failure, with nothing of the copy left.
bool UPDTIStageCopy(int fdSrc, const struct stat &stSrc, const char *szDst);

// Removes the folders of copies a cut staging left beside szStaged (named
// ".<name>.XXXXXX", root's alone, holding at most the copy); anything else
// of such a name is left as it is.
void UPDTIRemoveCopyLeftovers(const char *szStaged);

// The numbers of the version files. A version key's number as strtol reads
// it, refused (false) when it does not fit 32 bits.
bool UPDTIVersionNumber(const char *szText, int32_t *pValue);
// major * 100 + minor % 100; false when it does not fit 32 bits.
bool UPDTIVersionOf(int32_t major, int32_t minor, int32_t *pVersion);
// A size in KB: decimal digits only, at most maxKB; false otherwise.
bool UPDTISizeKB(const char *szText, int64_t maxKB, int64_t *pKB);

// A key of a version file, read whole into szValue (cbValue bytes with the
// NUL); szMissing is logged when it is missing or empty.
struct UPDTIKey {
    const char *szKey;
    char *szValue;
    int cbValue;
    const char *szMissing;
};
// Reads the keys of szFile in order: the first one missing or empty, or
// null when all were read.
const UPDTIKey *UPDTIReadKeys(const char *szFile, const UPDTIKey *pKeys, size_t cKeys);
// Fills *pVersion (a PATCHVERSION or SYSVERSION) from the texts of its
// keys: false when a number does not fit 32 bits, the build number is 0 or
// the version is below 100.
template <typename VERSION>
bool UPDTIVersionFill(VERSION *pVersion, const char *szUnique, const char *szMajor, const char *szMinor,
                      const char *szPhase, const char *szBuild);

// The largest sizes in KB a package may state: the need computed from each
// (extractsize + 10240, twice packageextractsize) must fit 64 bits.
#define UPDT_MAX_EXTRACT_KB (INT64_MAX - 10240)
#define UPDT_MAX_PACKAGE_KB (INT64_MAX / 2)

#endif
