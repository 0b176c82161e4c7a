/*
 * Sends one event to the push service: completes pending registrations, builds the request with
 * its event_content JSON, waits out the sending interval, posts to event.php and stores the new
 * time and interval. Both numbers live in the settings file, so one send paces the next even
 * across processes. No result reaches the caller; failures end the send early, some with a log
 * line. With fWait set, the caller itself sits through the wait; otherwise the work goes to
 * InBackground.
 */
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "../mail/mail_internal.h"
#include "orva/base.h"
#include "orva/errcheck.h"
#include "pushservice_internal.h"

using namespace orva::push;

namespace {

// Registers the messenger account unless done; false ends the send.
bool ImRegistered(bool fSkype, const char *szCategory)
{
    const char *szKind = fSkype ? "skype" : "msn";
    char szKey[64], szValue[256];
    snprintf(szKey, sizeof(szKey), "pushservice_%s_account_updated", szKind);
    // Only an exact "yes" skips the registration. Otherwise the configured account is registered
    // now, and having no account counts as failure.
    if (ConfGet(kConf, szKey, szValue, sizeof(szValue)) == 1 && strcmp(szValue, "yes") == 0) {
        return true;
    }
    snprintf(szKey, sizeof(szKey), "pushservice_%s_account", szKind);
    if (ConfGet(kConf, szKey, szValue, sizeof(szValue)) != 1) {
        return false;
    }
    char szResponse[4096];
    return orva::push::UpdateImAccount(fSkype, szValue, szCategory, szResponse, sizeof(szResponse)) == 0;
}

long ConfNumber(const char *szKey)
{
    char szValue[32];
    if (ConfGet(kConf, szKey, szValue, sizeof(szValue)) != 1) {
        return 0;
    }
    char *pEnd = nullptr;
    errno = 0;
    long value = strtol(szValue, &pEnd, 10);
    // Text after the digits or an overflow makes the whole value 0: "60" gives 60, but "60s" gives
    // 0. For the interval, 0 means no wait.
    return errno == 0 && *pEnd == '\0' ? value : 0;
}

void Send(const char *szCategory, const char *szTag, const char *szCustomFile, const char *szTargets,
          OLIBSZHASH **ppshHash, OLIBSZHASH **ppshExtra)
{
    char szValue[4096];
    if (ConfGet(kConf, "pushservice_vkr_info_updated", szValue, sizeof(szValue)) != 1 || strcmp(szValue, "yes") != 0) {
        // szValue has served its purpose as the flag and is reused as the answer buffer.
        if (ORVAPushserviceUpdateVkrInfo(szValue, sizeof(szValue)) != 0) {
            return;
        }
    }
    // A failed messenger registration drops the notification for all targets, not just for that
    // messenger.
    if (strstr(szTargets, "msn") != nullptr && !ImRegistered(false, szCategory)) {
        return;
    }
    if (strstr(szTargets, "skype") != nullptr && !ImRegistered(true, szCategory)) {
        return;
    }

    OLIBSZHASH *pshRequest = OLIBCSzHashAlloc(512);
    if (pshRequest == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return;
    }
    // Captured by reference because the calls taking &pshRequest may replace the hash; the pointer
    // current at the end is the one to free.
    orva::ScopeExit freeRequest([&] { OLIBCSzHashFree(pshRequest); });
    if (AddParamToHash(&pshRequest, szCategory, szTargets) != 0) {
        ORVA_LOG("AddParamToHash Failed.");
        return;
    }

    // The object stays open, and either branch below writes at least one member, which the leading
    // comma of HashParamToStringEventContent relies on.
    std::string content = "{";
    if (szCustomFile == nullptr) {
        char szLang[64];
        if (ConfGet(kConf, "maillang", szLang, sizeof(szLang)) != 1) {
            ORVA_LOG("Cant get language");
            return;
        }
        content += "\"key\":";
        JsonAppend(content, szTag);
        content += ",\"lan\":";
        JsonAppend(content, szLang);
    } else {
        char szSubject[4096], szBody[4096];
        if (ORVASysNotifyGetNotificationContent(szCustomFile, szTag, szSubject, sizeof(szSubject), szBody,
                                                sizeof(szBody)) != 0) {
            ORVA_LOG("Cant get customized text");
            return;
        }
        content += "\"raw_data\":";
        // Only the subject is sent; the body text is not used.
        JsonAppend(content, szSubject);
    }
    char szContent[4096];
    // At most 4094 characters pass, which with the NUL fill the 4095 bytes offered to the next
    // call.
    if (content.size() >= sizeof(szContent) - 1) {
        ORVA_LOG("HashParamToStringEventContent Failed");
        return;
    }
    memcpy(szContent, content.c_str(), content.size() + 1);
    // One byte kept for the closing brace.
    if (HashParamToStringEventContent(ppshHash, ppshExtra, szContent, sizeof(szContent) - 1) != 0) {
        ORVA_LOG("HashParamToStringEventContent Failed");
        return;
    }
    // The text holds at most 4094 characters here, so the brace and NUL end exactly at byte 4096.
    strcat(szContent, "}");
    if (OLIBCSzHashSetValue(&pshRequest, "event_content", szContent) < 0) {
        ORVA_LOG("Cant set event_content");
        return;
    }

    // A last time in the future (the clock was set back) waits one interval
    // at most.
    const long interval = ConfNumber("pushservice_sending_interval");
    const long last = ConfNumber("pushservice_last_sending_time");
    for (long waited = 0; waited < interval; waited++) {
        // The unsigned subtraction wraps without overflow, and the cast restores the sign: last
        // 1000 and now 1060 give 60, while now 940 gives -60, which keeps the loop waiting until
        // its own count reaches the interval.
        const int32_t since = static_cast<int32_t>(static_cast<uint32_t>(time(nullptr)) - static_cast<uint32_t>(last));
        if (since >= interval) {
            break;
        }
        sleep(1);
    }

    char szResponse[4096];
    if (ORVASendQvnRequest("event.php", &pshRequest, szResponse, sizeof(szResponse)) != 0) {
        ORVA_LOG("ORVASendQvnRequest failed.");
        return;
    }
    char szNow[32], szInterval[16];
    snprintf(szNow, sizeof(szNow), "%ld", static_cast<long>(time(nullptr)));
    // An answer that cannot be parsed leaves szInterval empty. Stored that way, it reads back as
    // 0, so the next send does not wait.
    GetSendingInterval(szResponse, szInterval, sizeof(szInterval));
    // The interval is written only if the time was, and a failure here does not undo the request
    // already sent.
    if (!ConfSet("pushservice_last_sending_time", szNow) || !ConfSet("pushservice_sending_interval", szInterval)) {
        ORVA_LOG("OLIBCFileSetKeyValue failed.");
    }
}

}  // namespace

extern "C" void ORVAPushserviceSendNotificationForToken(const char *szCategory, const char *szTag,
                                                        const char *szCustomFile, const char *szTargets,
                                                        OLIBSZHASH **ppshHash, OLIBSZHASH **ppshExtra, int fWait)
{
    // szCustomFile and ppshExtra are not checked because null is valid for both: no custom text
    // and no extra data.
    if (szCategory == nullptr || szTargets == nullptr || szTag == nullptr || ppshHash == nullptr) {
        ORVA_LOG("ORVAPushserviceSendNotificationForToken failed: wrong parameter");
        return;
    }
    if (szTargets[0] == '\0') {
        return;
    }
    if (fWait) {
        Send(szCategory, szTag, szCustomFile, szTargets, ppshHash, ppshExtra);
        return;
    }
    // The lambda holds references to this call's parameters, so it must not run after this
    // function has returned.
    orva::mail::InBackground([&] { Send(szCategory, szTag, szCustomFile, szTargets, ppshHash, ppshExtra); }, ORVA_SRC,
                             __LINE__);
}
