/*
 * Changes a line of ntp.conf found by a pattern: a null new line removes it, otherwise a match is
 * replaced, and without a match the new line is added. It takes no lock of its own; ORVANtpSetEx
 * calls it while holding the orvainfo lock.
 */
#include <syslog.h>

#include "orva/errcheck.h"
#include "orva/file.h"
#include "orva/timezone.h"
#include "time_internal.h"

using orva::ntptime::BreaksLine;

extern "C" int ORVANtpConfUpdate(const char *szPattern, const char *szNewLine)
{
    // An empty pattern matches the first line; a line break adds lines.
    ORVA_CHECK_ARG_QUIET(szPattern != nullptr && szPattern[0] != '\0' && !BreaksLine(szPattern), -1);
    // Null is the request to remove a line, so an empty text is refused rather than taken to mean
    // the same.
    ORVA_CHECK_ARG_QUIET(szNewLine == nullptr || (szNewLine[0] != '\0' && !BreaksLine(szNewLine)), -1);
    if (szNewLine == nullptr) {
        if (OLIBCFileSetLine(ORVA_NTP_CONF, szPattern, nullptr, 0) < 0) {
            syslog(LOG_ERR, "%s (%d) Failed to remove line in ntp.conf (0x%x)", ORVA_SRC, __LINE__, OLIBCErrGet());
            return -1;
        }
        return 0;
    }
    char szBuf[128];
    // Only the result is used, not the text in szBuf: negative is an error, 0 means no match and
    // leads to the add below, and a positive value leads to the replacement.
    int n = OLIBCFileGetLine(ORVA_NTP_CONF, szPattern, szBuf, sizeof(szBuf), 0);
    if (n < 0) {
        syslog(LOG_ERR, "%s (%d) Failed to get line in ntp.conf (0x%x)", ORVA_SRC, __LINE__, OLIBCErrGet());
        return -1;
    }
    if (n > 0) {
        if (OLIBCFileSetLine(ORVA_NTP_CONF, szPattern, szNewLine, 0) < 0) {
            syslog(LOG_ERR, "%s (%d) Failed to set line in ntp.conf (0x%x)", ORVA_SRC, __LINE__, OLIBCErrGet());
            return -1;
        }
    } else if (OLIBCFileAddLine(ORVA_NTP_CONF, nullptr, szNewLine, OLIB_FILE_MATCH_AFTER) < 0) {
        syslog(LOG_ERR, "%s (%d) Failed to add line in ntp.conf (0x%x)", ORVA_SRC, __LINE__, OLIBCErrGet());
        return -1;
    }
    return 0;
}
