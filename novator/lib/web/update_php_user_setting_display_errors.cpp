#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include "web_internal.h"
#include "novator/steps.h"
#include "novator/updt.h"
#include "orva/errcheck.h"
#include "orva/file.h"
#include "orva/service.h"

namespace {

int OpenUserSetting()
{
    // A link at the name is refused, never written through; nor is a FIFO
    // waited on.
    const int fd = open(ORVA_SERVICE_PHP_USER_SETTING, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0 || errno != ENOENT) {
        struct stat st;
        if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
            close(fd);
            errno = EINVAL;
            return -1;
        }
        return fd;
    }
    // Empty, so whole as made; readable by the web server whatever the
    // umask.
    const int fdNew = open(ORVA_SERVICE_PHP_USER_SETTING, O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fdNew >= 0 && fchmod(fdNew, 0644) != 0) {
        close(fdNew);
        return -1;
    }
    return fdNew;
}

// The file with a line feed after its last line, in one safe rewrite: a
// failed write leaves the old file, which the key writers below take as it
// is. Takes fd.
bool AddLineFeed(int fd)
{
    FILE *fpIn = fdopen(fd, "r");
    if (fpIn == nullptr) {
        close(fd);
        return false;
    }
    OLIBFILEREWRITE rw;
    if (OLIBCFileRewriteBegin(&rw, ORVA_SERVICE_PHP_USER_SETTING, fpIn) != 0) {
        return false;
    }
    char rgb[16384];
    size_t cb;
    bool fOk = true;
    while (fOk && (cb = fread(rgb, 1, sizeof(rgb), rw.fpIn)) > 0) {
        fOk = fwrite(rgb, 1, cb, rw.fpOut) == cb;
    }
    if (!fOk || ferror(rw.fpIn) || fputc('\n', rw.fpOut) == EOF) {
        const int err = errno;
        OLIBCFileRewriteAbort(&rw);
        errno = err;
        return false;
    }
    return OLIBCFileRewriteCommit(&rw) == 0;
}

}  // namespace

extern "C" int UpdatePHPUserSettingDisplayErrors(void)
{
    const char *const szFile = ORVA_SERVICE_PHP_USER_SETTING;
    const int fd = OpenUserSetting();
    if (fd < 0) {
        ORVA_LOG("Error message: %m");
        return -1;
    }
    struct stat st;
    char c = '\n';
    if (fstat(fd, &st) == 0 && st.st_size > 0 && pread(fd, &c, 1, st.st_size - 1) == 1 && c != '\n') {
        ORVA_LOG("No end of line, add it\n");
        if (!AddLineFeed(fd)) {
            ORVA_LOG("Error message: %m");
        }
    } else {
        close(fd);
    }

    // A write that did not happen is a failure, so that the next run
    // makes it: the key read back is all that tells it what is left.
    int ret = 0;
    char szValue[4096] = "";
    if (OLIBCFileGetKeyValue(szFile, UPDT_PHP_BASEDIR_KEY, szValue, sizeof(szValue), 0) < 1) {
        ORVA_LOG("OLIBCFileGetKeyValue() failed!! szFile=[%s], szKey=[%s], orvaerr=[0x%04X]", szFile,
                 UPDT_PHP_BASEDIR_KEY, OLIBCErrGet());
    } else {
        const char *pColon = strrchr(szValue, ':');
        const bool fCase1 = pColon != nullptr && strcmp(pColon + 1, "display_errors") == 0;
        const bool fCase2 = strstr(szValue, "display_errors= Off") != nullptr;
        if (fCase1 || fCase2) {
            ORVA_LOG("Reset [%s], errorCase: %d", UPDT_PHP_BASEDIR_KEY, fCase2 ? 2 : 1);
            if (OLIBCFileSetLine(szFile, UPDT_PHP_BASEDIR_KEY, "open_basedir = ", 0) < 1) {
                ORVA_LOG("Failed to set php configuration: [%s], orvaerr=[0x%04X]", UPDT_PHP_BASEDIR_KEY,
                         OLIBCErrGet());
                ret = -1;
            }
        }
    }

    const int cch = OLIBCFileGetKeyValue(szFile, "display_errors", szValue, sizeof(szValue), 0);
    if (cch == 0) {
        if (OLIBCFileSetKeyValue(szFile, "display_errors", "Off", "%s= %s\n") < 0) {
            ORVA_LOG("Failed to set php configuration: [%s], orvaerr=[0x%04X]", "display_errors", OLIBCErrGet());
            ret = -1;
        }
    } else if (cch < 0) {
        ORVA_LOG("Get key [%s] fail, orvaerr=[0x%04X]", "display_errors", OLIBCErrGet());
    }
    ORVA_LOG("%s, err: %d", "UpdatePHPUserSettingDisplayErrors", ret);
    return ret;
}
