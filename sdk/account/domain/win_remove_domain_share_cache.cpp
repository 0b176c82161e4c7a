#include <dirent.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include "orva/domain.h"

extern "C" int ORVAWinRemoveDomainShareCache(void)
{
    // Anyone may put a link to another folder at this name under "/tmp":
    // only the real folder is emptied.
    const int fd = open("/tmp/webfm", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    DIR *pDir = fd >= 0 ? fdopendir(fd) : nullptr;
    if (pDir == nullptr) {
        if (fd >= 0) {
            close(fd);
        }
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
