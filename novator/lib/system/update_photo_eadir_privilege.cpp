#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include "../../core/core_internal.h"
#include "novator/steps.h"
#include "novator/updt.h"
#include "orva/errcheck.h"

namespace {

// As "chmod 777" sets it: a folder keeps its set-id bits.
void Open777(int fdParent, const char *szName, int fdSelf, const struct stat &st)
{
    if (fdSelf >= 0) {
        fchmod(fdSelf, 0777 | (st.st_mode & (S_ISUID | S_ISGID)));
    } else if (!S_ISLNK(st.st_mode)) {
        // Never through a link, also one swapped in since the look.
        fchmodat(fdParent, szName, 0777, AT_SYMLINK_NOFOLLOW);
    }
}

}  // namespace

// Every folder named "@eaDir" below the photo share, with all it holds,
// gets mode 0777. Writers of the share may swap any of them for a link
// while this runs: the walk opens each folder relative to its parent
// without following a link and changes it through its own descriptor, so
// nothing outside the share is ever changed. Like the walk of "find", a
// folder that cannot be read fails the step, a mode that cannot be
// changed does not.
extern "C" int UpdatePhotoEadirPrivilege(void)
{
    // The share itself may be a link to its volume.
    const int fdShare = open("/var/services/photo/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fdShare < 0) {
        return -1;
    }
    bool fInnerFailed = false;
    const int ret = UPDTIWalkTree(fdShare, [&fInnerFailed](int fdParent, const char *szName, int fdSelf,
                                                           const struct stat &st) {
        if (fdSelf < 0 || strcmp(szName, "@eaDir") != 0) {
            return UPDTI_WALK_ON;
        }
        Open777(fdParent, szName, fdSelf, st);
        if (UPDTIWalkTree(fdSelf, [](int fdIn, const char *szIn, int fdIt, const struct stat &stIt) {
                Open777(fdIn, szIn, fdIt, stIt);
                return UPDTI_WALK_ON;
            }) != 0) {
            fInnerFailed = true;
        }
        return UPDTI_WALK_SKIP;
    });
    close(fdShare);
    if (ret != 0 || fInnerFailed) {
        return -1;
    }
    ORVA_LOG("%s", "UpdatePhotoEadirPrivilege");
    return 0;
}
