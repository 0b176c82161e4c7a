/*
 * Loads the mail settings from kConf into a record of heap texts, port and switches. ORVAMailGet
 * zeroes the record and lets Fill read key after key through small readers that log their own
 * failures; the first failure ends the run, and ORVAMailFree gives back what was read so far. A
 * missing key is no failure: it yields an empty text, port 25 or a switch that is off.
 */
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <syslog.h>

#include "mail_internal.h"
#include "orva/crypt.h"
#include "orva/errcheck.h"

using namespace orva::mail;

namespace {

constexpr int kValueSize = 256;
constexpr size_t kPasswordSize = 4097;

// The value of szKey as a new heap text ("" when missing); false on a read
// error or no memory, logged with szWhat.
bool ReadText(const char *szKey, char **pszOut, const char *szWhat, int line)
{
    char szValue[kValueSize];
    if (ConfRead(kConf, szKey, szValue, sizeof(szValue)) < 0) {
        syslog(LOG_ERR, "%s (%d) %s", ORVA_SRC, line, szWhat);
        return false;
    }
    *pszOut = strdup(szValue);
    // Wiped before the null check, so the stack copy is gone on both ways out.
    explicit_bzero(szValue, sizeof(szValue));
    if (*pszOut == nullptr) {
        syslog(LOG_ERR, "%s (%d) %s", ORVA_SRC, line, szWhat);
        return false;
    }
    return true;
}

// 1 when szKey reads "yes" in any case, 0 when not; -1 on a read error.
int ReadYes(const char *szKey, const char *szWhat, int line)
{
    char szValue[kValueSize];
    if (ConfRead(kConf, szKey, szValue, sizeof(szValue)) < 0) {
        syslog(LOG_ERR, "%s (%d) %s", ORVA_SRC, line, szWhat);
        return -1;
    }
    return strcasecmp(szValue, "yes") == 0 ? 1 : 0;
}

// eventport: 0, missing or not a number gives 25; so does a number that is
// no TCP port, which the SMTP library would be handed as it stands.
bool ReadPort(int line, int32_t *pPort)
{
    char szValue[kValueSize];
    if (ConfRead(kConf, "eventport", szValue, sizeof(szValue)) < 0) {
        syslog(LOG_ERR, "%s (%d) Failed to get SMTP port setting.", ORVA_SRC, line);
        return false;
    }
    // strtol gives 0 when there is no number: 587 stays 587, an empty value gives 0 and so 25, and
    // 70000 is above 65535 and becomes 25 too.
    const long port = strtol(szValue, nullptr, 10);
    *pPort = port < 1 || port > 65535 ? 25 : static_cast<int32_t>(port);
    return true;
}

// The plain password of eventpasscrypted ("" when missing).
bool ReadPassword(char **pszOut)
{
    char szStored[kValueSize];
    if (ConfRead(kConf, "eventpasscrypted", szStored, sizeof(szStored)) < 0) {
        syslog(LOG_ERR, "%s (%d) Failed to get SMTP auth pass.", ORVA_SRC, __LINE__);
        return false;
    }
    char *szPlain = static_cast<char *>(calloc(1, kPasswordSize));
    if (szPlain == nullptr) {
        explicit_bzero(szStored, sizeof(szStored));
        syslog(LOG_ERR, "%s (%d) Failed to get SMTP auth pass.", ORVA_SRC, __LINE__);
        return false;
    }
    // An empty stored value skips the decryption, and the zeroed buffer already reads as an empty
    // password.
    bool fOk = szStored[0] == '\0' || OLIBCryptSzDecrypt(szStored, szPlain, kPasswordSize) != nullptr;
    explicit_bzero(szStored, sizeof(szStored));
    if (!fOk) {
        ORVA_LOG("OLIBCryptSzDecrypt failed");
        explicit_bzero(szPlain, kPasswordSize);
        free(szPlain);
        return false;
    }
    *pszOut = strdup(szPlain);
    // The whole buffer is wiped whether or not the copy worked; the caller owns only the copy.
    explicit_bzero(szPlain, kPasswordSize);
    free(szPlain);
    if (*pszOut == nullptr) {
        syslog(LOG_ERR, "%s (%d) Failed to get SMTP auth pass.", ORVA_SRC, __LINE__);
        return false;
    }
    return true;
}

bool Fill(ORVAMAIL *pMail)
{
    if (!ReadText("eventsmtp", &pMail->szSmtpServer, "Failed to get SMTP server setting.", __LINE__)) {
        return false;
    }
    if (!ReadPort(__LINE__, &pMail->port)) {
        return false;
    }
    // Held in a local first, because -1 means a read error and would count as true in fAuth.
    int fAuth = ReadYes("eventauth", "Failed to get SMTP auth setting.", __LINE__);
    if (fAuth < 0) {
        return false;
    }
    pMail->fAuth = fAuth;
    // Both are read even with authentication off; ORVAMailFillSmtpStruct copies them only when
    // fAuth is set.
    if (!ReadText("eventuser", &pMail->szUser, "Failed to get SMTP auth user.", __LINE__) ||
        !ReadPassword(&pMail->szPassword)) {
        return false;
    }
    int fSSL = ReadYes("eventusessl", "Failed to get SMTP SSL setting.", __LINE__);
    if (fSSL < 0) {
        return false;
    }
    pMail->fSSL = fSSL;
    return ReadText("eventmail1", &pMail->szMail1, "Failed to get first mail address.", __LINE__) &&
           ReadText("eventmail2", &pMail->szMail2, "Failed to get second mail address.", __LINE__) &&
           ReadText("eventsubjectprefix", &pMail->szSubjectPrefix,
                    "Failed to get notification mail subject prefix.", __LINE__);
}

}  // namespace

extern "C" int ORVAMailGet(ORVAMAIL *pMail)
{
    if (pMail == nullptr) {
        syslog(LOG_ERR, "%s (%d) Bad parameter.", ORVA_SRC, __LINE__);
        return -1;
    }
    // Nulls the pointers Fill may not reach, so that ORVAMailFree can free a half-filled record;
    // szTemplateDir stays null after a success too. A record filled before must be freed first, or
    // its texts are lost.
    memset(pMail, 0, sizeof(*pMail));
    if (!Fill(pMail)) {
        ORVAMailFree(pMail);
        return -1;
    }
    return 0;
}
