/*
 * Loads the converted working file into memory and splits it at its "Subject:" line. The rest of
 * that line becomes the subject; the body is the text before the headers joined to the text after
 * them. Both results are cut to the caller's buffers without an error.
 */
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include "mail_internal.h"
#include "orva/errcheck.h"

namespace {

// Copies cb bytes to the end of the text in szBuf (cbBuf bytes), cut to fit.
void AppendBytes(char *szBuf, size_t cbBuf, const char *p, size_t cb)
{
    size_t cbHave = strlen(szBuf);
    // One byte is kept for the NUL: with cbBuf 512 and 500 bytes present, 11 more fit.
    size_t cbRoom = cbBuf - 1 - cbHave;
    if (cb > cbRoom) {
        cb = cbRoom;
    }
    memcpy(szBuf + cbHave, p, cb);
    szBuf[cbHave + cb] = '\0';
}

}  // namespace

int MailIGetSubjectAndContent(const char *szWorkFile, char *szSubject, int cbSubject, char *szBody, int cbBody)
{
    if (szWorkFile == nullptr || szSubject == nullptr || szBody == nullptr || cbSubject < 1 || cbBody < 1) {
        syslog(LOG_ERR, "%s (%d) Bad parameter.", ORVA_SRC, __LINE__);
        return -1;
    }
    // AppendBytes finds its position with strlen, so both buffers must start as empty texts. This
    // also leaves them empty when a later step fails.
    memset(szSubject, 0, static_cast<size_t>(cbSubject));
    memset(szBody, 0, static_cast<size_t>(cbBody));
    int fd = open(szWorkFile, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        syslog(LOG_ERR, "%s (%d) Failed to open %s. (%s)", ORVA_SRC, __LINE__, szWorkFile, strerror(errno));
        return -1;
    }
    orva::ScopeExit closeFd([&] { close(fd); });
    struct stat st;
    if (fstat(fd, &st) != 0) {
        syslog(LOG_ERR, "%s (%d) Failed to stat file. (%s)", ORVA_SRC, __LINE__, strerror(errno));
        return -1;
    }
    long long cbFile = static_cast<long long>(st.st_size);
    char *pText = static_cast<char *>(malloc(static_cast<size_t>(cbFile) + 1));
    if (pText == nullptr) {
        syslog(LOG_ERR, "%s (%d) Failed to malloc(%lld).", ORVA_SRC, __LINE__, cbFile + 1);
        return -1;
    }
    orva::ScopeExit freeText([&] { free(pText); });
    ssize_t cbRead = 0;
    // read may deliver less than asked, so it is repeated until the size from fstat is reached; a
    // signal just repeats the call. A file that shrank meanwhile ends the loop early and fails the
    // size check.
    while (cbRead < cbFile) {
        ssize_t cb = read(fd, pText + cbRead, static_cast<size_t>(cbFile - cbRead));
        if (cb < 0 && errno == EINTR) {
            continue;
        }
        if (cb <= 0) {
            break;
        }
        cbRead += cb;
    }
    if (cbRead != cbFile) {
        ORVAMailSmtpErrorCallBack("Read mail failed. Size was not match.");
        syslog(LOG_ERR, "%s (%d) read file failed. (%d) != (%lld)", ORVA_SRC, __LINE__, static_cast<int>(cbRead),
               cbFile);
        return -1;
    }
    pText[cbFile] = '\0';

    char *pSubject = strstr(pText, "Subject:");
    char *pEol = pSubject != nullptr ? strchr(pSubject, '\n') : nullptr;
    // Covers both a missing subject and a subject line without a line feed.
    if (pEol == nullptr) {
        syslog(LOG_ERR, "%s (%d) Bad email format.\n%s", ORVA_SRC, __LINE__, pText);
        return -1;
    }
    const char *pValue = pSubject + strlen("Subject:");
    // The value starts right after the colon, so a blank there stays in the subject.
    size_t cbValue = static_cast<size_t>(pEol - pValue);
    AppendBytes(szSubject, static_cast<size_t>(cbSubject), pValue, cbValue);

    const char *pBody = pEol + 1;
    // Drops the empty lines and leading blanks between the subject line and the body.
    pBody += strspn(pBody, "\n\r ");
    // Only a "Category:" line before the subject line belongs to the cut;
    // one later on is body text.
    const char *pCut = strstr(pText, "Category:");
    if (pCut == nullptr || pCut > pSubject) {
        pCut = pSubject;
    }
    // For "Hello\nCategory: x\nSubject: y\n\nText" the first call appends "Hello\n" and the second
    // "Text", so the category and subject lines vanish from the body.
    AppendBytes(szBody, static_cast<size_t>(cbBody), pText, static_cast<size_t>(pCut - pText));
    AppendBytes(szBody, static_cast<size_t>(cbBody), pBody, strlen(pBody));
    return 0;
}
