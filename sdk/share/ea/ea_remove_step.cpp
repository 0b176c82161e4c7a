/*
 * Removes one file's data from "@eaDir" in one of two layouts: the per-file folder, or the flat
 * stream and resource files. After a successful removal a step also tries EAIRemoveBareDirAt,
 * which takes "@eaDir" itself away when nothing else is left in it. g_fEAKeepResource is
 * process-wide state that makes the flat step spare the resource file.
 */
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ea_copy_internal.h"
#include "ea_internal.h"
#include "orva/ea.h"
#include "orva/errcheck.h"

int g_fEAKeepResource;

namespace {

// Deletes every entry of the per-file folder open on fd; a subfolder
// cannot be deleted. 0, or -1 when any entry stayed.
int EmptyFolder(int fd, const char *szFolder)
{
    // The duplicate shares fd's directory position, so the walk relies on fd being freshly opened,
    // as it is in RemoveFolderStep.
    const int fdWalk = dup(fd);
    DIR *pDir = fdWalk < 0 ? nullptr : fdopendir(fdWalk);
    if (pDir == nullptr) {
        if (fdWalk >= 0) {
            close(fdWalk);
        }
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        // 1 sets a folder that could not be listed apart from one with entries left (-1);
        // RemoveFolderStep answers it with 0.
        return 1;
    }
    int ret = 0;
    while (struct dirent *pEnt = readdir(pDir)) {
        if (strcmp(pEnt->d_name, ".") == 0 || strcmp(pEnt->d_name, "..") == 0) {
            continue;
        }
        if (unlinkat(fd, pEnt->d_name, 0) != 0) {
            ORVA_LOG("Fail to remove %s/%s. %s", szFolder, pEnt->d_name, strerror(errno));
            // One entry that stays does not stop the walk; the others are still deleted.
            ret = -1;
        }
    }
    closedir(pDir);
    return ret;
}

int RemoveFolderStep(const EAName &entry)
{
    char szFolder[ORVA_EA_PATH_BUF];
    if (ORVAEADirPath(ORVA_EA_MODE_FOLDER, entry.szPath, szFolder, sizeof(szFolder)) != 0) {
        return -1;
    }
    const char *szName = EAILast(szFolder);
    EAFd ea(EAIOpenDirAt(entry.fd, ORVA_EA_DIR));
    struct stat st;
    // No per-file folder is no failure, and an "@eaDir" that is already bare may still go.
    if (ea.fd < 0 || fstatat(ea.fd, szName, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        ea.Reset(-1);
        (void)EAIRemoveBareDirAt(entry.fd, ORVA_EA_DIR, szFolder);
        return 0;
    }
    if (!S_ISDIR(st.st_mode)) {
        // A link (or file) in the folder's place goes itself; whatever it
        // points at is never walked.
        if (unlinkat(ea.fd, szName, 0) != 0) {
            ORVA_ERR_SET(ORVA_ERR_EA_REMOVE);
            return -1;
        }
    } else {
        const int fd = EAIOpenDirAt(ea.fd, szName);
        if (fd < 0) {
            ORVA_ERR_SET(ORVA_ERR_OPEN);
            return 0;
        }
        const int rc = EmptyFolder(fd, szFolder);
        close(fd);
        if (rc > 0) {
            return 0;  // could not be listed
        }
        if (rc < 0) {
            return -1;
        }
        if (unlinkat(ea.fd, szName, AT_REMOVEDIR) != 0) {
            ORVA_ERR_SET(ORVA_ERR_EA_REMOVE);
            return -1;
        }
    }
    ea.Reset(-1);
    (void)EAIRemoveBareDirAt(entry.fd, ORVA_EA_DIR, szFolder);
    return 0;
}

bool Unlinked(int eaFd, const char *szName)
{
    // A name already gone counts as unlinked, so a repeated removal succeeds.
    return unlinkat(eaFd, szName, 0) == 0 || errno == ENOENT;
}

int RemoveFlatStep(const EAName &entry)
{
    char szStream[ORVA_EA_PATH_BUF];
    char szResource[ORVA_EA_PATH_BUF];
    // Both paths are built before anything is deleted, so a name too long for either leaves both
    // files.
    if (EAPath(ORVA_EA_MODE_FLAT, entry.szPath, ORVA_EA_STREAM, szStream, sizeof(szStream)) != 0 ||
        EAPath(ORVA_EA_MODE_FLAT, entry.szPath, ORVA_EA_RESOURCE, szResource, sizeof(szResource)) != 0) {
        return -1;
    }
    EAFd ea(EAIOpenDirAt(entry.fd, ORVA_EA_DIR));
    if (ea.fd < 0) {
        return 0;  // no "@eaDir" of ours
    }
    bool fOk = Unlinked(ea.fd, EAILast(szStream));
    if (g_fEAKeepResource) {
        fOk = false;
    } else if (!Unlinked(ea.fd, EAILast(szResource))) {
        fOk = false;
    }
    ea.Reset(-1);
    if (!fOk) {
        ORVA_ERR_SET(ORVA_ERR_EA_REMOVE);
        return -1;
    }
    (void)EAIRemoveBareDirAt(entry.fd, ORVA_EA_DIR, szResource);
    return 0;
}

}  // namespace

// Any mode other than flat takes the folder step.
int EAIRemoveStep(const EAName &entry, int mode)
{
    return mode == ORVA_EA_MODE_FLAT ? RemoveFlatStep(entry) : RemoveFolderStep(entry);
}
