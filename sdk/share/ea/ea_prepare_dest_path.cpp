/*
 * Readies the destination "@eaDir" of a file: the folder is made or an existing one taken and, in
 * folder mode, the per-file folder inside is remade empty. EAIPrepareDest leaves the caller owning
 * the descriptors, with *pfdFolder set in folder mode only; EAPrepareDestPath keeps them to itself
 * and gives back the path.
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

int EAIPrepareDest(int mode, const EAName &entry, int *pfdEa, int *pfdFolder)
{
    char szBuf[ORVA_EA_PATH_BUF];
    if (ORVAEADirPath(mode, entry.szPath, szBuf, sizeof(szBuf)) != 0) {
        ORVA_LOG("Failed to get EA path of %s.\n", entry.szPath);
        return -1;
    }
    int fMade = 0;
    EAFd ea(EAIMakeDirAt(entry.fd, ORVA_EA_DIR, true, &fMade));
    if (ea.fd < 0) {
        ORVA_LOG("%s is not a folder.", szBuf);
        return -1;
    }
    // A failed ACL on a newly made folder stops folder mode only; other modes go on.
    if (fMade && EAIApplyDirAcl(ea.fd) != 0 && mode == ORVA_EA_MODE_FOLDER) {
        return -1;
    }
    if (mode == ORVA_EA_MODE_FOLDER) {
        // An existing per-file folder is emptied by making it anew.
        const char *szName = EAILast(szBuf);
        struct stat st;
        const bool fExisted = fstatat(ea.fd, szName, &st, AT_SYMLINK_NOFOLLOW) == 0;
        if (fExisted && !S_ISDIR(st.st_mode)) {
            ORVA_LOG("%s is not a folder.", szBuf);
            return -1;
        }
        if (fExisted && EAIRemoveTree(ea.fd, szName) != 0) {
            ORVA_LOG("Failed to rm -rf %s.\n", szBuf);
            return -1;
        }
        // With fTakeExisting false, a folder put at this name since the removal makes the call
        // fail instead of being used.
        const int fd = EAIMakeDirAt(ea.fd, szName, false, &fMade);
        if (fd < 0) {
            ORVA_LOG("%s is not a folder.", szBuf);
            return -1;
        }
        if (fExisted) {
            (void)EAIApplyDirAcl(fd);
        }
        *pfdFolder = fd;
    }
    *pfdEa = ea.fd;
    // The descriptor now belongs to the caller, so ea must no longer close it.
    ea.fd = -1;
    return 0;
}

extern "C" int EAPrepareDestPath(int mode, const char *szPath, char *szBuf, int size)
{
    if (szPath == nullptr || szBuf == nullptr || size < 1) {
        return -1;
    }
    // szBuf is filled before anything is made, so it may hold the path even when the result is -1.
    if (ORVAEADirPath(mode, szPath, szBuf, size) != 0) {
        ORVA_LOG("Failed to get EA path of %s.\n", szPath);
        return -1;
    }
    EAName entry;
    if (entry.Open(szPath) < 0) {
        ORVA_LOG("%s is not a folder.", szBuf);
        return -1;
    }
    EAFd ea, folder;
    return EAIPrepareDest(mode, entry, &ea.fd, &folder.fd);
}

