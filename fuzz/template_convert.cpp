// The variable substitution of the mail and SMS texts: the caller's and the
// module's variables put into a template that the user may edit. Input: a
// selector byte, then variable names and values separated by NUL bytes up
// to an empty name, then the working file (mail) or the English template
// (SMS, tag "fuzz"). The mail replacement is checked against a plain
// model; the SMS text must end in its buffer and hold no line feed.
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

#include "fuzz_support.h"
#include "orva/file.h"
#include "orva/list.h"
#include "orva/sms.h"
#include "sdk/net/mail/mail_internal.h"

namespace {

// Every key in the hash's key order, left to right without overlap within
// each line (its line feed included).
std::string Model(std::string text, const OLIBSZHASH *pshVars)
{
    OLIBSZLIST *pslKeys = OLIBCSzListAlloc(512);
    if (pslKeys == nullptr || OLIBCSzHashEnumKey(pshVars, &pslKeys) < 0) {
        abort();
    }
    for (int i = 0; i < pslKeys->nItem; i++) {
        const std::string key = pslKeys->item[i];
        const char *szValue = OLIBCSzHashGetValue(pshVars, key.c_str());
        if (key.empty() || szValue == nullptr) {
            continue;
        }
        std::string out;
        size_t b = 0;
        while (b < text.size()) {
            size_t e = text.find('\n', b);
            e = e == std::string::npos ? text.size() : e + 1;
            std::string line = text.substr(b, e - b);
            for (size_t pos = line.find(key); pos != std::string::npos; pos = line.find(key, pos + strlen(szValue))) {
                line.replace(pos, key.size(), szValue);
            }
            out += line;
            b = e;
        }
        text = out;
    }
    OLIBCSzListFree(pslKeys);
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    orvafuzz::RequireRoot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t cb)
{
    orvafuzz::Input in(pData, cb);
    const uint8_t sel = in.Byte();
    OLIBSZHASH *pshVars = OLIBCSzHashAlloc(512);
    if (pshVars == nullptr) {
        abort();
    }
    for (int n = 0; n < 16; n++) {
        std::string key = in.Text('\0');
        if (key.empty()) {
            break;
        }
        std::string value = in.Text('\0');
        if (OLIBCSzHashSetValue(&pshVars, key.c_str(), value.c_str()) < 0) {
            abort();
        }
    }
    const std::string text = in.Rest();

    if ((sel & 1) == 0) {
        const std::string work = orvafuzz::ScratchDir() + "/work";
        orvafuzz::WriteWhole(work, text.data(), text.size());
        const std::string expected = Model(text, pshVars);
        if (orva::mail::ReplaceKeys(work.c_str(), pshVars) != 0 || orvafuzz::ReadWhole(work) != expected) {
            abort();
        }
    } else {
        char szPath[orva::mail::kTemplatePathSize];
        const std::string dir = orvafuzz::ScratchDir() + "/";
        if (!orva::mail::TemplatePath("enu", dir.c_str(), szPath, sizeof(szPath))) {
            abort();
        }
        std::string parent(szPath);
        parent.resize(parent.rfind('/'));
        mkdir(parent.c_str(), 0755);
        orvafuzz::WriteWhole(szPath, text.data(), text.size());
        const int cbText = 1 + (sel >> 1) % 200;
        char *szText = static_cast<char *>(malloc(cbText));
        if (ORVASmsReadByTagAndConvert("enu", "fuzz", (sel & 2) ? "+" : "%20", szText, cbText, &pshVars,
                                       dir.c_str()) == 0 &&
            (strnlen(szText, cbText) >= static_cast<size_t>(cbText) || strchr(szText, '\n') != nullptr)) {
            abort();
        }
        free(szText);
    }
    OLIBCSzHashFree(pshVars);
    return 0;
}
