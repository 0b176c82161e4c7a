/*
 * Clears a folder of temporary files left by rewrites that did not end, and returns how many went.
 * An entry is picked by the form of its name, then has to be a regular file whose lock can be had
 * at once. What fails a test or cannot be removed is passed over without ending the sweep.
 */
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string_view>

#include "file_internal.h"
#include "orva/errcheck.h"

using namespace orva::file;

namespace {

// "<name>" kszRewriteInfix and mkstemp's letters and digits, nothing after.
bool IsRewriteTemporary(std::string_view name)
{
    const std::string_view infix(kszRewriteInfix);
    // With "<=" at least one character must stand before the infix.
    if (name.size() <= infix.size() + kcchRewriteRandom) {
        return false;
    }
    const std::string_view random = name.substr(name.size() - kcchRewriteRandom);
    for (char c : random) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) {
            return false;
        }
    }
    return name.substr(name.size() - kcchRewriteRandom - infix.size(), infix.size()) == infix;
}

// Removes the entry when it is still the regular file that was examined and
// no rewrite holds its lock: a live rewrite keeps it locked to its end.
bool RemoveIfLeftover(int fdDir, const char *szName)
{
    struct stat st;
    if (fstatat(fdDir, szName, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
        return false;
    }
    // Should the name have become a link or a pipe since the look, the open neither follows the
    // one nor waits on the other.
    const int fd = openat(fdDir, szName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat stOpen;
    bool fRemoved = false;
    // Same device and inode: the file opened is the one examined. LOCK_NB makes a held lock a
    // refusal, not a wait.
    if (fstat(fd, &stOpen) == 0 && stOpen.st_dev == st.st_dev && stOpen.st_ino == st.st_ino &&
        flock(fd, LOCK_EX | LOCK_NB) == 0) {
        fRemoved = unlinkat(fdDir, szName, 0) == 0;
    }
    close(fd);
    return fRemoved;
}

}  // namespace

extern "C" int OLIBCFileRewriteSweep(const char *szDir)
{
    ORVA_CHECK_ARG_QUIET(szDir != nullptr, -1);
    const int fdDir = open(szDir, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fdDir < 0) {
        // A folder that does not exist holds no leftovers, so this counts as 0 removed.
        if (errno == ENOENT) {
            return 0;
        }
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        return -1;
    }
    DIR *pDir = fdopendir(fdDir);
    if (pDir == nullptr) {
        close(fdDir);
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        return -1;
    }
    int nRemoved = 0;
    while (const struct dirent *pEnt = readdir(pDir)) {
        if (IsRewriteTemporary(pEnt->d_name) && RemoveIfLeftover(fdDir, pEnt->d_name)) {
            ORVA_LOG("removed [%s/%s], left by a rewrite that did not end", szDir, pEnt->d_name);
            nRemoved++;
        }
    }
    // Closes fdDir too, which the stream took over at fdopendir.
    closedir(pDir);
    return nRemoved;
}
