/*
 * Maps the statfs magic of a path to a type code, with the working directory as an optional
 * fallback.
 */
#include <errno.h>
#include <sys/vfs.h>
#include <syslog.h>
#include <unistd.h>

#include "fs_internal.h"
#include "orva/fs.h"

extern "C" int ORVAGetFSType(const char *szPath, int fUseCwd)
{
    struct statfs st;
    int ret = -1;
    if (szPath != nullptr) {
        ret = statfs(szPath, &st);
    }
    if (ret != 0) {
        // A null path never reached statfs, so errno counts only for a real one; only ENOENT
        // permits the fallback.
        if (!fUseCwd || (szPath != nullptr && errno != ENOENT)) {
            return -1;
        }
        char szCwd[4097];
        if (getcwd(szCwd, sizeof(szCwd)) == nullptr || statfs(szCwd, &st) != 0) {
            syslog(LOG_ERR, "%s(%d) statfs failed", __func__, __LINE__);
            return -1;
        }
    }
    return ORVAFSITypeFromMagic(static_cast<uint64_t>(st.f_type));
}
