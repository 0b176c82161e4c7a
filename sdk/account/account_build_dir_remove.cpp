#include <dirent.h>
#include <errno.h>
#include <string.h>
#include <syslog.h>
#include <unistd.h>

#include "account_internal.h"

void AccountIBuildDirRemove(const char *szDir, const char *szSrc, int line)
{
    // Everything in the private directory is this build's: the engine's own
    // temporary files of a failed create too, which no list of names covers.
    DIR *pDir = opendir(szDir);
    if (pDir != nullptr) {
        while (const struct dirent *pEnt = readdir(pDir)) {
            if (strcmp(pEnt->d_name, ".") != 0 && strcmp(pEnt->d_name, "..") != 0 &&
                unlinkat(dirfd(pDir), pEnt->d_name, 0) != 0) {
                syslog(LOG_ERR, "%s:%d unlink(%s/%s) failed. errno=%d/%m", szSrc, line, szDir, pEnt->d_name, errno);
            }
        }
        closedir(pDir);
    }
    if (rmdir(szDir) != 0) {
        syslog(LOG_ERR, "%s:%d rmdir(%s) failed. errno=%d/%m", szSrc, line, szDir, errno);
    }
}
