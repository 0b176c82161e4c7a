/*
 * Finds the section of a template whose header names the tag and copies its lines to the working
 * file. What is kept of a line is left to the caller's writeLine, and the form and source position
 * of the log lines also come from the caller. Reading stops at the next header or at the end of
 * the template.
 */
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <syslog.h>
#include <unistd.h>

#include "mail_internal.h"
#include "orva/errcheck.h"

namespace orva::mail {

namespace {

void LogOpenFailed(LogForm form, const char *szSrc, int line, const char *szName, int err)
{
    if (form == LogForm::kMail) {
        syslog(LOG_ERR, "%s (%d) Failed to open %s. (%s)", szSrc, line, szName, strerror(err));
    } else {
        syslog(LOG_ERR, "%s:%d Failed to open %s. (%s)", szSrc, line, szName, strerror(err));
    }
}

void LogWriteFailed(LogForm form, const char *szSrc, int line, const char *szText, int err)
{
    if (form == LogForm::kMail) {
        syslog(LOG_ERR, "%s (%d) Failed to write [%s] to file. (%s)", szSrc, line, szText, strerror(err));
    } else {
        syslog(LOG_ERR, "%s:%d Failed to write [%s] to file. (%s)", szSrc, line, szText, strerror(err));
    }
}

}  // namespace

int TagSectionCopy(const char *szLang, const char *szTag, const char *szWorkFile, const char *szTemplateDir,
                   const std::function<const char *(char *szLine, FILE *fpOut)> &writeLine, LogForm form,
                   const char *szSrc, int line)
{
    char szPath[kTemplatePathSize];
    if (!TemplatePath(szLang, szTemplateDir, szPath, sizeof(szPath))) {
        // No system call has failed here, so the error code is supplied by hand.
        LogOpenFailed(form, szSrc, line, "template", ENAMETOOLONG);
        return -1;
    }
    FILE *fpIn = fopen(szPath, "re");
    if (fpIn == nullptr) {
        LogOpenFailed(form, szSrc, line, szPath, errno);
        return -1;
    }
    orva::ScopeExit closeIn([&] { fclose(fpIn); });
    // Without O_CREAT the file must already exist; O_TRUNC drops what it held.
    int fdOut = open(szWorkFile, O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    FILE *fpOut = fdOut >= 0 ? fdopen(fdOut, "w") : nullptr;
    if (fpOut == nullptr) {
        LogOpenFailed(form, szSrc, line, szWorkFile, errno);
        // fdopen takes over the descriptor only when it succeeds; after a failure it must be
        // closed here.
        if (fdOut >= 0) {
            close(fdOut);
        }
        return -1;
    }
    char *szLine = nullptr;
    size_t cbAlloc = 0;
    orva::ScopeExit freeLine([&] { free(szLine); });
    bool fFound = false;
    bool fWriteOk = true;
    ssize_t cbLine;
    while ((cbLine = getline(&szLine, &cbAlloc, fpIn)) >= 0) {
        if (!fFound) {
            const char *szName = IsSectionHeader(szLine, cbLine) ? SectionName(szLine) : nullptr;
            // SectionName cuts the line in place, which does no harm as header lines are not
            // copied.
            fFound = szName != nullptr && strcmp(szName, szTag) == 0;
            continue;
        }
        // The closing bracket is not looked for here: a text line such as "[note" also ends the
        // section.
        if (IsSectionHeader(szLine, cbLine)) {
            break;
        }
        const char *szFailed = writeLine(szLine, fpOut);
        if (szFailed != nullptr) {
            LogWriteFailed(form, szSrc, line, szFailed, errno);
            fWriteOk = false;
            break;
        }
    }
    // Buffered text may reach the disk only now, so a full disk can show up first in fclose. After
    // an earlier write error nothing more is logged.
    if (fclose(fpOut) != 0 && fWriteOk) {
        LogWriteFailed(form, szSrc, line, szWorkFile, errno);
        fWriteOk = false;
    }
    // A section that is found but has no lines still counts as success.
    return fFound && fWriteOk ? 0 : -1;
}

}  // namespace orva::mail
