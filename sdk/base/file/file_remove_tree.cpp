#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <unordered_set>
#include <vector>

#include "orva/ownfile.h"

namespace {

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
// A tree its owner keeps changing (through a descriptor he opened before it
// was taken away) is given up after so many new looks, not chased for ever.
constexpr int kMaxLooks = 16;
// Names listed beyond those the folders met held when counted: the looks
// again at a tree its owner changed meanwhile.
constexpr unsigned long long kMarginNames = 1024;
// A folder being counted is looked at again after so many names.
constexpr unsigned long long kCountLook = 256;
// At most so many waits of a millisecond for the file clock to tick (one of
// whole seconds ticks within).
constexpr int kClockWaits = 2500;

struct Id {
    dev_t dev;
    ino_t ino;
    bool operator==(const Id &) const = default;
};

struct IdHash {
    size_t operator()(const Id &id) const { return std::hash<ino_t>()(id.ino) ^ (std::hash<dev_t>()(id.dev) << 1); }
};

bool Later(const struct timespec &a, const struct timespec &b)
{
    return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec > b.tv_nsec);
}

// What the whole removal may do, fixed by the tree as it stood when it
// began, so that an owner who keeps writing into it (through a descriptor
// opened before it was taken away) decides nothing about how long the
// caller waits. A folder first met that changed after the start ends it;
// so does one that changes while its names are counted, before anything in
// it goes; every name listed, in any look, spends one of the names counted,
// so no more names are listed than the folders held when first met (and a
// margin).
class Bound {
public:
    // Starts the clock by touching the top (its change time is the file
    // clock's now), and lets the walk begin only once that clock has moved
    // on, so that any change from then on is later than the start, not in
    // its tick. A caller that may not touch it, or whose clock does not
    // move, goes by the names alone.
    void Start(int fdTop)
    {
        struct stat st;
        m_fClock = fstat(fdTop, &st) == 0 && fchmod(fdTop, st.st_mode & 07777) == 0 && fstat(fdTop, &st) == 0;
        m_start = st.st_ctim;
        for (int i = 0; m_fClock && i < kClockWaits; i++) {
            if (fchmod(fdTop, st.st_mode & 07777) != 0 || fstat(fdTop, &st) != 0) {
                break;
            }
            if (Later(st.st_ctim, m_start)) {
                m_top = {st.st_dev, st.st_ino};  // its own touch is no change of its owner
                return;
            }
            const struct timespec pause = {0, 1000000};
            nanosleep(&pause, nullptr);
        }
        m_fClock = false;
    }
    // Checks the folder open at fd, about to be listed through pDir, and
    // gives its identity: false (EAGAIN) when it is met for the first time
    // changed since the start, or changes while it is counted. A folder
    // first met is counted by a listing of its own, then rewound.
    bool Meet(int fd, DIR *pDir, Id *pId)
    {
        struct stat st;
        if (fstat(fd, &st) != 0) {
            return false;
        }
        *pId = {st.st_dev, st.st_ino};
        if (!m_met.insert(*pId).second) {
            return true;
        }
        if (m_fClock && *pId != m_top && Later(st.st_ctim, m_start)) {
            errno = EAGAIN;
            return false;
        }
        // Its owner feeding it meanwhile would keep the listing going: it
        // is looked at again every so many names, so a change ends the count
        // within them.
        unsigned long long names = 0;
        struct dirent *pEnt;
        while ((errno = 0, pEnt = readdir(pDir)) != nullptr) {
            if (strcmp(pEnt->d_name, ".") != 0 && strcmp(pEnt->d_name, "..") != 0 && ++names % kCountLook == 0 &&
                Changed(fd, st)) {
                return false;
            }
        }
        if (errno != 0 || Changed(fd, st)) {
            return false;
        }
        rewinddir(pDir);
        m_names += names;
        return true;
    }
    // One name listed: false (EAGAIN) once the names counted and the
    // margin are spent.
    bool Spend()
    {
        if (m_names == 0) {
            errno = EAGAIN;
            return false;
        }
        m_names--;
        return true;
    }

private:
    // Whether the folder open at fd changed since it was as in met.
    static bool Changed(int fd, const struct stat &met)
    {
        struct stat st;
        if (fstat(fd, &st) != 0) {
            return true;
        }
        if (st.st_ctim.tv_sec != met.st_ctim.tv_sec || st.st_ctim.tv_nsec != met.st_ctim.tv_nsec) {
            errno = EAGAIN;
            return true;
        }
        return false;
    }

