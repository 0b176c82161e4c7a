/*
 * Reads the subject and body of one tagged section from a text file. Lines are skipped until a
 * header names the tag; then the "Subject: " line gives the subject and the lines after it are
 * gathered as the body, up to the next header or the end of the file. Texts too long for the
 * caller's buffers are cut, and both buffers hold empty strings when the section is not found.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "orva/errcheck.h"
#include "orva/notify.h"

namespace {

// The count from getline includes the newline, so "[\n" is too short to be a header while "[]\n"
// is one.
bool IsHeader(const char *szLine, ssize_t cbLine)
{
    return cbLine >= 3 && szLine[0] == '[';
}

void AppendCut(char *szBuf, int cbBuf, const char *szText)
{
    size_t used = strlen(szBuf);
    // No room is left for even one more character. Otherwise, with cbBuf 10 and 7 used, snprintf
    // gets 3 bytes and adds at most 2 characters and the NUL.
    if (used + 1 >= static_cast<size_t>(cbBuf)) {
        return;
    }
    snprintf(szBuf + used, static_cast<size_t>(cbBuf) - used, "%s", szText);
}

}  // namespace

extern "C" int ORVASysNotifyGetNotificationContent(const char *szFile, const char *szTag, char *szSubject,
                                                   int cbSubject, char *szBody, int cbBody)
{
    if (szFile == nullptr || szTag == nullptr || szSubject == nullptr || cbSubject < 1 || szBody == nullptr ||
        cbBody < 1) {
        syslog(LOG_ERR, "%s (%d) bad parameter.", ORVA_SRC, __LINE__);
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    szSubject[0] = '\0';
    szBody[0] = '\0';
    FILE *pf = fopen(szFile, "re");
    if (pf == nullptr) {
        return -1;
    }
    char *szLine = nullptr;
    size_t cbAlloc = 0;
    bool fInSection = false, fSubject = false;
    ssize_t cbLine;
    while ((cbLine = getline(&szLine, &cbAlloc, pf)) >= 0) {
        if (!fInSection) {
            if (!IsHeader(szLine, cbLine)) {
                continue;
            }
            // Cutting at the last bracket also drops the newline, so "[DiskFull]\n" is compared as
            // "DiskFull".
            char *pEnd = strrchr(szLine, ']');
            if (pEnd == nullptr) {
                continue;
            }
            *pEnd = '\0';
            fInSection = strcmp(szLine + 1, szTag) == 0;
            continue;
        }
        if (IsHeader(szLine, cbLine)) {
            // The scan ends here, so a second section with the same tag is not read.
            break;
        }
        const char *pSubject = strstr(szLine, "Subject: ");
        if (pSubject != nullptr) {
            TrimTail(szLine);
            snprintf(szSubject, static_cast<size_t>(cbSubject), "%s", pSubject + strlen("Subject: "));
            fSubject = true;
        } else if (fSubject) {
            // Lines between the header and the subject line are dropped, as fSubject is still
            // false there.
            AppendCut(szBody, cbBody, szLine);
        }
    }
    free(szLine);
    fclose(pf);
    // A section without a subject line still counts as found and returns 0 with both texts empty.
    return fInSection ? 0 : -1;
}
