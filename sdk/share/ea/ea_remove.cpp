/*
 * Removes the data kept beside a file. FolderType finds the file system type when the caller
 * passes -1, and the type decides the layout: on VFAT and NTFS the side file and the per-file
 * folder go, elsewhere the per-file folder and the flat files. Once the type is known, the index
 * notices go out whatever the removal gave.
 */
#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ea_copy_internal.h"
#include "ea_internal.h"
#include "orva/ea.h"
#include "orva/errcheck.h"
#include "orva/fs.h"
#include "orva/index.h"

namespace {

// The type of the folder of szPath: its directory part, or for a bare name
// the name itself when it exists, else the working directory.
int FolderType(const char *szPath)
{
    char szDir[ORVA_EA_PATH_BUF];
    const char *pSlash = strrchr(szPath, '/');
    if (pSlash != nullptr) {
        // For "/a" the slash is the first character and the length would be 0; 1 keeps the folder
        // "/".
        const size_t cb = pSlash == szPath ? 1 : static_cast<size_t>(pSlash - szPath);
        if (cb >= sizeof(szDir)) {
            return -1;
        }
        memcpy(szDir, szPath, cb);
        szDir[cb] = '\0';
        return ORVAGetFSType(szDir, 0);
    }
    struct stat st;
    if (lstat(szPath, &st) == 0) {
        return ORVAGetFSType(szPath, 0);
    }
    if (getcwd(szDir, sizeof(szDir)) == nullptr) {
        ORVA_LOG("Fail to getcwd. %m");
        // -2 keeps a getcwd failure apart from -1: ORVAEARemove sets ORVA_ERR_EA_FSTYPE for -1 and
        // just returns on -2.
        return -2;
    }
    return ORVAGetFSType(szDir, 0);
}

int RemoveSideFile(const EAName &entry)
{
    char szSide[ORVA_EA_PATH_BUF];
    if (ORVAEAADPath(entry.szPath, szSide, sizeof(szSide)) != 0) {
        return OLIBCErrGet() == ORVA_ERR_EA_NAME_TOO_LONG ? 0 : -1;
    }
    // A missing side file is no failure, and the per-file folder is still tried after it.
    if (unlinkat(entry.fd, EAILast(szSide), 0) != 0 && errno != ENOENT) {
        ORVA_ERR_SET(ORVA_ERR_EA_REMOVE);
        return -1;
    }
    (void)EAIRemoveStep(entry, ORVA_EA_MODE_FOLDER);
    return 0;
}

}  // namespace

extern "C" int ORVAEARemove(const char *szPath, int fsType, const ORVAEANOTICE *pNotice)
{
    ORVA_CHECK_ARG_QUIET(szPath != nullptr, -1);
    if (fsType == -1) {
        fsType = FolderType(szPath);
        if (fsType == -2) {
            return -1;
        }
        if (fsType == -1) {
            ORVA_ERR_SET(ORVA_ERR_EA_FSTYPE);
            return -1;
        }
    }
    int ret = 0;
    const bool fAppleDouble = fsType == ORVA_FS_VFAT || fsType == ORVA_FS_NTFS;
    // The file's folder once; everything below from it.
    EAName entry;
    if (entry.Open(szPath) < 0) {
        // No folder of the file (or a link in its place): nothing of ours.
    } else if (fAppleDouble) {
        ret = RemoveSideFile(entry);
    } else {
        // Both steps run before either result is judged, so a failed folder step does not keep the
        // flat files.
        const int rcFolder = EAIRemoveStep(entry, ORVA_EA_MODE_FOLDER);
        const int rcFlat = EAIRemoveStep(entry, ORVA_EA_MODE_FLAT);
        ret = rcFolder < 0 || rcFlat < 0 ? -1 : 0;
    }
    // A null pNotice asks for both notices.
    if (pNotice == nullptr || pNotice->fMediaIndex) {
        ORVAEAIndex(szPath, nullptr, ORVA_EA_INDEX_DEL_FOLDER);
    }
    if (pNotice == nullptr || pNotice->fFileIndex) {
        ORVAFIndexAdd(szPath, nullptr, ORVA_FINDEX_OP_DIR_DEL);
    }
    if (!fAppleDouble && entry.fd >= 0) {
        (void)EAISetArchiveBitAt(entry.fd, entry.szName);
    }
    return ret;
}
