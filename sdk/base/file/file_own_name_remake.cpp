#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "orva/errcheck.h"
#include "orva/ownfile.h"

namespace {

// Only root may make entries here, and only its owner may open the folder,
// so no user can hold its lock.
constexpr char kLockDir[] = "/var/run/orva-own-names";
constexpr int kTries = 4;

// The lock of all makers and takers, or -1 with errno where the caller
// cannot have it (a caller other than root never can).
int Lock()
{
    if (mkdir(kLockDir, 0700) != 0 && errno != EEXIST) {
        return -1;
    }
    const int fd = open(kLockDir, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    struct stat st;
    int err = 0;
    if (fstat(fd, &st) != 0) {
        err = errno;
    } else if (st.st_uid != geteuid() || (st.st_mode & 077) != 0) {
        err = EPERM;  // one others may open: they could hold its lock
    } else {
        while (flock(fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                err = errno;
                break;
            }
        }
    }
    if (err != 0) {
        close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

// The entry at szPath when the caller takes it as it stands: its
// descriptor, or -1 with errno ENOENT (missing), a refusal (ELOOP, ENOTDIR,
// EISDIR, EINVAL, EPERM) or another failure.
int Look(const char *szPath, const OLIBFILEOWNNAME &name)
{
    const int flags = (name.fDir ? O_RDONLY | O_DIRECTORY : (name.oflags & O_ACCMODE) | O_NOCTTY) | O_NOFOLLOW |
                      O_NONBLOCK | O_CLOEXEC;
    const int fd = open(szPath, flags);
    if (fd < 0) {
        if (errno == ENXIO) {
            errno = EINVAL;  // a FIFO without reader or a socket
        }
        return -1;
    }
    struct stat st;
    int err = 0;
    if (fstat(fd, &st) != 0) {
        err = errno;
    } else if (name.fDir ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode)) {
        err = name.fDir ? ENOTDIR : EINVAL;
    } else if (st.st_uid != geteuid() || (!name.fDir && st.st_nlink != 1) || !name.pfnOwn(&st)) {
        err = EPERM;
    } else if (!name.fDir && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        err = errno;
    }
    if (err != 0) {
        close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

bool IsRefusal(int err)
{
    return err == ELOOP || err == ENOTDIR || err == EISDIR || err == EINVAL || err == EPERM;
}

// Makes the entry at szPath, private until it has its mode. The
// descriptor, or -1 (EEXIST: something stands there).
int Make(const char *szPath, const OLIBFILEOWNNAME &name)
{
    int fd;
    if (name.fDir) {
        if (mkdir(szPath, 0700) != 0) {
            return -1;
        }
        fd = open(szPath, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    } else {
        fd = open(szPath, (name.oflags & O_ACCMODE) | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
    }
    if (fd < 0) {
        return -1;
    }
    if (fchmod(fd, name.mode & 07777) != 0) {
        const int err = errno;
        close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

// The private folder entries are moved aside into, next to szPath (a rename
// stays on its file system): made on first use.
class Aside {
public:
    explicit Aside(const char *szPath) : m_path(szPath) {}
    Aside(const Aside &) = delete;
    Aside &operator=(const Aside &) = delete;
    ~Aside()
    {
        if (m_fd >= 0) {
            close(m_fd);
        }
    }
    // Moves what stands at the name into the folder: 0 (ENOENT: nothing
    // stood there), or -1.
    int Take(const OLIBFILEOWNNAME &name)
    {
        if (m_fd < 0) {
            m_dir = m_path + ".XXXXXX";
            if (mkdtemp(m_dir.data()) == nullptr) {
                m_dir.clear();
                return -1;
            }
            m_fd = open(m_dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (m_fd < 0) {
                return -1;
            }
        }
        const std::string taken = std::to_string(m_n);
        if (renameat(AT_FDCWD, m_path.c_str(), m_fd, taken.c_str()) != 0) {
            return errno == ENOENT ? 0 : -1;
        }
        m_n++;
        // Made meanwhile by a maker that does not come here: put back, or,
        // when the name holds something new by now, swapped with that.
        if (Takes(taken, name)) {
            ORVA_LOG("put back %s, made meanwhile", m_path.c_str());
            if (renameat2(m_fd, taken.c_str(), AT_FDCWD, m_path.c_str(), RENAME_NOREPLACE) == 0) {
                m_n--;
            } else if (renameat2(m_fd, taken.c_str(), AT_FDCWD, m_path.c_str(), RENAME_EXCHANGE) != 0 ||
                       Takes(taken, name)) {
                m_fKeep = true;  // never removed: another process's own
                ORVA_LOG("kept %s/%s, made meanwhile for %s", m_dir.c_str(), taken.c_str(), m_path.c_str());
            }
        }
        return 0;
    }
    // Removes what was moved aside, and the folder.
    void Clear()
    {
        if (m_dir.empty() || m_fKeep) {
            return;
        }
        for (int i = 0; i < m_n; i++) {
            const std::string moved = m_dir + "/" + std::to_string(i);
            if (OLIBCFileRemoveTree(moved.c_str()) != 0) {
                ORVA_LOG("failed to remove %s, taken from %s, errno=%m", moved.c_str(), m_path.c_str());
                return;
            }
        }
        if (rmdir(m_dir.c_str()) != 0) {
            ORVA_LOG("failed to remove %s, errno=%m", m_dir.c_str());
        }
    }

private:
    // Whether the entry moved aside as taken is one the caller takes.
    bool Takes(const std::string &taken, const OLIBFILEOWNNAME &name) const
    {
        const std::string moved = m_dir + "/" + taken;
        const int fd = Look(moved.c_str(), name);
        if (fd < 0) {
            return false;
        }
        close(fd);
        return true;
    }

    std::string m_path;
    std::string m_dir;
    int m_fd = -1;
    int m_n = 0;  // entries moved aside, named "0", "1", ...
    bool m_fKeep = false;
};

}  // namespace

extern "C" int OLIBCFileOwnNameRemake(const char *szPath, const OLIBFILEOWNNAME *pName, int fTakeAway)
{
    ORVA_CHECK_ARG(((void *)0) != szPath, -1);
    ORVA_CHECK_ARG(((void *)0) != pName, -1);
    ORVA_CHECK_ARG(((void *)0) != pName->pfnOwn, -1);
    Aside aside(szPath);
    const int fdLock = Lock();
    // Root without the lock takes nothing away (another root process may be
    // making the entry this moment): its own entry and a new one need none.
    const int errLock = fdLock < 0 && geteuid() == 0 ? errno : 0;
    int fd = -1;
    int err = EAGAIN;
    for (int i = 0; i < kTries && fd < 0; i++) {
        // Looked at again: another process may have made it by now.
        fd = Look(szPath, *pName);
        if (fd >= 0) {
            break;
        }
        err = errno;
        if (err == ENOENT) {
            fd = Make(szPath, *pName);
            err = fd < 0 ? errno : 0;
            if (fd < 0 && err != EEXIST) {
                break;
            }
            continue;
        }
        if (!IsRefusal(err) || !fTakeAway) {
            break;
        }
        if (errLock != 0) {
            err = errLock;
            errno = err;
            ORVA_LOG("failed to lock %s, errno=%m: %s not taken away", kLockDir, szPath);
            break;
        }
        if (aside.Take(*pName) != 0) {
            err = errno;
            break;
        }
        err = EAGAIN;
    }
    if (fdLock >= 0) {
        close(fdLock);
    }
    // The name holds the caller's own by now: what was taken away may take
    // long to remove, and no one waits on it.
    aside.Clear();
    if (fd < 0) {
        errno = err;
    }
    return fd;
}
