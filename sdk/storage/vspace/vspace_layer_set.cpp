/*
 * Writes the entries of a space to the status file as one line keyed by uuid, or removes that line
 * when no layer is left. The text is built before the lock is taken, the file is changed under the
 * exclusive lock, and the archive step follows once the lock is released.
 */
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>

#include "orva/errcheck.h"
#include "orva/file.h"
#include "orva/ownfile.h"
#include "vspace_internal.h"

namespace {

// A space left with only its own entries carries no layer: its line goes.
bool OnlySpaceAndReference(const OLIBSZHASH *pshHash)
{
    return pshHash->nUsed == 2 && OLIBCSzHashGetValue(pshHash, VSPACE_ENTRY_SPACE) != nullptr &&
           OLIBCSzHashGetValue(pshHash, VSPACE_ENTRY_REFERENCE) != nullptr;
}

}  // namespace

extern "C" int ORVAVirtualSpaceLayerSet(const char *szUuid, const OLIBSZHASH *pshHash)
{
    if (szUuid == nullptr || pshHash == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    // An empty hash succeeds and changes nothing; removing a line takes a hash with just the
    // space's own two entries.
    if (pshHash->nUsed <= 0) {
        return 0;
    }
    char *szText = ORVAVirtualSpaceLayerEntryToStr(pshHash);
    if (szText == nullptr) {
        return -1;
    }
    auto freeText = orva::ScopeExit([&] { free(szText); });
    FILE *fpLock = nullptr;
    if (ORVAVirtualSpaceLayerLock(VSPACE_LAYER_LOCK_EXCLUSIVE, &fpLock) != 0) {
        return -1;
    }
    auto unlock = orva::ScopeExit([&] { ORVAVirtualSpaceLayerUnlock(&fpLock); });
    const char *szFile = ORVA_VSPACE_LAYER_STATUS_FILE;
    const bool fRemove = OnlySpaceAndReference(pshHash);
    // A removal does not ask for the file to be created and accepts that it is missing, while a
    // write asks for it with O_CREAT.
    if (orva::vspace::StatusFileCheck(fRemove ? 0 : O_CREAT) != 0 && !(fRemove && errno == ENOENT)) {
        ORVA_LOG("failed to open %s, errno=%m", szFile);
        return -1;
    }
    if (fRemove) {
        struct stat st;
        // No status file holds no line either.
        if (lstat(szFile, &st) == 0) {
            int ret = OLIBCFileRemoveKey(szFile, szUuid);
            // A return of 0 with NOT_FOUND means the key was not there, which is as good as
            // removed.
            if (ret < 0 || (ret == 0 && OLIBCErrGet() != ORVA_ERR_NOT_FOUND)) {
                ORVA_LOG("failed to remove key (%s) of %s. ret = %d [0x%04X %s:%d]", szUuid, szFile, ret,
                         OLIBCErrGet(), OLIBCErrGetFile(), OLIBCErrGetLine());
                return -1;
            }
        }
    } else if (OLIBCFileSetKeyValue(szFile, szUuid, szText, "%s=\"%s\"\n") < 0) {
        ORVA_LOG("failed to set key value (%s/%s) into %s. [0x%04X %s:%d]", szUuid, szText, szFile, OLIBCErrGet(),
                 OLIBCErrGetFile(), OLIBCErrGetLine());
        return -1;
    }
    // The lock is released by hand, as the guard would hold it through the archive step.
    unlock.Release();
    ORVAVirtualSpaceLayerUnlock(&fpLock);
    // By now the status file has changed, so a -1 from here does not mean that the old line is
    // still in place.
    if (ORVAVirtualSpaceLayerArchive() != 0) {
        ORVA_LOG("failed to archive layer file for space[%s]. [0x%04X %s:%d]", szUuid, OLIBCErrGet(),
                 OLIBCErrGetFile(), OLIBCErrGetLine());
        return -1;
    }
    return 0;
}
