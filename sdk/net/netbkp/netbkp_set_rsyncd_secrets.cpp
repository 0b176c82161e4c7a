/*
 * Stores an account's secret as a "name:secret" line. A missing secrets file is created with that
 * line, an existing one goes through NetBkpSecretsRewrite. Past the argument check, owner and mode
 * are reset in each case, and a failure there fails the call.
 */
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <syslog.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "netbkp_internal.h"
#include "netbkp_secrets_file.h"
#include "orva/errcheck.h"

namespace {

// A new secrets file: private from the start, its final owner and mode set
// before the secret reaches it. On failure the half-made file is removed.
int CreateWithLine(const std::string &line)
{
    // With O_EXCL, a file that appeared since the caller's lstat makes this fail instead of being
    // overwritten.
    int fd = open(ORVA_NETBKP_SECRETS, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        int err = errno;
        syslog(LOG_ERR, "%s %s(%d): fopen(%s, \"w\") failed! error_code[%d]=[%m]", ORVA_SRC, "NetBackupSetRsyncdSecrets",
               __LINE__, ORVA_NETBKP_SECRETS, err);
        return -1;
    }
    // Keeps the first failure: the steps after it are skipped, and close still runs but cannot
    // replace it.
    int err = 0;
    if (fchown(fd, 0, ORVA_NETBKP_SECRETS_GID) != 0 || fchmod(fd, 0640) != 0) {
        err = errno;
    }
    // write may take only a part: if 12 of 20 bytes go out, the next round sends the other 8.
    for (size_t off = 0; err == 0 && off < line.size();) {
        ssize_t cb = write(fd, line.data() + off, line.size() - off);
        if (cb < 0 && errno == EINTR) {
            continue;
        }
        // A write of 0 bytes becomes EIO, since the loop would otherwise never advance.
        if (cb <= 0) {
            err = cb < 0 ? errno : EIO;
        }
        off += cb > 0 ? static_cast<size_t>(cb) : 0;
    }
    if (err == 0 && fsync(fd) != 0) {
        err = errno;
    }
    if (close(fd) != 0 && err == 0) {
        err = errno;
    }
    if (err != 0) {
        // close may have changed errno, which %m reads.
        errno = err;
        syslog(LOG_ERR, "%s: %s(%d) - writing %s failed! error_code[%d]=[%m]", ORVA_SRC, "NetBackupSetRsyncdSecrets",
               __LINE__, ORVA_NETBKP_SECRETS, err);
        // A half-made file left behind would be taken by the next call as an existing one to
        // rewrite.
        unlink(ORVA_NETBKP_SECRETS);
        return -1;
    }
    return 0;
}

}  // namespace

int NetBackupSetRsyncdSecrets(const char *szOldName, const char *szNewName, const char *szSecret)
{
    if (szNewName == nullptr || szSecret == nullptr) {
        syslog(LOG_ERR, "%s %s(%d) : bad argument", ORVA_SRC, __func__, __LINE__);
        return -1;
    }
    // No line feed here: the rewrite adds its own, and only the create path appends one.
    std::string line = std::string(szNewName) + ":" + szSecret;
    int ret = 0;
    struct stat st;
    if (lstat(ORVA_NETBKP_SECRETS, &st) != 0) {
        int err = errno;
        if (err == ENOENT) {
            ret = CreateWithLine(line + "\n");
        } else {
            syslog(LOG_ERR, "%s %s(%d): stat(%s) failed! error_code[%d]=[%m]", ORVA_SRC, __func__, __LINE__,
                   ORVA_NETBKP_SECRETS, err);
            ret = -1;
        }
    } else {
        // One line per account: the old name's line (a rename) or the new
        // name's own is replaced, any other line of either name dropped.
        const char *szDrop = szOldName != nullptr && strcmp(szOldName, szNewName) != 0 ? szOldName : nullptr;
        // Renaming ann to bob passes "ann" as the name to drop, so bob's line takes the place of
        // ann's when bob has none. Both 0 (appended) and 1 (replaced) are success.
        int n = NetBkpSecretsRewrite(szDrop, szNewName, line.c_str());
        if (n < 0) {
            if (szOldName != nullptr) {
                syslog(LOG_ERR, "%s %s(%d):can not set %s's password", ORVA_SRC, __func__, __LINE__, szNewName);
            } else {
                syslog(LOG_ERR, "%s %s(%d):can not add %s's password", ORVA_SRC, __func__, __LINE__, szNewName);
            }
            ret = -1;
        }
    }
    explicit_bzero(line.data(), line.size());
    // Runs after a failure too, and can only turn ret into -1, not clear an earlier error.
    if (NetBkpSecretsResetMode() != 0) {
        ret = -1;
    }
    return ret;
}