    bool m_fClock = false;
    struct timespec m_start = {};
    Id m_top = {};
    std::unordered_set<Id, IdHash> m_met;
    unsigned long long m_names = kMarginNames;
};

// One folder on the way down: what it is, its name in the folder above and
// the sub-folders still to remove. Only the deepest is open, so the
// descriptors held stay the same at any depth.
struct Level {
    Id id;
    std::string name;
    std::vector<std::string> subs;
    bool fKept = false;  // an entry in it or below was kept: it stays
};

// The caller's choice of what stays, with each entry's path below the top.
struct Keep {
    OLIBCFILEKEEPFN pfn = nullptr;
    void *pCtx = nullptr;
    int fdTop = -1;
};

// Asks the caller about the entry szName of the folder open at fd (at szRel
// below the top): OLIB_FILE_KEEP_* (a folder: its entry is let alone only
// when kept, and looked into last when asked for). Every entry goes
// without a caller.
int Ask(const Keep &keep, const std::string &prefix, int fd, const char *szName, bool *pfDir)
{
    if (keep.pfn == nullptr) {
        return OLIB_FILE_KEEP_NONE;
    }
    struct stat st;
    if (fstatat(fd, szName, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return OLIB_FILE_KEEP_NONE;  // gone meanwhile
    }
    *pfDir = S_ISDIR(st.st_mode);
    return keep.pfn(keep.pCtx, keep.fdTop, (prefix + szName).c_str(), fd, szName, &st);
}

// Meets the folder open at fd as *pLevel's, removes every entry of it that
// is no folder (a link itself, never its target) and that the caller does
// not keep, and lists the folders in pLevel->subs (those asked for last
// first, as they are taken from the back). 0, or -1.
int Scan(int fd, Level *pLevel, Bound *pBound, const Keep &keep, const std::string &prefix)
{
    const int fdList = openat(fd, ".", kDirFlags);
    DIR *pDir = fdList >= 0 ? fdopendir(fdList) : nullptr;
    if (pDir == nullptr) {
        if (fdList >= 0) {
            close(fdList);
        }
        return -1;
    }
    int ret = pBound->Meet(fd, pDir, &pLevel->id) ? 0 : -1;
    struct dirent *pEnt;
    while (ret == 0 && (errno = 0, pEnt = readdir(pDir)) != nullptr) {
        const char *szName = pEnt->d_name;
        if (strcmp(szName, ".") == 0 || strcmp(szName, "..") == 0) {
            continue;
        }
        if (!pBound->Spend()) {
            ret = -1;
            break;
        }
        // unlink refuses a folder (EISDIR), whatever the listing said.
        bool fDir = pEnt->d_type == DT_DIR;
        const int ask = Ask(keep, prefix, fd, szName, &fDir);
        if (ask == OLIB_FILE_KEEP_THIS) {
            pLevel->fKept = true;
            continue;
        }
        if (!fDir && unlinkat(fd, szName, 0) != 0) {
            fDir = errno == EISDIR;
            ret = fDir || errno == ENOENT ? 0 : -1;
        }
        if (fDir && ask == OLIB_FILE_KEEP_LAST) {
            pLevel->subs.emplace(pLevel->subs.begin(), szName);
        } else if (fDir) {
            pLevel->subs.emplace_back(szName);
        }
    }
    if (ret == 0 && errno != 0) {
        ret = -1;  // the listing broke off
    }
    const int err = errno;
    closedir(pDir);
    errno = err;
    return ret;
}

// The path below the top of the folder at the end of path, with a "/".
std::string Prefix(const std::vector<Level> &path)
{
    std::string prefix;
    for (size_t i = 1; i < path.size(); i++) {
        prefix += path[i].name + "/";
    }
    return prefix;
}

// Empties the folder open at fdTop (kept open, the descriptor of the walk's
// way back when its owner moved a folder away meanwhile) of all the caller
// does not keep. The walk goes down one folder at a time and comes back up
// through "..", which must be the folder it left: a folder moved out of the
// tree is not followed. 0 emptied, 1 something kept, or -1.
int EmptyTree(int fdTop, Bound *pBound, Keep keep)
{
    keep.fdTop = fdTop;
    for (int looks = 0; looks < kMaxLooks; looks++) {
        std::vector<Level> path(1);
        if (Scan(fdTop, &path[0], pBound, keep, "") != 0) {
            return -1;
        }
        int fd = fdTop;
        bool fLost = false;
        while (!fLost) {
            Level &level = path.back();
            if (!level.subs.empty()) {
                std::string name = std::move(level.subs.back());
                level.subs.pop_back();
                const int fdSub = openat(fd, name.c_str(), kDirFlags);
                if (fdSub < 0) {
                    // Gone, or made a link or file meanwhile: that name goes.
                    if (errno != ENOENT && ((errno != ELOOP && errno != ENOTDIR) ||
                                            (unlinkat(fd, name.c_str(), 0) != 0 && errno != ENOENT))) {
                        break;
                    }
                    continue;
                }
                // The way back is "..": only the top and this one stay open.
                if (fd != fdTop) {
                    close(fd);
                }
                fd = fdSub;
                path.push_back({{}, std::move(name), {}, false});
                if (Scan(fd, &path.back(), pBound, keep, Prefix(path)) != 0) {
                    break;
                }
                continue;
            }
            if (path.size() == 1) {
                return level.fKept ? 1 : 0;  // the top stays for the caller
            }
            const int fdUp = openat(fd, "..", kDirFlags);
            struct stat stUp;
            if (fdUp < 0 || fstat(fdUp, &stUp) != 0 || Id{stUp.st_dev, stUp.st_ino} != path[path.size() - 2].id) {
                if (fdUp >= 0) {
                    close(fdUp);
                }
                fLost = true;  // moved out of the tree: look at the top again
                continue;
            }
            if (level.fKept) {
                path[path.size() - 2].fKept = true;  // it stays, and so does the one above
            } else if (unlinkat(fdUp, level.name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
                // Filled again, or the name now holds another folder of the
                // tree: look at this folder and then at the one above again.
                const int err = errno;
                close(fdUp);
                if (err != ENOTEMPTY && err != EEXIST && err != EBUSY) {
                    errno = err;
                    break;
                }
                fLost = true;
                continue;
            }
            close(fd);
            fd = fdUp;
            path.pop_back();
        }
        const int err = errno;
        if (fd != fdTop) {
            close(fd);
        }
        if (!fLost) {
            errno = err;
            return -1;
        }
    }
    errno = EAGAIN;
    return -1;
}

int RemoveTree(const char *szPath, const Keep &keep)
{
    Bound bound;
    bool fStarted = false;
    for (int looks = 0; looks < kMaxLooks; looks++) {
        // A top that is no folder is the caller's to judge when he keeps.
        if (keep.pfn == nullptr) {
            if (unlink(szPath) == 0 || errno == ENOENT) {
                return 0;
            }
            if (errno != EISDIR) {
                return -1;
            }
        }
        const int fd = open(szPath, kDirFlags);
        if (fd < 0) {
            if (keep.pfn == nullptr && (errno == ELOOP || errno == ENOTDIR)) {
                continue;  // no folder any more
            }
            return errno == ENOENT ? 0 : -1;
        }
        if (!fStarted) {
            bound.Start(fd);
            fStarted = true;
        }
        const int ret = EmptyTree(fd, &bound, keep);
        const int err = errno;
        close(fd);
        if (ret != 0) {
            errno = err;
            return ret;
        }
        if (rmdir(szPath) == 0 || errno == ENOENT) {
            return 0;
        }
        if (errno != ENOTEMPTY && errno != EEXIST) {
            return -1;
        }
    }
    errno = EAGAIN;
    return -1;
}

}  // namespace

extern "C" int OLIBCFileRemoveTree(const char *szPath)
{
    return RemoveTree(szPath, Keep());
}

extern "C" int OLIBCFileRemoveTreeIf(const char *szPath, OLIBCFILEKEEPFN pfnKeep, void *pCtx)
{
    Keep keep;
    keep.pfn = pfnKeep;
    keep.pCtx = pCtx;
    return RemoveTree(szPath, keep);
}
