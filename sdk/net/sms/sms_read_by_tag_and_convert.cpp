/*
 * Turns a tagged message template into the text of an SMS. ORVASmsReadByTagAndConvert makes a
 * temporary working file, SectionRead writes the tag's subject text into it, and ReplaceKeys fills
 * in the variables from the hash. TextRead then brings the result into the caller's buffer as one
 * line with its blanks replaced. The steps share the working file by name and must run in this
 * order; scope guards remove the file and free a hash made here.
 */
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <string>

#include "../mail/mail_internal.h"
#include "orva/errcheck.h"
#include "sms_internal.h"

using namespace orva::mail;

int orva::sms::SectionRead(const char *szTag, const char *szWorkFile, const char *szTemplateDir)
{
    // The callback gives null to go on and a non-null pointer only when writing failed. "Subject:
    // Disk full" puts "Disk full" in the working file, and a line without the marker adds nothing.
    return TagSectionCopy(
        "enu", szTag, szWorkFile, szTemplateDir,
        [](char *szLine, FILE *fpOut) -> const char * {
            const char *pSubject = strstr(szLine, "Subject: ");
            if (pSubject != nullptr && fprintf(fpOut, "%s", pSubject + strlen("Subject: ")) < 0) {
                return pSubject;
            }
            return nullptr;
        },
        LogForm::kPlain, ORVA_SRC, __LINE__);
}

namespace {

// The working file into szText with each blank as szSep and without line
// feeds, cut to fit.
int TextRead(const char *szWorkFile, const char *szSep, char *szText, int cbText)
{
    int fd = open(szWorkFile, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        ORVA_LOG("Failed to open %s. (%s)", szWorkFile, strerror(errno));
        return -1;
    }
    orva::ScopeExit closeFd([&] { close(fd); });
    struct stat st;
    if (fstat(fd, &st) != 0) {
        ORVA_LOG("Failed to stat file. (%s)", strerror(errno));
        return -1;
    }
    std::string raw(static_cast<size_t>(st.st_size), '\0');
    ssize_t cbRead = 0;
    // read may deliver less than asked, so it repeats until the size from fstat is reached. A
    // signal is retried, while an early end or an error leaves cbRead short and fails below.
    while (cbRead < st.st_size) {
        ssize_t cb = read(fd, raw.data() + cbRead, raw.size() - static_cast<size_t>(cbRead));
        if (cb < 0 && errno == EINTR) {
            continue;
        }
        if (cb <= 0) {
            break;
        }
        cbRead += cb;
    }
    if (cbRead != st.st_size) {
        ORVA_LOG("read file failed. (%d) != (%lld)", static_cast<int>(cbRead), static_cast<long long>(st.st_size));
        return -1;
    }
    std::string text;
    // Going through c_str() ends the text at the first NUL byte. With szSep "+", the lines "Disk
    // full" and "now" become "Disk+fullnow", as a line feed is dropped without a separator.
    for (char c : std::string(raw.c_str())) {
        if (c == ' ') {
            text += szSep;
        } else if (c != '\n') {
            text += c;
        }
    }
    snprintf(szText, static_cast<size_t>(cbText), "%s", text.c_str());
    return 0;
}

}  // namespace

extern "C" int ORVASmsReadByTagAndConvert(const char *szLang, const char *szTag, const char *szSep, char *szText,
                                          int cbText, OLIBSZHASH **ppshHash, const char *szTemplateDir)
{
    if (szLang == nullptr || szTag == nullptr || szSep == nullptr || szText == nullptr || cbText < 1) {
        ORVA_LOG("Bad parameter.");
        return -1;
    }
    // From here on, each failure before the final copy leaves the caller an empty text.
    szText[0] = '\0';
    OLIBSZHASH *pshOwn = nullptr;
    // Without a hash from the caller, a private one is used and ppshHash is pointed at it, so the
    // later steps need not tell the two apart.
    if (ppshHash == nullptr || *ppshHash == nullptr) {
        pshOwn = OLIBCSzHashAlloc(512);
        if (pshOwn == nullptr) {
            ORVA_LOG("Failed to alloc memory for hash.");
            return -1;
        }
        ppshHash = &pshOwn;
    }
    // pshOwn stays null when the caller brought a hash, so the caller's is not freed here.
    orva::ScopeExit freeHash([&] { OLIBCSzHashFree(pshOwn); });
    char szWorkFile[64];
    snprintf(szWorkFile, sizeof(szWorkFile), "/tmp/tempSMS.%d.XXXXXX", static_cast<int>(getpid()));
    // mkstemp replaces the XXXXXX in place and creates the file, so szWorkFile holds the real name
    // only after this call.
    int fd = mkstemp(szWorkFile);
    if (fd < 0) {
        ORVA_LOG("Failed to create %s. (%m)", szWorkFile);
        return -1;
    }
    // Just the name is needed from here on, because the later steps open the file themselves.
    close(fd);
    orva::ScopeExit removeWork([&] { unlink(szWorkFile); });
    if (orva::sms::SectionRead(szTag, szWorkFile, szTemplateDir) != 0) {
        ORVA_LOG("Failed to read SMS message tag [%s].", szTag);
        return -1;
    }
    // SetVariables must come first: ReplaceKeys takes its values from the hash it has prepared.
    if (SetVariables(ppshHash, true) != 0 || ReplaceKeys(szWorkFile, *ppshHash) != 0) {
        ORVA_LOG("Failed to convert SMS message.");
        return -1;
    }
    if (TextRead(szWorkFile, szSep, szText, cbText) != 0) {
        ORVA_LOG("Failed to get SMS message content from temp file.");
        return -1;
    }
    return 0;
}
