/*
 * Replaces, adds or removes one crontab line, chosen by its command. ORVACrontabUpdate checks its
 * arguments, takes the writers' lock, runs Change and drops the lock before it signals cron. Given
 * a new line, Change rewrites the first match or appends when there is none; given null, it
 * removes the first match, and finding none counts as success.
 */
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <string>

#include "crontab_internal.h"
#include "orva/errcheck.h"
#include "orva/file.h"

using namespace orva::crontab;

namespace {

// The change itself, under the writers' lock.
int Change(const char *szPattern, const char *szNewLine)
{
    std::string line;
    if (szNewLine != nullptr) {
        // A matching line as long as the look-up's buffer of 128 fails it.
        int n = FindCommandLine(szPattern, &line, 128);
        if (n < 0) {
            syslog(LOG_ERR, "%s (%d) Failed to get line in crontab (0x%x)", ORVA_SRC, __LINE__, OLIBCErrGet());
            return -1;
        }
        if (n > 0) {
            if (RewriteLine(line, szNewLine) < 0) {
                syslog(LOG_ERR, "%s (%d) Failed to set line in crontab (0x%x)", ORVA_SRC, __LINE__, OLIBCErrGet());
                return -1;
            }
        } else if (OLIBCFileAddLine(ORVA_CRONTAB_FILE, nullptr, szNewLine, OLIB_FILE_MATCH_AFTER) < 0) {
            syslog(LOG_ERR, "%s (%d) Failed to add line in crontab (0x%x)", ORVA_SRC, __LINE__, OLIBCErrGet());
            return -1;
        }
    } else {
        // The largest size_t lifts the length limit, so a line too long to be replaced above can
        // still be removed.
        int n = FindCommandLine(szPattern, &line, static_cast<size_t>(-1));
        if (n < 0 || (n > 0 && RewriteLine(line, nullptr) < 0)) {
            syslog(LOG_ERR, "%s (%d) Failed to remove line in crontab (0x%x)", ORVA_SRC, __LINE__, OLIBCErrGet());
            return -1;
        }
    }
    // Also reached when a removal matched nothing. The result is ignored, so a failed chmod does
    // not fail the update.
    chmod(ORVA_CRONTAB_FILE, 0644);
    return 0;
}

}  // namespace

extern "C" int ORVACrontabUpdate(const char *szPattern, const char *szNewLine, int fHup)
{
    // A line break would add lines cron runs as root; an empty pattern
    // matches the file's first line.
    ORVA_CHECK_ARG_QUIET(szPattern != nullptr && szPattern[0] != '\0' && !BreaksLine(szPattern), -1);
    ORVA_CHECK_ARG_QUIET(szNewLine == nullptr || (szNewLine[0] != '\0' && !BreaksLine(szNewLine)), -1);
    const int fdLock = ORVACrontabLock();
    if (fdLock < 0) {
        syslog(LOG_ERR, "%s (%d) Failed to lock crontab (0x%x)", ORVA_SRC, __LINE__, OLIBCErrGet());
        return -1;
    }
    const int ret = Change(szPattern, szNewLine);
    // Closing the descriptor releases the flock, so the next writer need not wait for the signal
    // to cron.
    close(fdLock);
    if (ret != 0) {
        return -1;
    }
    // Exactly 1 signals cron; other non-zero values do not.
    if (fHup == 1) {
        HupCrond();
    }
    return 0;
}
