/*
 * Copies a template section for mail use by giving TagSectionCopy a line writer. The writer trims
 * blanks and line ends from each line's tail and puts back one "\n", so CRLF templates come out
 * with plain line feeds.
 */
#include <stdio.h>
#include <syslog.h>

#include "mail_internal.h"
#include "orva/errcheck.h"

using namespace orva::mail;

int MailIReadTagSection(const char *szLang, const char *szTag, const char *szWorkFile, const char *szTemplateDir)
{
    if (szTag == nullptr || szWorkFile == nullptr || szLang == nullptr) {
        syslog(LOG_ERR, "%s (%d) bad parameter.", ORVA_SRC, __LINE__);
        return -1;
    }
    return TagSectionCopy(
        szLang, szTag, szWorkFile, szTemplateDir,
        [](char *szLine, FILE *fpOut) -> const char * {
            ORVAMailTrimTail(szLine);
            return fprintf(fpOut, "%s\n", szLine) < 0 ? szLine : nullptr;
        },
        LogForm::kMail, ORVA_SRC, __LINE__);
}
