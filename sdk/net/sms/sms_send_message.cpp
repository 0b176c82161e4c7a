#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <syslog.h>

#include <string>

#include "../mail/mail_internal.h"
#include "orva/errcheck.h"
#include "orva/error.h"
#include "orva/proc.h"
#include "sms_internal.h"

using namespace orva::sms;

namespace {

// The message text with its words URL-encoded and joined by the provider's
// separator (the separator is the provider's own text and stays as it is).
std::string EncodedText(const char *szText, const char *szSep)
{
    std::string out;
    std::string word;
    for (const char *p = szText;; ++p) {
        if (*p == ' ' || *p == '\0') {
            out += PercentEncode(word);
            word.clear();
            if (*p == '\0') {
                return out;
            }
            out += szSep;
        } else {
            word += *p;
        }
    }
}

// A provider, or anything on the path of an http address, that answers
// slowly or trickles bytes must not hold the event's process: wget gives up
// a silent connection itself after 10 s, tries twice, and the whole run has
// its own limit.
constexpr unsigned long kRequestSec = 30;

// One request: wget reads the URL on its standard input, so the password
// never shows on a command line.
void Request(const std::string &url, const std::string &masked, const char *szWhich)
{
    char szArg0[] = "wget";
    char szO[] = "-O";
    char szDash1[] = "-";
    char szI[] = "-i";
    char szDash2[] = "-";
    char szT[] = "-T";
    char szTimeoutSec[] = "10";
    char szTries[] = "-t";
    char szTriesCount[] = "2";
    char *rgszArgv[] = {szArg0, szO, szDash1, szI, szDash2, szT, szTimeoutSec, szTries, szTriesCount, nullptr};
    syslog(LOG_DEBUG, "%s:%d %s phone cmd: %s -O - -i - -T %s -t %s <<< %s", ORVA_SRC, __LINE__, szWhich, ORVA_SMS_WGET,
           szTimeoutSec, szTriesCount, masked.c_str());
    std::string input = url + "\n";
    OLIBPROCIO io = OLIBPROCIO_INIT;
    io.pvStdin = input.data();
    io.cbStdin = input.size();
    io.ulSecTimeout = kRequestSec;
    // Only a run that could not be made, or did not end in time, counts as
    // failed: what the provider answered is not examined.
    if (OLIBCProcExecIO(ORVA_SMS_WGET, rgszArgv, &io) < 0) {
        ORVA_LOG("Failed to send SMS to %s phone[0x%04X]", szWhich, OLIBCErrGet());
    }
    explicit_bzero(input.data(), input.size());
}

// Puts the phone's number into the URL and makes the request.
bool PhoneSend(std::string url, std::string masked, const std::string &number, const char *szWhich)
{
    std::string encoded = PercentEncode(number);
    if (!ReplaceFirst(&url, "@@PHONE@@", encoded) || !ReplaceFirst(&masked, "@@PHONE@@", encoded)) {
        ORVA_LOG("Failed to replace URL template.");
        return false;
    }
    if (url.size() >= ORVA_SMS_URL_SIZE) {
        ORVA_LOG("Failed to replace URL template.");
        return false;
    }
    Request(url, masked, szWhich);
    explicit_bzero(url.data(), url.size());
    return true;
}

void Send(const char *szTag, OLIBSZHASH **ppshHash, const ORVASMS *pSms, int category, int phoneMode)
{
    ORVASMS own;
    memset(&own, 0, sizeof(own));
    orva::ScopeExit freeOwn([&] { ORVASmsFree(&own); });
    if ((pSms != nullptr ? ORVASmsDup(&own, pSms) : ORVASmsGet(&own)) != 0) {
        ORVA_LOG("Failed to get SMS setting.");
        return;
    }
    // Template and separator go into wget's input as they are: a line break
    // there would be a request of its own, to any host.
    if (orva::mail::BreaksLine(own.szUrlTemplate) || orva::mail::BreaksLine(own.szSepChar)) {
        ORVA_LOG("Failed to replace URL template.");
        return;
    }
    if (ORVASmsIntervalCheck(own.fRateLimit, own.interval, category) != 0) {
        ORVA_LOG("Failed to check interval.");
        return;
    }
    char szLang[8];
    if (orva::mail::ConfRead(orva::mail::kConf, "maillang", szLang, sizeof(szLang)) <= 0) {
        ORVA_LOG("Failed to get maillang, use enu instead.");
    }
    char *szText = static_cast<char *>(calloc(1, ORVA_SMS_TEXT_SIZE));
    if (szText == nullptr) {
        ORVA_LOG("errno=%d/%m, calloc failed", errno);
        return;
    }
    orva::ScopeExit freeText([&] { free(szText); });
    // Blanks are kept here and become the separator between encoded words.
    if (ORVASmsReadByTagAndConvert("enu", szTag, " ", szText, ORVA_SMS_TEXT_SIZE, ppshHash, own.szTemplateDir) !=
        0) {
        ORVA_LOG("Failed to get SMS message content.");
        return;
    }
    const char *szSep = own.szSepChar != nullptr ? own.szSepChar : "";
    std::string text = EncodedText(szText, szSep);
    std::string urlTemplate = own.szUrlTemplate != nullptr ? own.szUrlTemplate : "";
    std::string user = PercentEncode(own.szUser != nullptr ? own.szUser : "");
    std::string password = PercentEncode(own.szPassword != nullptr ? own.szPassword : "");
    std::string url;
    std::string masked;
    bool fOk = UrlBuild(urlTemplate, user, password, text, &url) &&
               UrlBuild(urlTemplate, user, "********", text, &masked);
    explicit_bzero(password.data(), password.size());
    if (!fOk) {
        ORVA_LOG("Failed to replace URL template.");
        explicit_bzero(url.data(), url.size());
        return;
    }
    const char *szPhone2 = own.szPhone2 != nullptr ? own.szPhone2 : "";
    const char *szPhone1 = own.szPhone1 != nullptr ? own.szPhone1 : "";
    if (PhoneSend(url, masked, PhoneForm(szPhone1, phoneMode, 1), "1st") && szPhone2[0] != '\0') {
        PhoneSend(url, masked, PhoneForm(szPhone2, phoneMode, 2), "2nd");
    }
    explicit_bzero(url.data(), url.size());
}

}  // namespace

extern "C" void ORVASmsSendMessage(const char *szTag, OLIBSZHASH **ppshHash, const ORVASMS *pSms, int category,
                                   int phoneMode)
{
    if (szTag == nullptr || szTag[0] == '\0') {
        return;
    }
    Send(szTag, ppshHash, pSms, category, phoneMode);
}
