#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "orva/errcheck.h"
#include "userset_internal.h"

namespace {

// Mode and owner through a descriptor of the folder itself: a link planted
// in its place would hand its target to the user.
void OwnFolder(const char *szPath, const ORVAUSER *pUser, bool fCreated)
{
    const int fd = open(szPath, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        ORVA_LOG("chown user home folder failed.");
        return;
    }
    if (fCreated && fchmod(fd, 0755) != 0) {
        ORVA_LOG("chmod user home folder failed. errno:%d", errno);
    }
    if (fchown(fd, pUser->uid, pUser->gid) != 0) {
        ORVA_LOG("chown user home folder failed.");
    }
    close(fd);
}

}  // namespace

void UserSetHomeFolder(const char *szRoot, const char *rgfSelected, const char **rgszOldNames, ORVAUSER **rgpUsers,
                       int n)
{
    if (szRoot == nullptr || rgfSelected == nullptr || rgszOldNames == nullptr || rgpUsers == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return;
    }
    for (int i = 0; i < n; i++) {
        const ORVAUSER *pUser = rgpUsers[i];
        if (!rgfSelected[i] || pUser == nullptr) {
            continue;
        }
        const char *szOld = rgszOldNames[i];
        char szNew[524];
        const int cchNew = snprintf(szNew, sizeof(szNew), "%s/%s", szRoot, pUser->szName);
        if (cchNew < 0 || cchNew >= static_cast<int>(sizeof(szNew))) {
            ORVA_LOG("home folder path of %s too long.", pUser->szName);
            continue;
        }
        if (szOld == nullptr) {
            bool fCreated = true;
            if (mkdir(szNew, 0755) != 0) {
                if (errno != EEXIST) {
                    ORVA_LOG("mkdir user home folder failed. errno:%d, message:%m", errno);
                    return;
                }
                fCreated = false;
            }
            OwnFolder(szNew, pUser, fCreated);
        } else if (strcmp(szOld, pUser->szName) != 0) {
            char szFrom[524];
            const int cchFrom = snprintf(szFrom, sizeof(szFrom), "%s/%s", szRoot, szOld);
            if (cchFrom < 0 || cchFrom >= static_cast<int>(sizeof(szFrom))) {
                ORVA_LOG("home folder path of %s too long.", szOld);
                continue;
            }
            UserFolderMove(szFrom, szNew, 0, ORVA_SRC, __LINE__);
        }
    }
}
