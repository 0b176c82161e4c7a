// The URL template substitution of the SMS request (the template comes from
// the settings file): first line the template, then user, password, text,
// phone. Encoded values hold only unreserved bytes and '%' and decode back;
// a URL is made only when the placeholders are there and it fits.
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
        std::string decoded;
        for (size_t i = 0; i < encoded.size(); ++i) {
            if (encoded[i] == '%' && i + 2 < encoded.size()) {
                decoded += static_cast<char>(strtol(encoded.substr(i + 1, 2).c_str(), nullptr, 16));
                i += 2;
            } else {
                decoded += encoded[i];
            }
        }
        if (decoded != *p) {
            abort();
        }
    }
    std::string url;
    bool fOk = orva::sms::UrlBuild(urlTemplate, orva::sms::PercentEncode(user), orva::sms::PercentEncode(password),
                                   orva::sms::PercentEncode(text), &url);
    // (A later placeholder may form where an empty value met the template's
    // own "@@" pieces; the first one must be the template's.)
    if (fOk && (urlTemplate.find("@@USER@@") == std::string::npos || url.size() >= ORVA_SMS_URL_SIZE)) {
        abort();
    }
    if (fOk) {
        std::string number = orva::sms::PhoneForm(phone.c_str(), in.Byte() % 3, 1);
        if (number.size() >= orva::sms::kPhoneSize) {
            abort();
        }
        orva::sms::ReplaceFirst(&url, "@@PHONE@@", orva::sms::PercentEncode(number));
    }
    return 0;
}
