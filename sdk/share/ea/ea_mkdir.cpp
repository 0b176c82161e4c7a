#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ea_copy_internal.h"
#include "ea_internal.h"
#include "orva/ea.h"
#include "orva/errcheck.h"
#include "orva/proc.h"

namespace {

// Makes szName 0777 in the folder dirFd (AT_FDCWD: szName as a path).
// 1 made now, with the very folder made open in *pfd; 0 an existing real
// folder (*pfd -1); -1 failure (nothing followed: a link or a non-folder in
// the way is a failure and stays as it is).
int EAMakeDirAt(int dirFd, const char *szName, int *pfd)
{
    *pfd = -1;
    if (mkdirat(dirFd, szName, 0777) != 0) {
        struct stat st;
        if (errno == EEXIST && fstatat(dirFd, szName, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
            return 0;
        }
        ORVA_ERR_SET(ORVA_ERR_EA_MKDIR);
        return -1;
    }
    // The folder is opened again by its name in a folder others may write:
    // only root's own is the one just made (another account's put in its
    // place is left alone). The mode must not depend on the caller's umask.
    int fd = openat(dirFd, szName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || st.st_uid != 0 || fchmod(fd, 0777) != 0) {
        if (fd >= 0) {
            close(fd);
        }
        ORVA_ERR_SET(ORVA_ERR_EA_CHMOD);
        return -1;
    }
    *pfd = fd;
    return 1;
}

int EAMkdirAsRoot(int fCreateParent, const char *szPath)
{
    int fd = -1;
    orva::ScopeExit closeFd([&] {
        if (fd >= 0) {
            close(fd);
        }
    });
    if (!fCreateParent) {
        int made = EAMakeDirAt(AT_FDCWD, szPath, &fd);
        if (made == 1) {
            (void)EAIApplyDirAcl(fd);
        }
        return made < 0 ? -1 : 0;
    }
    const char *pSlash = strrchr(szPath, '/');
    ORVA_CHECK_ARG_QUIET(pSlash != nullptr && pSlash[1] != '\0', -1);
    char *szParent = strndup(szPath, (size_t)(pSlash - szPath));
    if (szParent == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return -1;
    }
    orva::ScopeExit freeParent([&] { free(szParent); });
    int made = szParent[0] == '\0' ? 0 : EAMakeDirAt(AT_FDCWD, szParent, &fd);
    if (made < 0 || (made == 1 && EAIApplyDirAcl(fd) != 0)) {
        return -1;
    }
    // The child is made inside the folder checked (the one made, or the
    // existing one opened without following a link).
    if (fd < 0) {
        fd = open(szParent[0] == '\0' ? "/" : szParent, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            ORVA_ERR_SET(ORVA_ERR_EA_MKDIR);
            return -1;
        }
    }
    int fdChild = -1;
    made = EAMakeDirAt(fd, pSlash + 1, &fdChild);
    if (fdChild >= 0) {
        close(fdChild);
    }
    return made < 0 ? -1 : 0;
}

}  // namespace

extern "C" int ORVAEAMkdir(int fCreateParent, const char *szPath)
{
    ORVA_CHECK_ARG_QUIET(szPath != nullptr && szPath[0] != '\0', -1);
    uid_t euid = geteuid();
    if (euid != 0 && seteuid(0) != 0) {
        ORVA_ERR_SET(ORVA_ERR_EA_MKDIR);
        return -1;
    }
    int ret = EAMkdirAsRoot(fCreateParent, szPath);
    if (euid != 0 && seteuid(euid) != 0) {
        ORVA_ERR_SET(ORVA_ERR_EA_MKDIR);
        ret = -1;
    }
    return ret;
}

int EAIApplyDirAcl(int fd)
{
    if (faccessat(AT_FDCWD, ORVA_EA_ACL_TOOL, X_OK, AT_EACCESS) != 0) {
        ORVA_ERR_SET(ORVA_ERR_PROC_EXEC);
        return -1;
    }
    // The tool acts on the folder held, whatever stands at its name by now.
    const int fdTool = fcntl(fd, F_DUPFD, 3);
    if (fdTool < 0) {
        ORVA_ERR_SET(ORVA_ERR_PROC_EXEC);
        return -1;
    }
    char szName[32];
    snprintf(szName, sizeof(szName), "/proc/self/fd/%d", fdTool);
    const int rc = OLIBCProcExec(ORVA_EA_ACL_TOOL, "-set-eadir-acl", szName, nullptr, nullptr) < 0 ? -1 : 0;
    close(fdTool);
    return rc;
}

int EAIMakeDirAt(int fdParent, const char *szName, bool fTakeExisting, int *pfMade)
{
    for (int attempt = 0; attempt < 4; ++attempt) {
        const bool fMade = mkdirat(fdParent, szName, 0777) == 0;
        if (!fMade && (errno != EEXIST || !fTakeExisting)) {
            break;
        }
        const int fd = EAIOpenDirAt(fdParent, szName);
        if (fd < 0 && errno == ENOENT) {
            continue;  // taken away since
        }
        struct stat st;
        // Only root's own folder is written into: one another account made
        // (in a sticky "@tmp" too) may hold his links and files.
        if (fd < 0 || fstat(fd, &st) != 0 || st.st_uid != 0 || (fMade && fchmod(fd, 0777) != 0)) {
            if (fd >= 0) {
                ORVA_LOG("%s is not root's folder, not used.", szName);
                close(fd);
            }
            break;
        }
        *pfMade = fMade ? 1 : 0;
        return fd;
    }
    ORVA_ERR_SET(ORVA_ERR_EA_MKDIR);
    return -1;
}

