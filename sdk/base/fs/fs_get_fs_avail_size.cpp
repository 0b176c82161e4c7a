/*
 * Multiplies the blocks open to unprivileged users by the block size; 0 means either no space or a
 * failure.
 */
#include <sys/vfs.h>

#include "orva/errcheck.h"
#include "orva/fs.h"

extern "C" uint64_t ORVAGetFSAvailSize(const char *szPath)
{
    if (szPath == nullptr) {
        syslog(LOG_ERR, "%s(%d)bad parameter", ORVA_SRC, __LINE__);
        return 0;
    }
    struct statfs st;
    if (statfs(szPath, &st) != 0) {
        return 0;
    }
    return static_cast<uint64_t>(st.f_bavail) * static_cast<uint64_t>(st.f_bsize);
}
