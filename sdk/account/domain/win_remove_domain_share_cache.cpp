#include <dirent.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include "orva/domain.h"

extern "C" int ORVAWinRemoveDomainShareCache(void)
{
    DIR *pDir = opendir("/tmp/webfm");
    if (pDir == nullptr) {
        return -1;
    }
    // Removed through the folder's descriptor: a name is never followed
    // anywhere else.
    const int fdDir = dirfd(pDir);
    while (const struct dirent *pEnt = readdir(pDir)) {
        if (strstr(pEnt->d_name, "webfm.domain.validshare") != nullptr) {
            unlinkat(fdDir, pEnt->d_name, 0);
        }
    }
    closedir(pDir);
    return 0;
}
