// The settings readers of the notifications and the auto-block: the SMS
// section and its provider section ("/usr/orva/etc/orvasms.conf"), the
// event-mail keys and the auto-block keys ("/etc/orvainfo.conf"). Input: a
// selector byte, a provider name, a line feed, then the file. Texts read
// end inside their records, the mail port is a port, the auto-block values
// lie within their bounds.
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <string>

#include "fuzz_support.h"
#include "orva/autoblock.h"
#include "orva/mail.h"
#include "orva/sms.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    orvafuzz::RequireRoot();
    // The parent has to come first, since mkdir makes one level at a time. The results are ignored
    // because a directory left by an earlier run makes mkdir fail harmlessly.
    mkdir("/usr/orva", 0755);
    mkdir("/usr/orva/etc", 0755);
    return 0;
}

// Each input drives one reader, picked by the selector's remainder by 5: a selector of 7 gives 2
// and so ORVASmsGet, while a remainder of 4 falls to the default case. A reader may refuse the
// file; only a result it reports as good is checked.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t cb)
{
    orvafuzz::Input in(pData, cb);
    const uint8_t sel = in.Byte();
    // Taken for every selector, though only case 1 uses it, so the file's bytes start at the same
    // place whichever reader runs.
    const std::string provider = in.Text();
    const std::string file = in.Rest();
    switch (sel % 5) {
    case 0: {
        orvafuzz::WriteWhole(ORVA_SMS_CONF, file.data(), file.size());
        ORVASMSCONF *pConf = ORVASmsConfGet();
        if (pConf != nullptr) {
            // The null tests stand before strlen, which must not be given a null password.
            if (pConf->szServer == nullptr || pConf->szUser == nullptr || pConf->szPassword == nullptr ||
                strlen(pConf->szPassword) > 24 || pConf->szPhone1Code == nullptr || pConf->szPhone2Num == nullptr) {
                abort();
            }
            ORVASmsConfFree(pConf);
        }
        break;
    }
    case 1: {
        orvafuzz::WriteWhole(ORVA_SMS_CONF, file.data(), file.size());
        ORVASMSPROVIDER *pProvider = ORVASmsProviderGet(provider.c_str());
        if (pProvider != nullptr) {
            if (pProvider->szName == nullptr || pProvider->szUrl == nullptr || pProvider->szTemplate == nullptr ||
                pProvider->szSepChar == nullptr) {
                abort();
            }
            ORVASmsProviderFree(pProvider);
        }
        break;
    }
    case 2: {
        orvafuzz::WriteWhole(ORVA_SMS_CONF, file.data(), file.size());
        ORVASMS sms;
        // ORVASmsFree below runs even when the read failed, so the record must not hold stray
        // pointers.
        memset(&sms, 0, sizeof(sms));
        // The flag must be exactly 1 or 0: an interval of 5 needs 1, an interval of 0 or less
        // needs 0.
        if (ORVASmsGet(&sms) == 0 && (sms.szUrlTemplate == nullptr || sms.szPhone1 == nullptr ||
                                      sms.fRateLimit != (sms.interval > 0 ? 1 : 0))) {
            abort();
        }
        ORVASmsFree(&sms);
        break;
    }
    case 3: {
        orvafuzz::WriteWhole("/etc/orvainfo.conf", file.data(), file.size());
        ORVAMAIL mail;
        memset(&mail, 0, sizeof(mail));
        if (ORVAMailGet(&mail) == 0 && (mail.port <= 0 || mail.szSmtpServer == nullptr || mail.szMail1 == nullptr)) {
            abort();
        }
        ORVAMailFree(&mail);
        break;
    }
    default: {
        orvafuzz::WriteWhole("/etc/orvainfo.conf", file.data(), file.size());
        ORVAAUTOBLOCKCONF conf;
        // These bytes make a signed field negative, so one left unset by a successful read fails
        // the lower-bound tests; a zero fill would hide it.
        memset(&conf, 0xA5, sizeof(conf));
        if (ORVAAutoBlockConfGet(&conf) == 0 &&
            (conf.nAttempts < 0 || conf.nAttempts > ORVA_AUTOBLOCK_MAX_ATTEMPTS || conf.nAttemptMin < 0 ||
             conf.nAttemptMin > ORVA_AUTOBLOCK_MAX_ATTEMPT_MIN || conf.nExpiredDay < 0 ||
             conf.nExpiredDay > ORVA_AUTOBLOCK_MAX_EXPIRED_DAY)) {
            abort();
        }
        break;
    }
    }
    return 0;
}
