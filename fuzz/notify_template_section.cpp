// The notification template reader (the user's custom template file): the
// first input line is the tag, the rest the file.
#include <stdlib.h>
#include <string.h>

#include <string>

#include "fuzz_support.h"
#include "orva/notify.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    orvafuzz::RequireRoot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t cb)
{
    orvafuzz::Input in(pData, cb);
    const std::string tag = in.Text();
    const std::string text = in.Rest();
    const std::string path = orvafuzz::ScratchDir() + "/mails";
    orvafuzz::WriteWhole(path, text.data(), text.size());
    char szSubject[64], szBody[128];
    memset(szSubject, 'x', sizeof(szSubject));
    memset(szBody, 'x', sizeof(szBody));
    int ret = ORVASysNotifyGetNotificationContent(path.c_str(), tag.c_str(), szSubject, sizeof(szSubject), szBody,
                                                  sizeof(szBody));
    if (ret != 0 && ret != -1) {
        abort();
    }
    // Both always terminated inside their buffers; a found section names the
    // tag in a header.
    if (memchr(szSubject, '\0', sizeof(szSubject)) == nullptr || memchr(szBody, '\0', sizeof(szBody)) == nullptr) {
        abort();
    }
    if (ret == 0 && text.find("[" + tag) == std::string::npos) {
        abort();
    }
    // The subject is trimmed at its end.
    size_t cbSubject = strlen(szSubject);
    if (ret == 0 && cbSubject > 0 && strchr(" \t\r\n", szSubject[cbSubject - 1]) != nullptr &&
        cbSubject < sizeof(szSubject) - 1) {
        abort();
    }
    return 0;
}
