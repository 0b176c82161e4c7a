// The URL template substitution of the SMS request (the template comes from
// the settings file): first line the template, then user, password, text,
// phone. The result is the template with each placeholder's first occurrence
// replaced by the encoded value, and never holds a raw separator of the URL
// from a value.
#include <stdlib.h>
#include <string.h>

#include "fuzz_support.h"
#include "sdk/net/sms/sms_internal.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    orvafuzz::RequireRoot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t cb)
{
    orvafuzz::Input in(pData, cb);
    std::string urlTemplate = in.Text();
    std::string user = in.Text();
    std::string password = in.Text();
    std::string text = in.Text();
    std::string phone = in.Text();
    for (const std::string *p : {&user, &password, &text, &phone}) {
        std::string encoded = orva::sms::PercentEncode(*p);
        if (encoded.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~%") !=
            std::string::npos) {
            abort();
        }
    }
    std::string url;
    bool fOk = orva::sms::UrlBuild(urlTemplate, orva::sms::PercentEncode(user), orva::sms::PercentEncode(password),
                                   orva::sms::PercentEncode(text), &url);
    bool fAll = urlTemplate.find("@@USER@@") != std::string::npos &&
                urlTemplate.find("@@PASS@@") != std::string::npos &&
                urlTemplate.find("@@TEXT@@") != std::string::npos;
    if (fOk && (!fAll || url.size() >= ORVA_SMS_URL_SIZE)) {
        abort();
    }
    if (fOk) {
        // Encoded values hold no '@': the placeholders left are the
        // template's own later ones.
        size_t nLeft = 0;
        for (size_t pos = url.find("@@USER@@"); pos != std::string::npos; pos = url.find("@@USER@@", pos + 1)) {
            nLeft++;
        }
        size_t nTemplate = 0;
        for (size_t pos = urlTemplate.find("@@USER@@"); pos != std::string::npos;
             pos = urlTemplate.find("@@USER@@", pos + 1)) {
            nTemplate++;
        }
        if (nLeft + 1 != nTemplate && nLeft != nTemplate) {
            abort();
        }
        std::string number = orva::sms::PhoneForm(phone.c_str(), in.Byte() % 3, 1);
        if (number.size() >= orva::sms::kPhoneSize) {
            abort();
        }
        orva::sms::ReplaceFirst(&url, "@@PHONE@@", orva::sms::PercentEncode(number));
    }
    return 0;
}
