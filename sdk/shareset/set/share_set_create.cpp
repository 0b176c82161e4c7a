#include <sys/stat.h>
#include <syslog.h>

#include "orva/bdb.h"
#include "orva/errcheck.h"
#include "orva/share.h"
#include "share_dir_internal.h"
#include "share_internal.h"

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
    const char *szPath = pShare->szPath;
    const int state = ORVAShareCheckFolderState(szPath);
    if (state < 0) {
        ORVA_ERR_SET(ORVA_ERR_STAT);
        return -1;
    }
    if (state == 0) {
        // Whatever stands there (a file, a dangling name) gives way to the
        // folder; the path was checked to lie on a volume.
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
    if (chmod(szPath, 0777) != 0) {
        ORVA_LOG("Failed to chmod 0777 [%s], errno=%m", szPath);
    }
    return ORVAShareDBSet(pShareDb, nullptr, pShare);
}
