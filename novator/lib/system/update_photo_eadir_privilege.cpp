#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdint.h>
#include <stdio.h>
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
void Open777Folder(int fdSelf, const struct stat &st)
{
    fchmod(fdSelf, 0777 | (st.st_mode & (S_ISUID | S_ISGID)));
}

// Where the share is: its mount where the kernel tells mounts apart (the
// files of an overlay report the device of the layer that holds them, its
// folders the overlay's), else its device.
struct Volume {
    bool fMount = false;
    uint64_t id = 0;

    static Volume Of(int fd, const struct stat &st)
    {
        struct statx stx;
        if (statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &stx) == 0 &&
            (stx.stx_mask & STATX_MNT_ID) != 0) {
            return Volume{true, stx.stx_mnt_id};
        }
        return Volume{false, st.st_dev};
    }
};

// What is left as it is is named by its descriptor: the name may lead
// elsewhere by now.
void LogLeft(int fd, const char *szName, const char *szWhy)
{
    char szSelf[32];
    snprintf(szSelf, sizeof(szSelf), "/proc/self/fd/%d", fd);
    char szPath[PATH_MAX];
    const ssize_t cb = readlink(szSelf, szPath, sizeof(szPath) - 1);
    szPath[cb > 0 ? cb : 0] = '\0';
    ORVA_LOG("%s left as it is: %s", cb > 0 ? szPath : szName, szWhy);
}

// A folder mounted below a metadata folder is another volume's: it and
// what it holds are left as they are.
UPDTIWALKNEXT Open777Subfolder(int fdSelf, const char *szName, const struct stat &st, const Volume &share)
{
    const Volume here = Volume::Of(fdSelf, st);
    if (here.fMount != share.fMount || here.id != share.id) {
        LogLeft(fdSelf, szName, "on another device");
        return UPDTI_WALK_SKIP;
    }
    Open777Folder(fdSelf, st);
    return UPDTI_WALK_ON;
}

// Any other entry is changed only when the share's volume holds it under
// this one name: a writer of the share may have hard-linked someone else's
// file, or root's, into the folder. What is checked and what is changed is
// the one entry opened here, never the name again. O_PATH opens no FIFO or
// device for real; fchmod takes no such descriptor, its name in /proc does.
void Open777Entry(int fdParent, const char *szName, const Volume &share)
{
    const int fd = openat(fdParent, szName, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return;  // gone meanwhile
    }
    struct stat st;
    // A link or a folder put here since the walk's look is passed over.
    if (fstat(fd, &st) == 0 && !S_ISLNK(st.st_mode) && !S_ISDIR(st.st_mode)) {
        const Volume here = Volume::Of(fd, st);
        if (st.st_nlink == 1 && here.fMount == share.fMount && here.id == share.id) {
            char szSelf[32];
            snprintf(szSelf, sizeof(szSelf), "/proc/self/fd/%d", fd);
            chmod(szSelf, 0777);
        } else {
            LogLeft(fd, szName, st.st_nlink != 1 ? "more than one name" : "on another device");
        }
    }
    close(fd);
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
    struct stat stShare;
    if (fstat(fdShare, &stShare) != 0) {
        close(fdShare);
        return -1;
    }
    const Volume share = Volume::Of(fdShare, stShare);
    bool fInnerFailed = false;
    const int ret = UPDTIWalkTree(fdShare, [&fInnerFailed, share](int, const char *szName, int fdSelf,
                                                                  const struct stat &st) {
        if (fdSelf < 0 || strcmp(szName, "@eaDir") != 0) {
            return UPDTI_WALK_ON;
        }
        Open777Folder(fdSelf, st);
        if (UPDTIWalkTree(fdSelf, [share](int fdIn, const char *szIn, int fdIt, const struct stat &stIt) {
                if (fdIt >= 0) {
                    return Open777Subfolder(fdIt, szIn, stIt, share);
                }
                if (!S_ISLNK(stIt.st_mode)) {
                    Open777Entry(fdIn, szIn, share);
                }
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
