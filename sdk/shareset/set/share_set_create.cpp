#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include "orva/bdb.h"
#include "orva/errcheck.h"
#include "orva/service.h"
#include "orva/share.h"
#include "orva/share_set.h"
#include "shareset_internal.h"
#include "share_set_internal.h"

namespace {

// szPath as a folder of mode 0777: whatever else stands there (a file, a
// dangling name) gives way; the path was checked to lie on a volume. 0 or -1.
int FolderMake(const char *szPath)
{
    const int state = ORVAShareCheckFolderState(szPath);
    if (state < 0) {
        ORVA_ERR_SET(ORVA_ERR_STAT);
        return -1;
    }
    if (state == 0) {
        struct stat st;
        if (lstat(szPath, &st) == 0 && ShareDirRemoveTree(szPath) != 0) {
            ORVA_LOG("Failed to remove [%s]", szPath);
        }
        if (mkdir(szPath, 0777) != 0) {
            ORVA_LOG("Failed to mkdir , path=%s\n", szPath);
            ORVA_ERR_SET(ORVA_ERR_WRITE);
            return -1;
        }
    }
    // File systems without modes (FAT) refuse it; the share still works.
    // Set on the folder itself: the parent may be a share every account
    // writes, where a link may have taken the folder's name meanwhile.
    const int fd = open(szPath, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 || fchmod(fd, 0777) != 0) {
        ORVA_LOG("Failed to chmod 0777 [%s], errno=%m", szPath);
    }
    if (fd >= 0) {
        close(fd);
    }
    return 0;
}

}  // namespace

extern "C" int ShareCreate(ORVASHAREDB *pShareDb, ORVASHARE *pShare)
{
    if (pShareDb == nullptr || pShare == nullptr || pShare->szName == nullptr || pShare->szPath == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    char szKey[OLIB_BDB_KEY_NAME_SIZE];
    const int cbKey = ShareIKeyOfName(pShare->szName, szKey);
    if (cbKey <= 1) {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    if (ORVAShareDBCheckExists(pShareDb, szKey, cbKey - 1) == 1) {
        ORVA_LOG("Share named %s exised", pShare->szName);
        ORVA_ERR_SET(ORVA_ERR_SHARE_EXISTS);
        return -1;
    }
    // A new encrypted share starts locked: the caller then makes its key
    // and unlocks it; a mounted one would have nothing mounted.
    const uint32_t enc = pShare->status & ORVA_SHARE_ENC_MASK;
    if (enc != 0 && enc != ORVA_SHARE_ENC_LOCKED) {
        ORVA_LOG("Share [%s] can only be created locked", pShare->szName);
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    if (FolderMake(pShare->szPath) != 0) {
        return -1;
    }
    if ((pShare->status & ORVA_SHARE_ENC_MOUNTED) != 0) {
        if (ShareWriteBioDisable(pShare->szPath) != 0) {
            ORVA_LOG("Failed to Check and Set write bio of share[%s]", pShare->szPath);
        }
        char szEncPath[4096];
        if (ShareSetEncPathGet(pShare, szEncPath, sizeof(szEncPath)) != 0 || FolderMake(szEncPath) != 0) {
            return -1;
        }
    }
    return ORVAShareDBSet(pShareDb, nullptr, pShare);
}
