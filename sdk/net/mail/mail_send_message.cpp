/*
 * Sends one templated mail, in the caller's process or in a background one. Run picks the settings
 * and the language and has the subject and body made; Deliver adds prefix and sender, fills the
 * SMTP record and hands it to the mail-sender library, which is loaded just for this call. The
 * caller gets no result: failures end the work early and are seen in the log at most.
 */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <syslog.h>
#include <unistd.h>

#include <string>

#include "mail_internal.h"
#include "orva/errcheck.h"
#include "orva/error.h"

using namespace orva::mail;

namespace {

// The longest subject whose encoded word "=?UTF-8?B?...?=" fits 512 bytes
// with its NUL: 10 + 4 * ceil(n / 3) + 2 <= 511.
constexpr size_t kSubjectEncodableMax = 372;

// The body goes out as plain 8-bit UTF-8; the subject is base64-encoded instead.
const char kExtraHeader[] = "Content-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: 8bit\n";

// Prefix, sender text, record, library: steps after the mail text was made.
void Deliver(const ORVAMAIL *pMail, char *szSubject, const char *szBody, const char *szRecipient)
{
    if (pMail->szSubjectPrefix != nullptr && pMail->szSubjectPrefix[0] != '\0') {
        // A prefix of 11 bytes and a subject of 500 make 511 and still fit; one byte more and the
        // mail goes out without its prefix.
        if (strlen(pMail->szSubjectPrefix) + strlen(szSubject) <= ORVA_MAIL_SUBJECT_SIZE - 1) {
            char szJoined[ORVA_MAIL_SUBJECT_SIZE];
            snprintf(szJoined, sizeof(szJoined), "%s%s", pMail->szSubjectPrefix, szSubject);
            // Copies the whole array, so szSubject must point to a buffer of full
            // ORVA_MAIL_SUBJECT_SIZE bytes.
            memcpy(szSubject, szJoined, sizeof(szJoined));
        } else {
            syslog(LOG_NOTICE, "%s:%d subject with prefix is too long (>511 char).", ORVA_SRC, __LINE__);
        }
    }
    char szHost[256];
    HostName(szHost, sizeof(szHost));
    char szCompany[512];
    if (ConfRead(kDefaultsConf, "mailfrom", szCompany, sizeof(szCompany)) <= 0) {
        snprintf(szCompany, sizeof(szCompany), "%s", ORVA_MAIL_COMPANY_DEFAULT);
    }
    // The sender text is cut to 128 bytes.
    char szSender[128];
    std::string sender = std::string(szHost) + " - " + szCompany;
    snprintf(szSender, sizeof(szSender), "%.127s", sender.c_str());

    ORVASMTP smtp;
    memset(&smtp, 0, sizeof(smtp));
    if (ORVAMailFillSmtpStruct(&smtp, pMail, szSender, szRecipient) != 0) {
        ORVA_LOG("Failed to fill SMTP struct.");
        return;
    }
    // Both pointers stand before the guard and are captured by reference, so it acts on what was
    // loaded by the time of the return. Until the library's own free function is known,
    // SmtpRecordFree does that work.
    ORVASMTPFREEFN pfnFree = nullptr;
    void *pLib = nullptr;
    orva::ScopeExit cleanUp([&] {
        if (pfnFree != nullptr) {
            pfnFree(&smtp);
        } else {
            SmtpRecordFree(&smtp);
        }
        // Closed last, because pfnFree is code inside this library.
        if (pLib != nullptr) {
            dlclose(pLib);
        }
    });
    if (smtp.pTo == nullptr || smtp.pTo->szAddress == nullptr || smtp.pTo->szAddress[0] == '\0') {
        ORVA_LOG("There is no to email.");
        return;
    }
    if (smtp.pFrom->szAddress == nullptr || smtp.pFrom->szAddress[0] == '\0') {
        ORVA_LOG("There is no from email.");
        return;
    }
    // RTLD_NOW makes an unresolved symbol fail here and not in the middle of sending.
    pLib = dlopen(ORVA_MAIL_SMTP_LIB, RTLD_NOW | RTLD_GLOBAL);
    if (pLib == nullptr) {
        ORVA_LOG("dlopen failed. (%s)\n", dlerror());
        return;
    }
    ORVASMTPSENDEMAILFN pfnSend = reinterpret_cast<ORVASMTPSENDEMAILFN>(dlsym(pLib, "ORVASMTPSendEmail"));
    if (pfnSend == nullptr) {
        ORVA_LOG("dlsym failed. (%s)", dlerror());
        return;
    }
    pfnFree = reinterpret_cast<ORVASMTPFREEFN>(dlsym(pLib, "ORVASMTPFreeORVASMTP"));
    if (pfnFree == nullptr) {
        ORVA_LOG("dlsym failed. (%s)", dlerror());
        return;
    }
    ORVASMTPBASE64ENCODEFN pfnEncode = reinterpret_cast<ORVASMTPBASE64ENCODEFN>(dlsym(pLib, "SzBase64Encode"));
    if (pfnEncode == nullptr) {
        ORVA_LOG("dlsym failed. (%s)", dlerror());
        return;
    }
    // Cut at a character boundary so that the encoded word keeps its "?=".
    size_t cbSubject = Utf8Cut(szSubject, kSubjectEncodableMax);
    char *szEncoded = pfnEncode(szSubject, static_cast<int>(cbSubject));
    if (szEncoded == nullptr) {
        ORVA_LOG("Failed to do base64 encode on subject.");
        return;
    }
    char szWord[ORVA_MAIL_SUBJECT_SIZE];
    // 372 bytes encode to 496 characters, and the 12 of the wrapper make 508. With 373 bytes it
    // would be 500 + 12 = 512, leaving no room for the NUL, and the closing "?=" would be cut.
    snprintf(szWord, sizeof(szWord), "=?UTF-8?B?%s?=", szEncoded);
    free(szEncoded);
    // The record's texts are freed with it, so it gets heap copies and never the local buffers or
    // the constant.
    smtp.szSubject = strdup(szWord);
    smtp.szBody = strdup(szBody);
    smtp.szExtraHeader = strdup(kExtraHeader);
    if (smtp.szSubject == nullptr || smtp.szBody == nullptr || smtp.szExtraHeader == nullptr) {
        ORVA_LOG("Failed to copy the mail text.");
        return;
    }
    // Error texts from the library arrive through the callback, which logs them.
    pfnSend(&smtp, ORVAMailSmtpErrorCallBack);
}

void Run(const char *szTag, OLIBSZHASH **ppshHash, const char *szRecipient, const ORVAMAIL *pMail)
{
    ORVAMAIL own;
    // The guard frees own on each return, also when the caller brought settings and own was never
    // filled, so it must be zeroed first.
    memset(&own, 0, sizeof(own));
    orva::ScopeExit freeOwn([&] { ORVAMailFree(&own); });
    if (pMail == nullptr) {
        if (ORVAMailGet(&own) != 0) {
            ORVA_LOG("Failed to get mail setting.");
            return;
        }
        pMail = &own;
    }
    char szLang[8];
    // With 8 bytes a language code can have 7 characters; a longer one counts as unreadable and
    // gives "enu".
    if (ConfRead(kConf, "maillang", szLang, sizeof(szLang)) <= 0) {
        ORVA_LOG("Failed to get maillang, use enu instead. orvaerr=[0x%04X]", OLIBCErrGet());
        snprintf(szLang, sizeof(szLang), "%s", "enu");
    }
    char szSubject[ORVA_MAIL_SUBJECT_SIZE];
    char *szBody = static_cast<char *>(calloc(1, ORVA_MAIL_BODY_SIZE));
    if (szBody == nullptr) {
        ORVA_LOG("Failed to get mail content.");
        return;
    }
    orva::ScopeExit freeBody([&] { free(szBody); });
    if (ORVAMailReadByTagAndConvert(szLang, szTag, szSubject, sizeof(szSubject), szBody, ORVA_MAIL_BODY_SIZE, ppshHash,
                                    pMail->szTemplateDir) != 0) {
        ORVA_LOG("Failed to get mail content.");
        return;
    }
    // Without a server or a first address there is nothing to send to, and the call ends without a
    // log line. The check follows the template step, so template errors are logged even then.
    if (pMail->szSmtpServer == nullptr || pMail->szSmtpServer[0] == '\0' || pMail->szMail1 == nullptr ||
        pMail->szMail1[0] == '\0') {
        return;
    }
    Deliver(pMail, szSubject, szBody, szRecipient);
}

}  // namespace

extern "C" void ORVAMailSendMessage(const char *szTag, OLIBSZHASH **ppshHash, const char *szRecipient,
                                    const ORVAMAIL *pMail, int fWait)
{
    if (szTag == nullptr || szTag[0] == '\0') {
        return;
    }
    if (fWait != 0) {
        Run(szTag, ppshHash, szRecipient, pMail);
        return;
    }
    // Capturing by reference works because the forked child has its own copy of this stack and of
    // what the pointers lead to. For the same reason, variables the child adds to the hash do not
    // reach the caller.
    InBackground([&] { Run(szTag, ppshHash, szRecipient, pMail); }, ORVA_SRC, __LINE__);
}
