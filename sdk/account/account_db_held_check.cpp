#include "account_internal.h"

int AccountIDBHeldCheck(OLIBBDB *pHeld, const struct stat *pStLive)
{
    // A rebuild by another process renames a new file over the path. The
    // mark it leaves in the old file may be hidden by the pages this handle
    // has cached, the inode is not.
    struct stat stHeld;
    const int fd = pHeld->db->fd(pHeld->db);
    if (fd >= 0 && fstat(fd, &stHeld) == 0 &&
        (stHeld.st_dev != pStLive->st_dev || stHeld.st_ino != pStLive->st_ino)) {
        return 1;
    }
    const int deprecated = OLIBCBdbDeprecatedGet(pHeld);
    if (deprecated < 0) {
        return -1;
    }
    return deprecated == 1 ? 1 : 0;
}
