/*
 * Small helpers shared by the SMS functions. TakeKey and Number turn configuration values into
 * owned texts and numbers for the loaders. PercentEncode, ReplaceFirst and UrlBuild deal with the
 * text of the request URL, and PhoneForm gives a number its prefix. SendInBackground hands a whole
 * send to the mail module's background runner.
 */
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <syslog.h>
#include <unistd.h>

#include "../mail/mail_internal.h"
#include "orva/errcheck.h"
#include "orva/file.h"
#include "sms_internal.h"

namespace orva::sms {

// The hash keeps its own value, so the copy outlives it and the caller frees it. When the key is
// missing, *pszOut is left as it was, which is why callers start it at null.
bool TakeKey(const OLIBSZHASH *pshHash, const char *szKey, char **pszOut, const char *szFile, int line)
{
    const char *szValue = OLIBCSzHashGetValue(pshHash, szKey);
    if (szValue == nullptr) {
        OLIBCErrSetEx(ORVA_ERR_NOT_FOUND, szFile, line);
        syslog(LOG_ERR, "%s:%d Fail to get key [%s] from %s", szFile, line, szKey, ORVA_SMS_CONF);
        return false;
    }
    if ((*pszOut = strdup(szValue)) == nullptr) {
        OLIBCErrSetEx(ORVA_ERR_OUT_OF_MEMORY, szFile, line);
        syslog(LOG_ERR, "%s:%d Out of memory!!", szFile, line);
        return false;
    }
    return true;
}

// "3000000000" gives 2147483647, "12abc" gives 12 and "abc" gives 0.
int32_t Number(const char *sz)
{
    errno = 0;
    long value = strtol(sz, nullptr, 10);
    if (value > INT32_MAX) {
        return INT32_MAX;
    }
    if (value < INT32_MIN) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(value);
}

std::string PercentEncode(const std::string &text)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    // The byte must be unsigned: a signed one above 0x7F would give a negative index into kHex. A
    // space (0x20) becomes %20, and the byte 0xC3 becomes %C3.
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

bool ReplaceFirst(std::string *pText, const std::string &placeholder, const std::string &value)
{
    size_t pos = pText->find(placeholder);
    if (pos == std::string::npos) {
        return false;
    }
    pText->replace(pos, placeholder.size(), value);
    return true;
}

// Encoded values carry '@' as %40, so an inserted user or password cannot be mistaken for a later
// placeholder. On false, *pUrl may be left partly replaced.
bool UrlBuild(const std::string &urlTemplate, const std::string &user, const std::string &password,
              const std::string &text, std::string *pUrl)
{
    *pUrl = urlTemplate;
    return ReplaceFirst(pUrl, "@@USER@@", user) && ReplaceFirst(pUrl, "@@PASS@@", password) &&
           ReplaceFirst(pUrl, "@@TEXT@@", text) && pUrl->size() < ORVA_SMS_URL_SIZE;
}

// Mode 0 gives the bare number and mode 1 puts '+' in front; for other modes the key
// sms_phone1_prefix or sms_phone2_prefix decides. A missing key keeps the '+'.
std::string PhoneForm(const char *szPhone, int phoneMode, int n)
{
    bool fPlus = true;
    if (phoneMode == 0) {
        fPlus = false;
    } else if (phoneMode != 1) {
        // Present with an empty value ("key=\"\"") turns the '+' off.
        char szKey[32];
        snprintf(szKey, sizeof(szKey), "sms_phone%d_prefix", n);
        char szValue[64];
        fPlus = !(OLIBCFileGetKeyValue(orva::mail::kConf, szKey, szValue, sizeof(szValue), OLIB_FILE_KEY_FIRST) == 1 &&
                  szValue[0] == '\0');
    }
    char szNumber[kPhoneSize];
    // The '+' takes part of the buffer, so a number of 63 characters would lose its last one.
    snprintf(szNumber, sizeof(szNumber), "%s%s", fPlus ? "+" : "", szPhone);
    return szNumber;
}

// An empty tag starts nothing. The result of the send is dropped, so the caller does not learn of
// a failure.
void SendInBackground(const char *szTag, OLIBSZHASH **ppshHash, const ORVASMS *pSms, int category, int phoneMode)
{
    if (szTag == nullptr || szTag[0] == '\0') {
        return;
    }
    orva::mail::InBackground([&] { ORVASmsSendMessage(szTag, ppshHash, pSms, category, phoneMode); }, ORVA_SRC,
                             __LINE__);
}

}  // namespace orva::sms
