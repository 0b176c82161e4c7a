// Faults of the calls that make and remove names: mkdir, unlink, rmdir
// (FK_OP_MKDIR, FK_OP_UNLINK, FK_OP_RMDIR), matched on the absolute path;
// unlinks (remove too) are numbered by the cut switch; an act laid after an
// unlink or a mkdir (fk_after_call.cpp) comes once the name is gone or made.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fakekernel_internal.h"

namespace {

int (*s_real_mkdir)(const char *, mode_t);
int (*s_real_mkdirat)(int, const char *, mode_t);
int (*s_real_unlink)(const char *);
int (*s_real_unlinkat)(int, const char *, int);
int (*s_real_rmdir)(const char *);


// The path of a name relative to a folder descriptor, for the fault match.
const char *AtPath(int dirfd, const char *szPath, char *szBuf, size_t cbBuf)
{
    if (szPath == nullptr || szPath[0] == '/' || dirfd == AT_FDCWD) {
        return szPath;
    }
    char szDir[PATH_MAX];
    const char *szD = FkFdPath(dirfd, szDir, sizeof(szDir));
    if (szD == nullptr) {
        return szPath;
    }
    size_t cb = strlen(szD);
    snprintf(szBuf, cbBuf, "%s%s%s", szD, cb > 0 && szD[cb - 1] == '/' ? "" : "/", szPath);
    return szBuf;
}

int Fail(int err)
{
    errno = err;
    return -1;
}

// The act laid after a file's unlink, once it is gone.
int AfterUnlink(int ret, const char *szPath)
{
    if (ret == 0 && FkAfterCallLaid(FK_AFTER_UNLINK)) {
        FkAfterCall(FK_AFTER_UNLINK, szPath, -1);
    }
    return ret;
}

// The act laid after a folder is made, once it stands.
int AfterMkdir(int ret, const char *szPath)
{
    if (ret == 0 && FkAfterCallLaid(FK_AFTER_MKDIR)) {
        FkAfterCall(FK_AFTER_MKDIR, szPath, -1);
    }
    return ret;
}

}  // namespace

extern "C" {

int mkdir(const char *szPath, mode_t mode)
{
    if (int err = FkCheckPath(FK_OP_MKDIR, szPath)) {
        return Fail(err);
    }
    return AfterMkdir(REAL(mkdir)(szPath, mode), szPath);
}

int mkdirat(int dirfd, const char *szPath, mode_t mode)
{
    char szBuf[PATH_MAX];
    const char *szAt = AtPath(dirfd, szPath, szBuf, sizeof(szBuf));
    if (int err = FkCheckPath(FK_OP_MKDIR, szAt)) {
        return Fail(err);
    }
    return AfterMkdir(REAL(mkdirat)(dirfd, szPath, mode), szAt);
}

int unlink(const char *szPath)
{
    if (int err = FkCutPath(FK_CUT_UNLINK, AT_FDCWD, szPath)) {
        return Fail(err);
    }
    if (int err = FkCheckPath(FK_OP_UNLINK, szPath)) {
        return Fail(err);
    }
    return AfterUnlink(REAL(unlink)(szPath), szPath);
}

int unlinkat(int dirfd, const char *szPath, int flags)
{
    char szBuf[PATH_MAX];
    const FkOp op = (flags & AT_REMOVEDIR) != 0 ? FK_OP_RMDIR : FK_OP_UNLINK;
    if (int err = op == FK_OP_UNLINK ? FkCutPath(FK_CUT_UNLINK, dirfd, szPath) : 0) {
        return Fail(err);
    }
    const char *szAt = AtPath(dirfd, szPath, szBuf, sizeof(szBuf));
    if (int err = FkCheckPath(op, szAt)) {
        return Fail(err);
    }
    const int ret = REAL(unlinkat)(dirfd, szPath, flags);
    return op == FK_OP_UNLINK ? AfterUnlink(ret, szAt) : ret;
}

// The C library's remove unlinks (or removes a folder) inside itself.
int remove(const char *szPath)
{
    if (int err = FkCutPath(FK_CUT_UNLINK, AT_FDCWD, szPath)) {
        return Fail(err);
    }
    struct stat st;
    if (lstat(szPath, &st) == 0 && !S_ISDIR(st.st_mode)) {
        if (int err = FkCheckPath(FK_OP_UNLINK, szPath)) {
            return Fail(err);
        }
    }
    static int (*s_real_remove)(const char *);
    return REAL(remove)(szPath);
}

int rmdir(const char *szPath)
{
    if (int err = FkCheckPath(FK_OP_RMDIR, szPath)) {
        return Fail(err);
    }
    return REAL(rmdir)(szPath);
}

}  // extern "C"
