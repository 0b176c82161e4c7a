/*
 * Sends one system event, named by its tag, to the desktop, mail, SMS and push channels. The mail
 * and SMS settings are loaded first and released by scope guards on every later return; a custom
 * directory is put into both records before any content is read. The mail content must be found
 * before anything is sent, because its subject is also the text of the desktop notice. Mail, SMS
 * and push each have to pass the filter file, and the outcome of the sends themselves does not
 * change the return value.
 */
#include <stdio.h>
#include <string.h>

#include <string>

#include "orva/base.h"
#include "orva/errcheck.h"
#include "orva/mail.h"
#include "orva/network.h"
#include "orva/sms.h"
#include "sysnotify_internal.h"

namespace orva::sysnotify {

namespace {

// A push channel counts when its switch is exactly "yes" and the filter
// names it.
bool PushAllowed(const char *szTag, const char *szFilterFile, const char *szWord)
{
    // The word becomes part of the key: "msn" looks up "pushservice_msn_enabled".
    char szKey[64], szValue[16] = "";
    snprintf(szKey, sizeof(szKey), "pushservice_%s_enabled", szWord);
    if (OLIBCFileGetKeyValue(kConf, szKey, szValue, sizeof(szValue), OLIB_FILE_KEY_FIRST) <= 0 ||
        strcmp(szValue, "yes") != 0) {
        return false;
    }
    return ORVASysNotifyFilterCheckFile(szTag, szWord, szFilterFile) == 1;
}

}  // namespace

int Dispatch(const char *szTag, const char *szFilterFile, OLIBSZHASH **ppshHash, const char *szCustomDir, int fWait,
             int phoneMode)
{
    if (szTag == nullptr || szFilterFile == nullptr) {
        ORVA_LOG("Wrong parameters");
        return -1;
    }
    ORVAMAIL mail = {};
    if (ORVAMailGet(&mail) != 0) {
        ORVA_LOG("ORVAMailGet failed");
        return -1;
    }
    orva::ScopeExit freeMail([&] { ORVAMailFree(&mail); });
    ORVASMS sms = {};
    if (ORVASmsGet(&sms) != 0) {
        ORVA_LOG("ORVASmsGet failed");
        return -1;
    }
    orva::ScopeExit freeSms([&] { ORVASmsFree(&sms); });

    char szLang[8] = "";
    // A missing language and the value "def" both end up as "enu", which then selects the mail
    // texts below.
    if (OLIBCFileGetKeyValue(kConf, "language", szLang, sizeof(szLang), OLIB_FILE_KEY_FIRST) <= 0) {
        ORVA_LOG("Failed to get maillang, use enu instead. orvaerr=[0x%04X]", OLIBCErrGet());
        snprintf(szLang, sizeof(szLang), "enu");
    } else if (strcmp(szLang, "def") == 0) {
        snprintf(szLang, sizeof(szLang), "enu");
    }

    char szSubject[4096], szBody[4096];
    const char *szCustomPath = nullptr;
    if (szCustomDir != nullptr) {
        szCustomPath = ORVA_NOTIFY_CUSTOM_MAILS;
        // This read proves that the custom file has a section for the tag; the same two buffers
        // are handed to the template read below, which supplies the texts that are sent.
        if (ORVASysNotifyGetNotificationContent(szCustomPath, szTag, szSubject, sizeof(szSubject), szBody,
                                                sizeof(szBody)) != 0) {
            ORVA_LOG("Failed to get customized mail content.");
            return -1;
        }
        // Both records are local to this call, so the switch to the custom directory lasts for
        // this event only.
        if (ORVAMailTemplateDirSet(&mail, szCustomDir) != 0 || ORVASmsTemplateDirSet(&sms, szCustomDir) != 0) {
            return -1;
        }
    }
    if (ORVAMailReadByTagAndConvert(szLang, szTag, szSubject, sizeof(szSubject), szBody, sizeof(szBody), ppshHash,
                                    mail.szTemplateDir) != 0) {
        ORVA_LOG("Failed to get mail content.");
        return -1;
    }

    // The desktop notice is not filtered.
    (void)OLIBCProcExec(ORVA_NOTIFY_DESKTOP_TOOL, "@administrators", "qornotify:system_event", szSubject, nullptr);

    // Without both a server and a first address there is nobody to send to, so mail is skipped
    // without an error.
    if (mail.szSmtpServer != nullptr && mail.szSmtpServer[0] != '\0' && mail.szMail1 != nullptr &&
        mail.szMail1[0] != '\0' && ORVASysNotifyFilterCheckFile(szTag, "mail", szFilterFile) == 1) {
        ORVAMailSendMessage(szTag, ppshHash, nullptr, &mail, fWait);
    }

    if (ORVASmsIsEnabled() != 0 && ORVASysNotifyFilterCheckFile(szTag, "sms", szFilterFile) == 1) {
        // SMS has a separate function for each way of sending, while mail and push take fWait as
        // an argument.
        if (!fWait) {
            ORVASmsSendMessageWithoutBlock(szTag, ppshHash, &sms, 1, phoneMode);
        } else {
            ORVASmsSendMessage(szTag, ppshHash, &sms, 1, phoneMode);
        }
    }

    std::string targets;
    if (PushAllowed(szTag, szFilterFile, "mobile")) {
        targets += "mobile";
    }
    if (PushAllowed(szTag, szFilterFile, "msn")) {
        targets += ",msn";
    }
    if (PushAllowed(szTag, szFilterFile, "skype")) {
        targets += ",skype";
    }
    if (!targets.empty()) {
        OLIBSZHASH *pshOwn = nullptr;
        OLIBSZHASH **ppshUse = ppshHash;
        // Without a table from the caller, push gets one of its own that holds just %HOSTNAME%.
        // ppshUse points at whichever table applies, and pshOwn stays null when the caller's is
        // used, so the caller's table is not freed here.
        if (ppshHash == nullptr) {
            char szHost[256] = "";
            // The desktop, mail and SMS steps have already run by now, so a -1 from here on does
            // not mean that nothing was sent.
            if (ORVALnxGetHostname(szHost) < 0) {
                ORVA_LOG("ORVALnxGetHostname failed.(%X)", OLIBCErrGet());
                return -1;
            }
            pshOwn = OLIBCSzHashAlloc(512);
            if (pshOwn == nullptr || OLIBCSzHashSetValue(&pshOwn, "%HOSTNAME%", szHost) < 0) {
                ORVA_LOG("OLIBCSzHashAlloc failed.(%X)", OLIBCErrGet());
                OLIBCSzHashFree(pshOwn);
                return -1;
            }
            ppshUse = &pshOwn;
        }
        ORVAPushserviceSendNotificationForToken("system", szTag, szCustomPath, targets.c_str(), ppshUse, nullptr,
                                                fWait);
        OLIBCSzHashFree(pshOwn);
    }
    return 0;
}

}  // namespace orva::sysnotify
