#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <syslog.h>
#include <unistd.h>

#include "mail_internal.h"
#include "orva/errcheck.h"

using namespace orva::mail;

int MailIReadTagSection(const char *szLang, const char *szTag, const char *szWorkFile, const char *szTemplateDir)
{
    if (szTag == nullptr || szWorkFile == nullptr || szLang == nullptr) {
        syslog(LOG_ERR, "%s (%d) bad parameter.", ORVA_SRC, __LINE__);
        return -1;
    }
    char szPath[kTemplatePathSize];
    if (!TemplatePath(szLang, szTemplateDir, szPath, sizeof(szPath))) {
        syslog(LOG_ERR, "%s (%d) Failed to open %s. (%s)", ORVA_SRC, __LINE__, "template", strerror(ENAMETOOLONG));
        return -1;
    }
    FILE *fpIn = fopen(szPath, "re");
    if (fpIn == nullptr) {
        syslog(LOG_ERR, "%s (%d) Failed to open %s. (%s)", ORVA_SRC, __LINE__, szPath, strerror(errno));
        return -1;
    }
    orva::ScopeExit closeIn([&] { fclose(fpIn); });
    // The working file was made by the caller (mkstemp): never follow a link.
    int fdOut = open(szWorkFile, O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    FILE *fpOut = fdOut >= 0 ? fdopen(fdOut, "w") : nullptr;
    if (fpOut == nullptr) {
        syslog(LOG_ERR, "%s (%d) Failed to open %s. (%s)", ORVA_SRC, __LINE__, szWorkFile, strerror(errno));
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
            fFound = szName != nullptr && strcmp(szName, szTag) == 0;
            continue;
        }
        if (IsSectionHeader(szLine, cbLine)) {
            break;
        }
        ORVAMailTrimTail(szLine);
        if (fprintf(fpOut, "%s\n", szLine) < 0) {
            syslog(LOG_ERR, "%s (%d) Failed to write [%s] to file. (%s)", ORVA_SRC, __LINE__, szLine,
                   strerror(errno));
            fWriteOk = false;
            break;
        }
    }
    if (fclose(fpOut) != 0 && fWriteOk) {
        syslog(LOG_ERR, "%s (%d) Failed to write [%s] to file. (%s)", ORVA_SRC, __LINE__, szWorkFile,
               strerror(errno));
        fWriteOk = false;
    }
    return fFound && fWriteOk ? 0 : -1;
}
