#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include "core_internal.h"

namespace {

// Deeper trees are no shares or packages: the walk keeps one descriptor a
// level and would run out of them.
constexpr int kMaxDepth = 200;

struct Walk {
    const UPDTIWALKFN &fnVisit;
    int err = 0;
    bool fStop = false;

    void Fail(int e)
    {
        if (err == 0) {
            err = e;
        }
    }

    void Folder(int fdDir, int depth)
    {
        if (depth > kMaxDepth) {
            Fail(ELOOP);
            return;
        }
        const int fdList = dup(fdDir);
        DIR *pDir = fdList >= 0 ? fdopendir(fdList) : nullptr;
        if (pDir == nullptr) {
            Fail(errno);
            if (fdList >= 0) {
                close(fdList);
            }
            return;
        }
        rewinddir(pDir);
        for (;;) {
            errno = 0;
            const struct dirent *pEnt = readdir(pDir);
            if (pEnt == nullptr) {
                if (errno != 0) {
                    Fail(errno);
                }
                break;
            }
            if (strcmp(pEnt->d_name, ".") == 0 || strcmp(pEnt->d_name, "..") == 0) {
                continue;
            }
            Entry(fdDir, pEnt->d_name, depth);
            if (fStop) {
                break;
            }
        }
        closedir(pDir);
    }

    void Entry(int fdDir, const char *szName, int depth)
    {
        struct stat st;
        if (fstatat(fdDir, szName, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            return;  // gone meanwhile
        }
        int fdSelf = -1;
        if (S_ISDIR(st.st_mode)) {
            fdSelf = openat(fdDir, szName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (fdSelf < 0) {
                if (errno != ENOENT && errno != ELOOP && errno != ENOTDIR) {
                    Fail(errno);
                }
                return;  // gone or swapped for something else meanwhile
            }
            if (fstat(fdSelf, &st) != 0) {
                Fail(errno);
                close(fdSelf);
                return;
            }
        }
        const UPDTIWALKNEXT next = fnVisit(fdDir, szName, fdSelf, st);
        if (next == UPDTI_WALK_STOP) {
            Fail(ECANCELED);
            fStop = true;
        } else if (next == UPDTI_WALK_ON && fdSelf >= 0) {
            Folder(fdSelf, depth + 1);
        }
        if (fdSelf >= 0) {
            close(fdSelf);
        }
    }
};

}  // namespace

int UPDTIWalkTree(int fdDir, const UPDTIWALKFN &fnVisit)
{
    Walk walk{fnVisit};
    walk.Folder(fdDir, 0);
    if (walk.err != 0) {
        errno = walk.err;
        return -1;
    }
    return 0;
}
