/*
 * Shared helpers of the mail module: template paths and section headers, settings reads, bounded
 * text building, and the freeing of mail records. They write no log; a failure shows in the return
 * value, or in the text the caller finds in its buffer. Text results go into buffers that the
 * caller owns and sizes.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "mail_internal.h"
#include "orva/errcheck.h"
#include "orva/file.h"

namespace orva::mail {

// The notify directory holds its texts without a language level; the other two forms put the
// language in between. No slash is added before the language, so the directory has to bring its
// own.
bool TemplatePath(const char *szLang, const char *szTemplateDir, char *szPath, size_t cbPath)
{
    int n;
    if (szTemplateDir == nullptr) {
        n = snprintf(szPath, cbPath, "%s%s/mails", ORVA_MAIL_TEXTS_DIR, szLang);
    } else if (strcmp(szTemplateDir, ORVA_MAIL_NOTIFY_DIR) == 0) {
        n = snprintf(szPath, cbPath, "%s/mails", szTemplateDir);
    } else {
        n = snprintf(szPath, cbPath, "%s%s/mails", szTemplateDir, szLang);
    }
    // snprintf returns the length it wanted to write, so n equal to cbPath already means a lost
    // character: with 128 bytes, 127 characters pass and 128 fail.
    return n >= 0 && static_cast<size_t>(n) < cbPath;
}

int ConfRead(const char *szFile, const char *szKey, char *szValue, int cbValue)
{
    szValue[0] = '\0';
    int ret = OLIBCFileGetKeyValue(szFile, szKey, szValue, cbValue, OLIB_FILE_KEY_FIRST);
    if (ret < 0) {
        // Cleared again, so that -1 comes with an empty text whatever the failed read left there.
        szValue[0] = '\0';
        return -1;
    }
    return szValue[0] != '\0' ? 1 : 0;
}

void HostName(char *szHost, size_t cbHost)
{
    char szName[256] = {0};
    szHost[0] = '\0';
    // The size given is one less than the zeroed buffer, so the name stays terminated even when it
    // is cut.
    if (gethostname(szName, sizeof(szName) - 1) != 0) {
        return;
    }
    szName[strcspn(szName, " .\t")] = '\0';
    snprintf(szHost, cbHost, "%s", szName);
}

void WebPort(char *szPort, size_t cbPort)
{
    char szValue[16];
    if (ConfRead(kConf, "admin_port", szValue, sizeof(szValue)) <= 0) {
        snprintf(szPort, cbPort, "%s", "5000");
        return;
    }
    snprintf(szPort, cbPort, "%s", szValue);
}

void Append(char *szList, size_t cbList, const char *szText)
{
    size_t cb = strnlen(szList, cbList);
    // True for a full list and also for one without a NUL, where strnlen gives cbList.
    if (cb + 1 >= cbList) {
        return;
    }
    snprintf(szList + cb, cbList - cb, "%s", szText);
}

void FreeWiped(char *sz)
{
    if (sz != nullptr) {
        // explicit_bzero is not optimised away, as a memset just before free could be.
        explicit_bzero(sz, strlen(sz));
        free(sz);
    }
}

void AddrListFree(ORVAMAILADDR *pNode)
{
    while (pNode != nullptr) {
        ORVAMAILADDR *pNext = pNode->pNext;
        free(pNode->szName);
        free(pNode->szAddress);
        free(pNode);
        pNode = pNext;
    }
}

void SmtpRecordFree(ORVASMTP *pSmtp)
{
    free(pSmtp->szSmtpServer);
    free(pSmtp->szUser);
    FreeWiped(pSmtp->szPassword);
    AddrListFree(pSmtp->pTo);
    AddrListFree(pSmtp->pFrom);
    free(pSmtp->szSubject);
    free(pSmtp->szBody);
    free(pSmtp->szExtraHeader);
    // The null pointers left here make a second call harmless.
    memset(pSmtp, 0, sizeof(*pSmtp));
}

bool IsSectionHeader(const char *szLine, ssize_t cbLine)
{
    return cbLine > 2 && szLine[0] == '[';
}

const char *SectionName(char *szLine)
{
    // The last bracket counts: "[a]b]" gives "a]b".
    char *pClose = strrchr(szLine, ']');
    if (pClose == nullptr) {
        return nullptr;
    }
    *pClose = '\0';
    return szLine + 1;
}

size_t Utf8Cut(const char *szText, size_t cbMax)
{
    size_t cb = strlen(szText);
    if (cb <= cbMax) {
        return cb;
    }
    // For "a" plus a two-byte character and cbMax 2, szText[2] is a continuation byte, so cb drops
    // to 1 and just "a" stays.
    cb = cbMax;
    // Step back over continuation bytes to the lead byte of the character
    // that does not fit; it and its tail go.
    while (cb > 0 && (static_cast<unsigned char>(szText[cb]) & 0xC0) == 0x80) {
        cb--;
    }
    return cb;
}

bool BreaksLine(const char *sz)
{
    return sz != nullptr && strpbrk(sz, "\r\n") != nullptr;
}

}  // namespace orva::mail
