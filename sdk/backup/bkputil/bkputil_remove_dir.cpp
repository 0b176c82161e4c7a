/*
 * Deletes a path with everything below it; a path that does not exist counts as success. A file or
 * link is unlinked directly. For a directory, OLIBCFileWalkTree calls Removal::Visit through
 * VisitRemoval, which unlinks entries on the way and removes subfolders when the walk leaves them.
 * The top folder is removed last, by ORVABkpRemoveDir itself. The first failure stops the walk, so
 * part of the tree may already be gone.
 */
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "bkputil_internal.h"
#include "orva/ownfile.h"

namespace {

// Removes what the walk meets, a folder once emptied. Paths are only for the
// log: every step goes through the walk's held folders, so neither depth nor
// a long path nor a folder swapped for a link leads elsewhere.
struct Removal {
    std::string top;
    std::vector<std::string> below;  // the folders entered under the top
    // Set once Stop has logged a failure, so that ORVABkpRemoveDir does not log a second one.
    bool fLogged = false;

    // Rebuilds a full path for the log: top "/tmp/a" with below holding "b" and the name "c" gives
    // "/tmp/a/b/c".
    std::string PathOf(const char *szName) const
    {
        std::string path = top;
        for (const std::string &name : below) {
            path += "/" + name;
        }
        return path + "/" + szName;
    }

    enum What { kOpen, kStat, kUnlink, kRemove };

    // Logs the failed step and returns the code that ends the walk, so callers can return its
    // result directly.
    int Stop(What what, const char *szName)
    {
        const std::string path = PathOf(szName);
        switch (what) {
        case kOpen:
            BKP_LOG(BKP_LOG_GENERAL, "opendir %s failed.", path.c_str());
            break;
        case kStat:
            BKP_LOG(BKP_LOG_GENERAL, "stat %s failed.", path.c_str());
            break;
        case kUnlink:
            BKP_LOG(BKP_LOG_GENERAL, "unlink %s failed.", path.c_str());
            break;
        case kRemove:
            BKP_LOG(BKP_LOG_GENERAL, "Remove %s failed.", path.c_str());
            break;
        }
        fLogged = true;
        return OLIB_WALK_STOP;
    }

    int Visit(OLIBWALKENTRY *pEnt)
    {
        switch (pEnt->kind) {
        case OLIB_WALK_ENTRY:
            // Folders are left alone at this point, since they can only be removed once empty; the
            // walk enters them and OLIB_WALK_POST removes them.
            if (pEnt->type == DT_DIR) {
                return OLIB_WALK_ON;
            }
            // ENOENT is accepted because an entry deleted by someone else is already in the wanted
            // state.
            if (unlinkat(pEnt->fdDir, pEnt->szName, 0) != 0 && errno != ENOENT) {
                return Stop(kUnlink, pEnt->szName);
            }
            return OLIB_WALK_ON;
        case OLIB_WALK_PRE:
            // Depth 0 is the top folder, whose path is already in top; adding it would double it
            // in logged paths.
            if (pEnt->depth > 0) {
                below.emplace_back(pEnt->szName);
            }
            return OLIB_WALK_ON;
        case OLIB_WALK_POST:
            // The top folder has to outlast the walk, and ORVABkpRemoveDir removes it by path
            // afterwards.
            if (pEnt->depth == 0) {
                return OLIB_WALK_ON;
            }
            // Popped before the removal so that a logged path is the parent plus this name, not
            // the name twice. It also balances the push made in OLIB_WALK_PRE.
            below.pop_back();
            if (unlinkat(pEnt->fdDir, pEnt->szName, AT_REMOVEDIR) != 0 && errno != ENOENT) {
                return Stop(kRemove, pEnt->szName);
            }
            return OLIB_WALK_ON;
        default:
            // Gone meanwhile: nothing left to remove.
            if (pEnt->err == ENOENT) {
                return OLIB_WALK_SKIP;
            }
            return Stop(pEnt->type == DT_DIR ? kOpen : kStat, pEnt->szName);
        }
    }
};

// Plain function for the walk's callback, which hands back the Removal passed as context.
int VisitRemoval(void *pCtx, OLIBWALKENTRY *pEnt)
{
    return static_cast<Removal *>(pCtx)->Visit(pEnt);
}

}  // namespace

extern "C" int ORVABkpRemoveDir(const char *szPath)
{
    if (szPath == nullptr) {
        BKP_LOG(BKP_LOG_GENERAL, "Input bad parameter.");
        return -1;
    }
    struct stat st;
    // lstat does not follow links, so a link to a folder is itself unlinked below and the folder
    // it points to is kept.
    if (lstat(szPath, &st) != 0) {
        if (errno == ENOENT) {
            return 0;
        }
        BKP_LOG(BKP_LOG_GENERAL, "stat %s failed.", szPath);
        return -1;
    }
    if (!S_ISDIR(st.st_mode)) {
        if (unlink(szPath) != 0 && errno != ENOENT) {
            BKP_LOG(BKP_LOG_GENERAL, "unlink %s failed.", szPath);
            return -1;
        }
        return 0;
    }
    // O_NOFOLLOW makes the open fail if the folder was replaced by a link after the lstat above.
    int fd = open(szPath, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        BKP_LOG(BKP_LOG_GENERAL, "opendir %s failed.", szPath);
        return -1;
    }
    Removal removal{szPath, {}};
    const int ret = OLIBCFileWalkTree(fd, VisitRemoval, &removal);
    close(fd);
    if (ret != 0) {
        // Covers a walk that failed without going through Stop, which would otherwise leave no log
        // line.
        if (!removal.fLogged) {
            BKP_LOG(BKP_LOG_GENERAL, "opendir %s failed.", szPath);
        }
        return -1;
    }
    // Fails if the folder is not empty, for example when a file was added behind the walk.
    if (rmdir(szPath) != 0) {
        BKP_LOG(BKP_LOG_GENERAL, "Remove %s failed.", szPath);
        return -1;
    }
    return 0;
}
