#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <unordered_set>
#include <vector>

#include "orva/ownfile.h"

namespace {

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
// Folders below the top held open at once (each with its second
// descriptor); deeper ones are climbed back to through "..".
constexpr size_t kWindow = 12;

struct Name {
    std::string name;
    unsigned char type;
};

struct Level {
    std::string name;        // in the folder above
    int fd = -1;             // -1 once out of the window
    int fdPeer = -1;
    bool fPeer = false;      // the visitor gave a second descriptor
    struct stat st = {};     // as entered
    struct stat stPeer = {}; // the second descriptor's
    std::vector<Name> names;
    size_t next = 0;
};

void CloseFd(int &fd)
{
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

bool Same(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A folder entered, by device and inode.
struct FolderId {
    dev_t dev;
    ino_t ino;
    bool operator==(const FolderId &o) const { return dev == o.dev && ino == o.ino; }
};

struct FolderIdHash {
    size_t operator()(const FolderId &id) const
    {
        size_t h = std::hash<ino_t>()(id.ino);
        h ^= std::hash<dev_t>()(id.dev) + 0x9E3779B9u + (h << 6) + (h >> 2);
        return h;
    }
};

// The names of the folder open at fd, without "." and "..". 0 or -1.
int List(int fd, std::vector<Name> *pNames)
{
    const int fdList = openat(fd, ".", kDirFlags);
    DIR *pDir = fdList >= 0 ? fdopendir(fdList) : nullptr;
    if (pDir == nullptr) {
        const int err = errno;
        if (fdList >= 0) {
            close(fdList);
        }
        errno = err;
        return -1;
    }
    struct dirent *pEnt;
    while ((errno = 0, pEnt = readdir(pDir)) != nullptr) {
        const char *sz = pEnt->d_name;
        if (strcmp(sz, ".") != 0 && strcmp(sz, "..") != 0) {
            pNames->push_back({sz, pEnt->d_type});
        }
    }
    const int err = errno;
    closedir(pDir);
    errno = err;
    return err == 0 ? 0 : -1;
}

// The folder above one held at fdBelow, checked to be the one met there.
int Up(int fdBelow, const struct stat &want)
{
    const int fd = fdBelow >= 0 ? openat(fdBelow, "..", kDirFlags) : -1;
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || !Same(st, want)) {
        if (fd >= 0) {
            close(fd);
        }
        errno = ESTALE;
        return -1;
    }
    return fd;
}

class Walk {
public:
    Walk(OLIBWALKFN pfn, void *pCtx) : m_pfn(pfn), m_pCtx(pCtx) {}
    ~Walk()
    {
        for (size_t i = 0; i < m_path.size(); i++) {
            if (i > 0) {
                CloseFd(m_path[i].fd);
            }
            CloseFd(m_path[i].fdPeer);
        }
    }

    int Run(int fdTop)
    {
        Level top;
        if (fstat(fdTop, &top.st) != 0 || List(fdTop, &top.names) != 0) {
            const int err = errno;
            m_fStop = Fail(0, -1, -1, "", DT_DIR, err) == OLIB_WALK_STOP;
            return m_fStop ? Stop() : Failed(err);
        }
        top.fd = fdTop;
        m_entered.insert({top.st.st_dev, top.st.st_ino});
        m_path.push_back(std::move(top));
        if (Pre(0, -1, -1) != OLIB_WALK_ON) {
            return m_fStop ? Stop() : 0;
        }
        while (!m_path.empty()) {
            const size_t depth = m_path.size() - 1;
            Level &level = m_path.back();
            if (level.next < level.names.size()) {
                const Name &name = level.names[level.next++];
                if (Entry(depth, name) != 0) {
                    return Stop();
                }
                continue;
            }
            if (Leave(depth) != 0) {
                return Stop();
            }
        }
        return m_err == 0 ? 0 : Failed(m_err);
    }

private:
    int Visit(OLIBWALKENTRY *pEnt) { return m_pfn(m_pCtx, pEnt); }

    int Fail(size_t depth, int fdDir, int fdPeerDir, const char *szName, unsigned char type, int err)
    {
        OLIBWALKENTRY ent = {OLIB_WALK_FAIL, static_cast<int>(depth), fdDir, fdPeerDir, szName, type, -1, -1,
                             nullptr, err, -1};
        const int rc = Visit(&ent);
        if (rc == OLIB_WALK_ON && m_err == 0) {
            m_err = err;  // counted against the walk; SKIP passes it over
        }
        return rc;
    }

    int Stop()
    {
        errno = m_fStop ? ECANCELED : (m_err != 0 ? m_err : EIO);
        return -1;
    }

    static int Failed(int err)
    {
        errno = err;
        return -1;
    }

    // The PRE visit of the deepest level, its parent's descriptors given.
    int Pre(size_t depth, int fdDir, int fdPeerDir)
    {
        Level &level = m_path.back();
        OLIBWALKENTRY ent = {OLIB_WALK_PRE, static_cast<int>(depth), fdDir, fdPeerDir, level.name.c_str(), DT_DIR,
                             level.fd, -1, &level.st, 0, -1};
        const int rc = Visit(&ent);
        if (ent.fdPeerNew >= 0) {
            level.fdPeer = ent.fdPeerNew;
            level.fPeer = fstat(level.fdPeer, &level.stPeer) == 0;
        }
        if (rc == OLIB_WALK_ON) {
            return rc;
        }
        m_fStop = rc == OLIB_WALK_STOP;
        Pop();
        return rc;
    }

    void Pop()
    {
        Level &level = m_path.back();
        if (m_path.size() > 1) {
            CloseFd(level.fd);
        }
        CloseFd(level.fdPeer);
        m_path.pop_back();
    }

    // One listed name of the deepest folder: 0, or -1 to stop the walk.
    int Entry(size_t depth, const Name &name)
    {
        Level &level = m_path.back();
        unsigned char type = name.type;
        if (type == DT_UNKNOWN) {
            struct stat st;
            if (fstatat(level.fd, name.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                const int err = errno;
                return Fail(depth + 1, level.fd, level.fdPeer, name.name.c_str(), DT_UNKNOWN, err) ==
                               OLIB_WALK_STOP
                           ? (m_fStop = true, -1)
                           : 0;
            }
            type = S_ISREG(st.st_mode)   ? DT_REG
                   : S_ISDIR(st.st_mode) ? DT_DIR
                   : S_ISLNK(st.st_mode) ? DT_LNK
                   : S_ISFIFO(st.st_mode) ? DT_FIFO
                   : S_ISSOCK(st.st_mode) ? DT_SOCK
                   : S_ISCHR(st.st_mode)  ? DT_CHR
                                          : DT_BLK;
        }
        OLIBWALKENTRY ent = {OLIB_WALK_ENTRY, static_cast<int>(depth + 1), level.fd, level.fdPeer,
                             name.name.c_str(), type, -1, -1, nullptr, 0, -1};
        const int rc = Visit(&ent);
        if (rc == OLIB_WALK_STOP) {
            m_fStop = true;
            return -1;
        }
        if (rc != OLIB_WALK_ON || type != DT_DIR) {
            return 0;
        }
        Level sub;
        sub.name = name.name;
        sub.fd = openat(level.fd, sub.name.c_str(), kDirFlags);
        if (sub.fd < 0 || fstat(sub.fd, &sub.st) != 0 || !Unmet(sub.st) || List(sub.fd, &sub.names) != 0) {
            const int err = errno;
            CloseFd(sub.fd);
            if (Fail(depth + 1, level.fd, level.fdPeer, sub.name.c_str(), DT_DIR, err) == OLIB_WALK_STOP) {
                m_fStop = true;
                return -1;
            }
            return 0;
        }
        const int fdDir = level.fd, fdPeerDir = level.fdPeer;
        m_path.push_back(std::move(sub));
        // Out of the window: the folder that far up is climbed back to.
        if (m_path.size() > kWindow + 1) {
            Level &far = m_path[m_path.size() - 1 - kWindow];
            CloseFd(far.fd);
            CloseFd(far.fdPeer);
        }
        return Pre(depth + 1, fdDir, fdPeerDir) == OLIB_WALK_STOP ? -1 : 0;
    }

    // Each folder is entered once per walk, wherever it is met: one met
    // again was moved meanwhile (a copy would take it twice, and an owner
    // moving his folders ahead of the walk would lead it on without end).
    bool Unmet(const struct stat &st)
    {
        if (!m_entered.insert({st.st_dev, st.st_ino}).second) {
            errno = ESTALE;
            return false;
        }
        return true;
    }

    // The deepest folder is done: its parent is held again (through ".."
    // when out of the window), then its POST. 0, or -1 to stop the walk.
    int Leave(size_t depth)
    {
        Level &level = m_path.back();
        int fdDir = -1, fdPeerDir = -1;
        if (depth > 0) {
            Level &up = m_path[depth - 1];
            if (up.fd < 0 && (up.fd = Up(level.fd, up.st)) < 0) {
                Lost(depth);
                return -1;
            }
            if (up.fPeer && up.fdPeer < 0 && (up.fdPeer = Up(level.fdPeer, up.stPeer)) < 0) {
                Lost(depth);
                return -1;
            }
            fdDir = up.fd;
            fdPeerDir = up.fdPeer;
        }
        OLIBWALKENTRY ent = {OLIB_WALK_POST, static_cast<int>(depth), fdDir, fdPeerDir, level.name.c_str(), DT_DIR,
                             level.fd, level.fdPeer, &level.st, 0, -1};
        const int rc = Visit(&ent);
        Pop();
        if (rc == OLIB_WALK_STOP) {
            m_fStop = true;
            return -1;
        }
        return 0;
    }

    // The way up is not the way down: the folder was moved out of the tree.
    void Lost(size_t depth)
    {
        (void)Fail(depth, -1, -1, m_path.back().name.c_str(), DT_DIR, ESTALE);
        m_err = ESTALE;
    }

    OLIBWALKFN m_pfn;
    void *m_pCtx;
    std::vector<Level> m_path;
    std::unordered_set<FolderId, FolderIdHash> m_entered;
    int m_err = 0;
    bool m_fStop = false;
};

}  // namespace

extern "C" int OLIBCFileWalkTree(int fdTop, OLIBWALKFN pfnVisit, void *pCtx)
{
    if (fdTop < 0 || pfnVisit == nullptr) {
        errno = EINVAL;
        return -1;
    }
    Walk walk(pfnVisit, pCtx);
    return walk.Run(fdTop);
}
