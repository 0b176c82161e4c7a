/*
 * Turns a tagged template section into a finished subject and body. The text passes through a
 * temporary file in three steps: the section is copied in, the keys are replaced in place, and the
 * result is split into the caller's buffers. Those buffers are written by the last step, so an
 * earlier failure leaves them untouched. A hash passed by the caller also receives the module's
 * variables.
 */
#include <stdio.h>
#include <stdlib.h>
#include <syslog.h>
#include <unistd.h>

#include "mail_internal.h"
#include "orva/errcheck.h"

extern "C" int ORVAMailReadByTagAndConvert(const char *szLang, const char *szTag, char *szSubject, int cbSubject,
                                           char *szBody, int cbBody, OLIBSZHASH **ppshHash, const char *szTemplateDir)
{
    if (szLang == nullptr || szTag == nullptr || szSubject == nullptr || szBody == nullptr || cbSubject < 1 ||
        cbBody < 1) {
        syslog(LOG_ERR, "%s (%d) Bad parameter.", ORVA_SRC, __LINE__);
        return -1;
    }
    OLIBSZHASH *pshOwn = nullptr;
    if (ppshHash == nullptr || *ppshHash == nullptr) {
        pshOwn = OLIBCSzHashAlloc(512);
        if (pshOwn == nullptr) {
            syslog(LOG_ERR, "%s (%d) Failed to alloc memory for hash.", ORVA_SRC, __LINE__);
            return -1;
        }
        // From here both cases run the same way. The guard below captures pshOwn by reference, so
        // if a set call exchanges the pointer through ppshHash, the current hash is the one freed.
        ppshHash = &pshOwn;
    }
    orva::ScopeExit freeHash([&] { OLIBCSzHashFree(pshOwn); });
    // The working file carries the process id; mkstemp makes it new, so no
    // planted file or link in "/tmp" is ever opened.
    char szWorkFile[64];
    snprintf(szWorkFile, sizeof(szWorkFile), "/tmp/tempmail.%d.XXXXXX", static_cast<int>(getpid()));
    int fd = mkstemp(szWorkFile);
    if (fd < 0) {
        syslog(LOG_ERR, "%s (%d) Failed to create %s. (%m)", ORVA_SRC, __LINE__, szWorkFile);
        return -1;
    }
    // The steps below open the file by its name; mkstemp was needed just to create it.
    close(fd);
    // Set before the first step, so the file is removed on success and on failure alike.
    orva::ScopeExit removeWork([&] { unlink(szWorkFile); });
    if (MailIReadTagSection(szLang, szTag, szWorkFile, szTemplateDir) != 0) {
        ORVAMailSmtpErrorCallBack("Failed to found mail tag");
        syslog(LOG_ERR, "%s (%d) Failed to read mail tag [%s].", ORVA_SRC, __LINE__, szTag);
        return -1;
    }
    if (MailIConvertFile(szWorkFile, ppshHash) != 0) {
        ORVAMailSmtpErrorCallBack("Failed to convert mail content.");
        syslog(LOG_ERR, "%s (%d) Failed to convert mail.", ORVA_SRC, __LINE__);
        return -1;
    }
    if (MailIGetSubjectAndContent(szWorkFile, szSubject, cbSubject, szBody, cbBody) != 0) {
        syslog(LOG_ERR, "%s (%d) Failed to get subject and content from temp file.", ORVA_SRC, __LINE__);
        return -1;
    }
    return 0;
}
