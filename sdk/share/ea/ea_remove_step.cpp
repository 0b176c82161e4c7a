#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ea_internal.h"
#include "orva/ea.h"
#include "orva/errcheck.h"

int g_fEAKeepResource;

namespace {

// Deletes every entry of the per-file folder open on fd; a subfolder
// cannot be deleted. 0, or -1 when any entry stayed.
int EmptyFolder(int fd, const char *szFolder)
{
    const int fdWalk = dup(fd);
    DIR *pDir = fdWalk < 0 ? nullptr : fdopendir(fdWalk);
    if (pDir == nullptr) {
        if (fdWalk >= 0) {
            close(fdWalk);
        }
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        return 1;
    }
    int ret = 0;
    while (struct dirent *pEnt = readdir(pDir)) {
        if (strcmp(pEnt->d_name, ".") == 0 || strcmp(pEnt->d_name, "..") == 0) {
            continue;
        }
        if (unlinkat(fd, pEnt->d_name, 0) != 0) {
            ORVA_LOG("Fail to remove %s/%s. %s", szFolder, pEnt->d_name, strerror(errno));
            ret = -1;
        }
    }
    closedir(pDir);
    return ret;
}

int RemoveFolderStep(const char *szFolder)
{
    const char *szName;
    const int eaFd = EAIOpenParentDir(szFolder, &szName);
    struct stat st;
    if (eaFd < 0 || fstatat(eaFd, szName, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (eaFd >= 0) {
            close(eaFd);
        }
        (void)EARemoveEADir(szFolder);
        return 0;
    }
    orva::ScopeExit closeEa([&] { close(eaFd); });
    if (!S_ISDIR(st.st_mode)) {
        // A link (or file) in the folder's place goes itself; whatever it
        // points at is never walked.
        if (unlinkat(eaFd, szName, 0) != 0) {
            ORVA_ERR_SET(ORVA_ERR_EA_REMOVE);
            return -1;
        }
    } else {
        const int fd = openat(eaFd, szName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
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
        if (unlinkat(eaFd, szName, AT_REMOVEDIR) != 0) {
            ORVA_ERR_SET(ORVA_ERR_EA_REMOVE);
            return -1;
        }
    }
    (void)EARemoveEADir(szFolder);
    return 0;
}

bool Unlinked(int eaFd, const char *szName)
{
    return unlinkat(eaFd, szName, 0) == 0 || errno == ENOENT;
}

int RemoveFlatStep(const char *szPath)
{
    char szStream[ORVA_EA_PATH_BUF];
    char szResource[ORVA_EA_PATH_BUF];
    if (EAPath(ORVA_EA_MODE_FLAT, szPath, ORVA_EA_STREAM, szStream, sizeof(szStream)) != 0 ||
        EAPath(ORVA_EA_MODE_FLAT, szPath, ORVA_EA_RESOURCE, szResource, sizeof(szResource)) != 0) {
        return -1;
    }
    const char *szStreamName;
    const char *szResourceName = strrchr(szResource, '/') + 1;
    const int eaFd = EAIOpenParentDir(szStream, &szStreamName);
    if (eaFd < 0) {
        return 0;  // no "@eaDir" of ours
    }
    bool fOk = Unlinked(eaFd, szStreamName);
    if (g_fEAKeepResource) {
        fOk = false;
    } else if (!Unlinked(eaFd, szResourceName)) {
        fOk = false;
    }
    close(eaFd);
    if (!fOk) {
        ORVA_ERR_SET(ORVA_ERR_EA_REMOVE);
        return -1;
    }
    (void)EARemoveEADir(szResource);
    return 0;
}

}  // namespace

int EAIRemoveStep(const char *szPath, int mode)
{
    if (mode == ORVA_EA_MODE_FLAT) {
        return RemoveFlatStep(szPath);
    }
    char szFolder[ORVA_EA_PATH_BUF];
    if (ORVAEADirPath(ORVA_EA_MODE_FOLDER, szPath, szFolder, sizeof(szFolder)) != 0) {
        return -1;
    }
    return RemoveFolderStep(szFolder);
}
