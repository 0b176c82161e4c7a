#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>
#include <string>

#include "file_aside.h"
#include "orva/errcheck.h"
#include "orva/ownfile.h"

namespace {

using orva::file::Aside;

bool SameTime(const struct timespec &a, const struct timespec &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The entry itself, with the content it had: device, inode, kind, size and
// modification time.
bool SameContent(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && (a.st_mode & S_IFMT) == (b.st_mode & S_IFMT) &&
           a.st_size == b.st_size && SameTime(a.st_mtim, b.st_mtim);
}

// Whether the entry as it stands (stNow) is the one read, unchanged since:
// an account cannot set a change time, so any later one means changed,
// but for the removal here of another name of it (its own change time then).
bool Unchanged(const struct stat &stNow, const struct stat &stRead, const Aside &aside)
{
    if (!SameContent(stNow, stRead)) {
        return false;
    }
    if (SameTime(stNow.st_ctim, stRead.st_ctim)) {
        return true;
    }
    for (const Aside::Proven &p : aside.proven) {
        if (p.dev == stNow.st_dev && p.ino == stNow.st_ino && SameTime(p.ctimRead, stRead.st_ctim) &&
            SameTime(p.ctimNow, stNow.st_ctim)) {
            return true;
        }
    }
    return false;
}

// A file with other names: what its removal here left, so that those names
// prove unchanged when they come.
void Remember(Aside *pAside, const struct stat &stRead, const struct stat &stLeft)
{
    for (Aside::Proven &p : pAside->proven) {
        if (p.dev == stLeft.st_dev && p.ino == stLeft.st_ino) {
            p.ctimRead = stRead.st_ctim;
            p.ctimNow = stLeft.st_ctim;
            return;
        }
    }
    pAside->proven.push_back({stLeft.st_dev, stLeft.st_ino, stRead.st_ctim, stLeft.st_ctim});
}

// A free name beside szName for what cannot go back under it: the name, cut
// to fit at a character's start, and ".kept-<pid>-<n>".
std::string FreeName(const char *szName, int n)
{
    char szSuffix[48];
    snprintf(szSuffix, sizeof(szSuffix), ".kept-%d-%d", static_cast<int>(getpid()), n);
    size_t cb = strlen(szName);
    const size_t cbMax = NAME_MAX - strlen(szSuffix);
    if (cb > cbMax) {
        cb = cbMax;
        while (cb > 0 && (static_cast<unsigned char>(szName[cb]) & 0xC0) == 0x80) {
            cb--;
        }
    }
    return std::string(szName, cb) + szSuffix;
}

// Takes the entry szName of the private folder back to fdDir: under its
// own name when that is free, else under a free one beside it (logged);
// when neither can be had it stays there (logged, the folder kept).
void PutBack(Aside *pAside, int fdDir, const char *szName, const char *szWhy)
{
    if (renameat2(pAside->fdPriv, szName, fdDir, szName, RENAME_NOREPLACE) == 0) {
        return;
    }
    int err = errno;
    for (int n = 0; err == EEXIST && n < 100; n++) {
        const std::string free = FreeName(szName, n);
        if (renameat2(pAside->fdPriv, szName, fdDir, free.c_str(), RENAME_NOREPLACE) == 0) {
            ORVA_LOG("kept %s (%s) as %s: its name was taken meanwhile", szName, szWhy, free.c_str());
            return;
        }
        err = errno;
    }
    pAside->fKeep = true;
    ORVA_LOG("kept %s (%s) in the private folder %s: it cannot go back, errno=%d/%s", szName, szWhy,
             pAside->privName.c_str(), err, strerror(err));
}

}  // namespace

extern "C" int OLIBCFileRemoveIfSame(int fdDir, const char *szName, const struct stat *pstRead,
                                     OLIBFILEASIDE *pAside)
{
    if (szName == nullptr || szName[0] == '\0' || strchr(szName, '/') != nullptr || strcmp(szName, ".") == 0 ||
        strcmp(szName, "..") == 0 || pstRead == nullptr || S_ISDIR(pstRead->st_mode)) {
        errno = EINVAL;
        return -1;
    }
    Aside own;
    Aside *const p = pAside == nullptr ? &own
                                       : static_cast<Aside *>(pAside->pState != nullptr
                                                                  ? pAside->pState
                                                                  : (pAside->pState = new (std::nothrow) Aside));
    if (p == nullptr) {
        errno = ENOMEM;
        return -1;
    }
    // A private folder of this call's own, or one beside the entry (in a
    // folder that may have to go next), goes with this removal.
    struct OwnEnd {
        Aside *p;
        bool fOwn;
        ~OwnEnd()
        {
            if (fOwn || p->fBeside) {
                const int err = errno;
                (void)p->End();
                errno = err;
            }
        }
    } ownEnd{p, pAside == nullptr};
    (void)ownEnd;

    struct stat stName;
    if (fstatat(fdDir, szName, &stName, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno == ENOENT ? 1 : -1;
    }
    if (!Unchanged(stName, *pstRead, *p)) {
        errno = ESTALE;
        return 1;  // another entry, or changed: never moved
    }
    // Out of the account's reach before the last look: in root's private
    // folder no one can put anything else under the name.
    int fdPriv = p->Priv(fdDir, stName.st_dev, false);
    int rc = fdPriv < 0 ? -1 : renameat2(fdDir, szName, fdPriv, szName, RENAME_NOREPLACE);
    if (rc != 0 && (fdPriv < 0 || errno == EXDEV)) {
        // Another mount of the same file system above (a bind mount): a
        // private folder beside the entry is on its mount.
        fdPriv = p->Priv(fdDir, stName.st_dev, true);
        rc = fdPriv < 0 ? -1 : renameat2(fdDir, szName, fdPriv, szName, RENAME_NOREPLACE);
    }
    if (rc != 0) {
        return errno == ENOENT ? 1 : -1;  // gone meanwhile: nothing taken
    }
    // The rename set the change time: what stands is the entry looked at
    // (device and inode), with the content it had then.
    struct stat stTaken;
    if (fstatat(fdPriv, szName, &stTaken, AT_SYMLINK_NOFOLLOW) != 0) {
        const int err = errno;
        PutBack(p, fdDir, szName, "cannot be looked at");
        errno = err;
        return -1;
    }
    if (!SameContent(stTaken, stName)) {
        PutBack(p, fdDir, szName, "not the entry copied");
        errno = ESTALE;
        return 1;
    }
    // Its other names stay: what this removal leaves is looked at through
    // the entry itself.
    const int fdLeft = stTaken.st_nlink > 1 ? openat(fdPriv, szName, O_PATH | O_NOFOLLOW | O_CLOEXEC) : -1;
    if (unlinkat(fdPriv, szName, 0) != 0) {
        const int err = errno;
        if (fdLeft >= 0) {
            close(fdLeft);
        }
        PutBack(p, fdDir, szName, "cannot be removed");
        errno = err;
        return -1;
    }
    struct stat stLeft;
    if (fdLeft >= 0) {
        if (fstat(fdLeft, &stLeft) == 0 && stLeft.st_nlink > 0) {
            Remember(p, *pstRead, stLeft);
        }
        close(fdLeft);
    }
    return 0;
}
