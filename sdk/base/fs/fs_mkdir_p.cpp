/*
 * Creates a directory and its missing parents by walking a private copy of the path, cutting it
 * after each component in turn. Existing directories are kept as they are; mode and owner apply
 * only to those made here. A non-directory in the way stops the walk, or is unlinked and replaced
 * when fReplace is set.
 */
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fs_internal.h"
#include "orva/errcheck.h"
#include "orva/fs.h"

namespace {

struct Owner {
    bool fSet;
    uid_t uid;
    gid_t gid;
};

// Makes one directory; an existing one (also one made meanwhile) is fine.
int MakeOne(const char *szDir, mode_t mode, const Owner &owner)
{
    if (mkdir(szDir, mode) != 0) {
        struct stat st;
        // stat follows links, so a symbolic link to a directory counts as one.
        if (errno == EEXIST && stat(szDir, &st) == 0 && S_ISDIR(st.st_mode)) {
            return 0;
        }
        return -1;
    }
    // If chown fails, the new directory remains although the call reports failure.
    if (owner.fSet && chown(szDir, owner.uid, owner.gid) != 0) {
        return -1;
    }
    return 0;
}

}  // namespace

extern "C" int ORVAFSMkdirP(const char *szPath, const char **ppszEnd, int fReplace, uid_t uid, gid_t gid,
                            int mode)
{
    ORVA_CHECK_ARG(((void *)0) != szPath, -1);
    ORVA_CHECK_ARG(0 != *szPath, -1);
    char *szCopy = strdup(szPath);
    if (szCopy == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return -1;
    }
    orva::ScopeExit freeCopy([szCopy] { free(szCopy); });

    // A given mode applies exactly: no umask for the run.
    mode_t dirMode = 0777;
    mode_t oldMask = 0;
    if (mode != -1) {
        dirMode = static_cast<mode_t>(mode);
        oldMask = umask(0);
    }
    orva::ScopeExit restoreMask([mode, oldMask] {
        if (mode != -1) {
            umask(oldMask);
        }
    });
    // An id of -1 means not given. If only one is given, the other becomes the process's effective
    // id.
    Owner owner = {uid != static_cast<uid_t>(-1) || gid != static_cast<gid_t>(-1), uid, gid};
    if (owner.fSet) {
        owner.uid = uid != static_cast<uid_t>(-1) ? uid : geteuid();
        owner.gid = gid != static_cast<gid_t>(-1) ? gid : getegid();
    }

    size_t cbPath = strlen(szCopy);
    size_t pos = szCopy[0] == '/' ? 1 : 0;
    int ret = 0;
    while (pos < cbPath) {
        if (szCopy[pos] == '/') {  // an empty component ("a//b")
            pos++;
            continue;
        }
        size_t end = pos + strcspn(szCopy + pos, "/");
        // Trailing slashes are skipped, so "b" is last in "a/b//" as well.
        bool fLast = szCopy[end + strspn(szCopy + end, "/")] == '\0';
        char chSaved = szCopy[end];
        szCopy[end] = '\0';
        struct stat st;
        if (stat(szCopy, &st) == 0 && S_ISDIR(st.st_mode)) {
            // already there
        } else if (lstat(szCopy, &st) == 0) {
            if (!fReplace) {
                errno = fLast ? EEXIST : ENOTDIR;
                ORVA_ERR_SET(fLast ? kFsErrExists : kFsErrNotDir);
                ret = -1;
            } else if (unlink(szCopy) != 0 || MakeOne(szCopy, dirMode, owner) != 0) {
                ORVA_ERR_SET(kFsErrMkdir);
                ret = -1;
            }
        } else if (MakeOne(szCopy, dirMode, owner) != 0) {
            ORVA_ERR_SET(kFsErrMkdir);
            ret = -1;
        }
        // The separator must return before the next step: "/a" is tested first, then "/a/b".
        szCopy[end] = chSaved;
        if (ret != 0) {
            cbPath = end;  // the walk stopped at the end of this component
            break;
        }
        pos = end;
    }
    // The end is given within the caller's string, as the copy is freed on return. If "b" fails in
    // "/a/b/c", it points at "/c"; on success, at the terminator.
    if (ppszEnd != nullptr) {
        *ppszEnd = szPath + (ret == 0 ? strlen(szPath) : cbPath);
    }
    return ret;
}
