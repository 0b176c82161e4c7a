#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "orva/errcheck.h"
#include "userset_internal.h"

namespace {

// The home is taken as the entry of its name in the homes folder held,
// never followed: others may write the homes share and put a link or a
// folder of theirs at the name. One made here is made private first and
// opened up only once it is known to be root's own: a folder swapped in
// right after it was made is left as it is, not handed to the user.
void OwnFolder(int fdRoot, const char *szName, const ORVAUSER *pUser, bool fCreated)
{
    const int fd = openat(fdRoot, szName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || (fCreated && (st.st_uid != geteuid() || (st.st_mode & 07777) != 0700))) {
        ORVA_LOG("chown user home folder failed.");
        if (fd >= 0) {
            close(fd);
        }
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
    int fdRoot = -1;
    orva::ScopeExit closeRoot([&fdRoot] {
        if (fdRoot >= 0) {
            close(fdRoot);
        }
    });
    for (int i = 0; i < n; i++) {
        const ORVAUSER *pUser = rgpUsers[i];
        if (!rgfSelected[i] || pUser == nullptr) {
            continue;
        }
        const char *szOld = rgszOldNames[i];
        char szNew[524];
        const int cchNew = snprintf(szNew, sizeof(szNew), "%s/%s", szRoot, pUser->szName);
        if (cchNew < 0 || cchNew >= static_cast<int>(sizeof(szNew)) || strchr(pUser->szName, '/') != nullptr) {
            ORVA_LOG("home folder path of %s too long.", pUser->szName);
            continue;
        }
        if (szOld == nullptr) {
            fdRoot = fdRoot >= 0 ? fdRoot : open(szRoot, O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
            bool fCreated = true;
            if (fdRoot < 0 || mkdirat(fdRoot, pUser->szName, 0700) != 0) {
                if (fdRoot < 0 || errno != EEXIST) {
                    ORVA_LOG("mkdir user home folder failed. errno:%d, message:%m", errno);
                    return;
                }
                fCreated = false;
            }
            OwnFolder(fdRoot, pUser->szName, pUser, fCreated);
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
