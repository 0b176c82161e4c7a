/*
 * Rewrites the rsync secrets file and restores its owner and mode. NetBkpSecretsRewrite reads the
 * whole file, finds the new line's place in one pass and writes the lines to keep in a second,
 * then commits or aborts. It leaves owner and mode alone, so its callers run
 * NetBkpSecretsResetMode afterwards.
 */
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <syslog.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "netbkp_internal.h"
#include "netbkp_secrets_file.h"
#include "orva/errcheck.h"
#include "orva/file.h"

namespace {

// The colon must follow the name at once: "bob" owns "bob:x" but not "bobby:x". Case counts, and a
// null name owns no line.
bool IsLineOf(std::string_view line, const char *szName)
{
    if (szName == nullptr) {
        return false;
    }
    size_t cb = strlen(szName);
    return line.size() > cb && line.compare(0, cb, szName) == 0 && line[cb] == ':';
}

}  // namespace

int NetBkpSecretsRewrite(const char *szDropName, const char *szKeepName, const char *szNewLine)
{
    int fd = open(ORVA_NETBKP_SECRETS, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    FILE *fpIn = fd >= 0 ? fdopen(fd, "r") : nullptr;
    if (fpIn == nullptr) {
        // fdopen takes over the descriptor only when it succeeds.
        if (fd >= 0) {
            close(fd);
        }
        return -1;
    }
    OLIBFILEREWRITE rw;
    if (OLIBCFileRewriteBegin(&rw, ORVA_NETBKP_SECRETS, fpIn) != 0) {
        return -1;
    }
    std::string text;
    char rgBuf[4096];
    size_t cb;
    while ((cb = fread(rgBuf, 1, sizeof(rgBuf), rw.fpIn)) > 0) {
        text.append(rgBuf, cb);
    }
    explicit_bzero(rgBuf, sizeof(rgBuf));
    // fread returns 0 at the end and on an error alike; without this test a partly read file would
    // be committed as the whole.
    bool fOk = !ferror(rw.fpIn);
    // Where the new line goes: the first line of the kept name, else of the
    // dropped one.
    std::string_view all(text);
    size_t offPlace = std::string_view::npos;
    // The kept name is searched through the whole file first. With "a:1" and "b:2", dropping a and
    // keeping b gives offset 4, although a stands earlier.
    for (const char *szName : {szKeepName, szDropName}) {
        for (size_t off = 0; off < all.size() && offPlace == std::string_view::npos;) {
            size_t lf = all.find('\n', off);
            size_t end = lf == std::string_view::npos ? all.size() : lf + 1;
            if (IsLineOf(all.substr(off, end - off), szName)) {
                offPlace = off;
            }
            off = end;
        }
        if (offPlace != std::string_view::npos) {
            break;
        }
    }
    bool fPlaced = false;
    for (size_t off = 0; fOk && off < all.size();) {
        size_t lf = all.find('\n', off);
        size_t end = lf == std::string_view::npos ? all.size() : lf + 1;
        std::string_view line = all.substr(off, end - off);
        if (off == offPlace && szNewLine != nullptr) {
            fOk = fputs(szNewLine, rw.fpOut) != EOF && fputc('\n', rw.fpOut) != EOF;
            fPlaced = true;
        } else if (!IsLineOf(line, szKeepName) && !IsLineOf(line, szDropName)) {
            // A last line without a line feed gets one, or an appended line would run into it.
            fOk = fwrite(line.data(), 1, line.size(), rw.fpOut) == line.size() &&
                  (line.back() == '\n' || fputc('\n', rw.fpOut) != EOF);
        }
        off = end;
    }
    if (fOk && szNewLine != nullptr && !fPlaced) {
        fOk = fputs(szNewLine, rw.fpOut) != EOF && fputc('\n', rw.fpOut) != EOF;
    }
    explicit_bzero(text.data(), text.size());
    if (!fOk) {
        OLIBCFileRewriteAbort(&rw);
        return -1;
    }
    if (OLIBCFileRewriteCommit(&rw) != 0) {
        return -1;
    }
    // A pure removal returns 0 even when it dropped lines, as only a placed line counts.
    return fPlaced ? 1 : 0;
}

int NetBkpSecretsResetMode(void)
{
    int fd = open(ORVA_NETBKP_SECRETS, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    // The group is changed before the mode, so the group read right is not granted to a former
    // group.
    if (fd < 0 || fchown(fd, 0, ORVA_NETBKP_SECRETS_GID) != 0 || fchmod(fd, 0640) != 0) {
        int err = errno;
        syslog(LOG_ERR, "%s %s(%d): chmod/chown(%s) failed! error_code[%d]=[%m]", ORVA_SRC, __func__, __LINE__,
               ORVA_NETBKP_SECRETS, err);
        if (fd >= 0) {
            close(fd);
        }
        return -1;
    }
    close(fd);
    return 0;
}
