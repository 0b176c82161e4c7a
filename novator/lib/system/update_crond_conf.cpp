#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <syslog.h>
#include <unistd.h>

#include <string_view>

#include "novator/steps.h"
#include "novator/updt.h"
#include "orva/crontab.h"
#include "orva/errcheck.h"
#include "orva/file.h"

namespace {

// The old clean-up command as a basic regular expression reads it: the
// backslash makes the asterisk literal, the dot stands for any character
// but NUL.
bool HoldsHtmlCleanUp(std::string_view line)
{
    static constexpr std::string_view kHead = "/bin/rm -f /var/log/*";
    static constexpr std::string_view kTail = "html";
    for (size_t at = line.find(kHead); at != std::string_view::npos; at = line.find(kHead, at + 1)) {
        const size_t tail = at + kHead.size() + 1;
        if (tail <= line.size() && line[tail - 1] != '\0' && line.substr(tail, kTail.size()) == kTail) {
            return true;
        }
    }
    return false;
}

}  // namespace

// The old build dropped these lines with two greps whose output went over
// the crontab through a fixed name in "/tmp"; the lines are filtered here
// through the safe rewrite, so a failure leaves the crontab as it was, and
// under the crontab writers' lock, so a schedule set meanwhile stands.
extern "C" int UpdateCrondConf(void)
{
    static const char kVacuumFailed[] = "Failed to remove vacuumdb from crontab.";
    static const char kHtmlFailed[] = "Failed to remove \"rm -f /var/log/\\*.html\" from crontab.";
    const int fdLock = ORVACrontabLock();
    if (fdLock < 0) {
        ORVA_LOG("%s", kVacuumFailed);
        ORVA_LOG("%s", kHtmlFailed);
        ORVA_LOG("%s", "UpdateCrondConf");
        return -1;
    }
    orva::ScopeExit unlock([fdLock] { close(fdLock); });
    FILE *fpIn = fopen(ORVA_CRONTAB_FILE, "re");
    if (fpIn == nullptr) {
        if (errno == ENOENT) {
            ORVA_LOG("%s", "UpdateCrondConf");
            return 0;
        }
        ORVA_LOG("%s", kVacuumFailed);
        ORVA_LOG("%s", kHtmlFailed);
        ORVA_LOG("%s", "UpdateCrondConf");
        return -1;
    }
    OLIBFILEREWRITE rw;
    if (OLIBCFileRewriteBegin(&rw, ORVA_CRONTAB_FILE, fpIn) != 0) {
        ORVA_LOG("%s", kVacuumFailed);
        ORVA_LOG("%s", kHtmlFailed);
        ORVA_LOG("%s", "UpdateCrondConf");
        return -1;
    }
    bool fVacuum = false;
    bool fHtml = false;
    bool fOk = true;
    char *szLine = nullptr;
    size_t cbLine = 0;
    ssize_t cch;
    while (fOk && (cch = getline(&szLine, &cbLine, rw.fpIn)) >= 0) {
        const std::string_view line(szLine, static_cast<size_t>(cch));
        if (line.find("vacuumdb") != std::string_view::npos) {
            fVacuum = true;
        } else if (HoldsHtmlCleanUp(line)) {
            fHtml = true;
        } else {
            fOk = fwrite(szLine, 1, line.size(), rw.fpOut) == line.size();
        }
    }
    free(szLine);
    int ret = 0;
    if (!fOk || ferror(rw.fpIn)) {
        OLIBCFileRewriteAbort(&rw);
        ret = -1;
        fVacuum = fHtml = true;  // which lines were to go is not known
    } else if (!fVacuum && !fHtml) {
        OLIBCFileRewriteAbort(&rw);  // nothing to drop: the file stays as it is
    } else if (OLIBCFileRewriteCommit(&rw) != 0) {
        ret = -1;
    }
    if (ret != 0) {
        if (fVacuum) {
            ORVA_LOG("%s", kVacuumFailed);
        }
        if (fHtml) {
            ORVA_LOG("%s", kHtmlFailed);
        }
    }
    ORVA_LOG("%s", "UpdateCrondConf");
    return ret;
}
