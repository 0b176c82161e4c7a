#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "orva/errcheck.h"
#include "orva/share_move.h"
#include "share_move_internal.h"

extern "C" int ShareMoveParentDirMake(const char *szPath, const char *szName)
{
    (void)szName;
    char szParent[orvashmove::kPath];
    if (szPath == nullptr || ShareMoveParentDirGet(szPath, szParent, sizeof(szParent)) != 0 || szParent[0] == '\0') {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    struct stat st;
    if (lstat(szParent, &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            return 0;
        }
        // A file or a link in the way: a link would lead the folder anywhere.
        (void)unlink(szParent);
    }
    if (mkdir(szParent, 0700) != 0) {
        const int err = errno;
        ORVA_ERR_SET(err == ENOSPC ? ORVA_ERR_NO_SPACE : ORVA_ERR_COPY_TMP_PREPARE);
        errno = err;
        ORVA_LOG("Failed to mkdir : %s , reason=%m", szParent);
        return -1;
    }
    // The mode whatever the umask.
    (void)chmod(szParent, 0700);
    return 0;
}
