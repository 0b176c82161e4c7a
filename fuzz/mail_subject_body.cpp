// The split of a converted mail text into subject and body (the template
// files can be edited by the user). The first byte picks the buffer sizes.
#include <stdlib.h>
#include <string.h>

#include "fuzz_support.h"
#include "sdk/net/mail/mail_internal.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    orvafuzz::RequireRoot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t cb)
{
    orvafuzz::Input in(pData, cb);
    uint8_t sel = in.Byte();
    std::string text = in.Rest();
    const int cbSubject = 1 + (sel & 0x0F) * 34;   // 1 .. 511
    const int cbBody = 1 + (sel >> 4) * 273;       // 1 .. 4096
    const std::string work = orvafuzz::ScratchDir() + "/work";
    orvafuzz::WriteWhole(work, text.data(), text.size());
    char *szSubject = static_cast<char *>(malloc(static_cast<size_t>(cbSubject)));
    char *szBody = static_cast<char *>(malloc(static_cast<size_t>(cbBody)));
    memset(szSubject, 'x', static_cast<size_t>(cbSubject));
    memset(szBody, 'x', static_cast<size_t>(cbBody));
    int ret = MailIGetSubjectAndContent(work.c_str(), szSubject, cbSubject, szBody, cbBody);
    if (strnlen(szSubject, static_cast<size_t>(cbSubject)) >= static_cast<size_t>(cbSubject) ||
        strnlen(szBody, static_cast<size_t>(cbBody)) >= static_cast<size_t>(cbBody)) {
        abort();
    }
    const std::string c = orvafuzz::CText(text);
    size_t posSubject = c.find("Subject:");
    if (ret == 0) {
        // The subject is the start of the text after "Subject:", within its
        // line; the body is no longer than the text.
        if (posSubject == std::string::npos || c.compare(posSubject + 8, strlen(szSubject), szSubject) != 0 ||
            strchr(szSubject, '\n') != nullptr || strlen(szBody) > c.size()) {
            abort();
        }
    } else if (posSubject != std::string::npos && c.find('\n', posSubject) != std::string::npos) {
        abort();
    }
    free(szSubject);
    free(szBody);
    return 0;
}
