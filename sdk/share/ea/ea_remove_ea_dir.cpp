/*
 * Removes a directory that holds nothing, or nothing but a regular file named ".cover".
 * EAIRemoveBareDirAt does the check and the removal; EARemoveEADir takes the path of something
 * inside the directory and cuts its last component. A directory found to hold anything else is
 * left as it is and gives -1.
 */
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ea_copy_internal.h"
#include "ea_internal.h"
#include "orva/ea.h"
#include "orva/errcheck.h"
#include <syslog.h>

int EAIRemoveBareDirAt(int fdDir, const char *szName, const char *szWhere)
{
    EAFd ea(EAIOpenDirAt(fdDir, szName));
    if (ea.fd < 0) {
        if (errno != ENOENT) {
            syslog(LOG_ERR, "%s:%d(%s) failed to opendir %s, reason=%s.\n", ORVA_SRC, __LINE__, "EARemoveEADir",
                   szWhere, strerror(errno));
        }
        return -1;
    }
    // closedir also closes the descriptor given to fdopendir, so the walk gets a duplicate and
    // ea.fd stays usable for fstatat and unlinkat.
    const int fdWalk = dup(ea.fd);
    DIR *pDir = fdWalk < 0 ? nullptr : fdopendir(fdWalk);
    if (pDir == nullptr) {
        if (fdWalk >= 0) {
            close(fdWalk);
        }
        return -1;
    }
    bool fOnlyCover = true;
    while (struct dirent *pEnt = readdir(pDir)) {
        if (strcmp(pEnt->d_name, ".") == 0 || strcmp(pEnt->d_name, "..") == 0) {
            continue;
        }
        struct stat st;
        // A ".cover" that is a link or a folder counts as content and keeps the directory.
        if (strcmp(pEnt->d_name, ".cover") == 0 && fstatat(ea.fd, ".cover", &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode)) {
            continue;
        }
        fOnlyCover = false;
        break;
    }
    closedir(pDir);
    if (!fOnlyCover) {
        return -1;
    }
    (void)unlinkat(ea.fd, ".cover", 0);
    return unlinkat(fdDir, szName, AT_REMOVEDIR) == 0 ? 0 : -1;
}

extern "C" int EARemoveEADir(const char *szPath)
{
    if (szPath == nullptr) {
        return -1;
    }
    char szDir[ORVA_EA_PATH_BUF + 1];
    const size_t cb = strnlen(szPath, sizeof(szDir));
    // strnlen stops at ORVA_EA_PATH_BUF + 1, so any longer path is refused here and szDir[cb]
    // stays inside the buffer.
    if (cb > ORVA_EA_PATH_BUF) {
        return -1;
    }
    memcpy(szDir, szPath, cb);
    szDir[cb] = '\0';
    char *pSlash = strrchr(szDir, '/');
    if (pSlash == nullptr) {
        return -1;
    }
    *pSlash = '\0';
    if (szDir[0] == '\0') {
        return -1;  // never the root folder
    }
    const char *szName;
    EAFd parent(EAIOpenParentDir(szDir, &szName));
    if (parent.fd < 0) {
        return -1;
    }
    return EAIRemoveBareDirAt(parent.fd, szName, szDir);
}
