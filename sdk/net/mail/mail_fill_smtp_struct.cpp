/*
 * Turns stored mail settings into the record the SMTP library is given, copying each text so that
 * the record owns its memory. ORVAMailFillSmtpStruct checks the input, zeroes the record and hands
 * it to Fill, which sets server, account, sender and recipients in turn and stops at the first
 * failure. A non-null szRecipient becomes the only recipient; a null one sends to the addresses of
 * the settings.
 */
#include <stdlib.h>
#include <string.h>
#include <syslog.h>

#include "mail_internal.h"
#include "orva/errcheck.h"

using namespace orva::mail;

namespace {

bool Empty(const char *sz)
{
    return sz == nullptr || sz[0] == '\0';
}

// A new zeroed node with a copy of the address (none for null).
ORVAMAILADDR *NewNode(const char *szAddress)
{
    ORVAMAILADDR *pNode = static_cast<ORVAMAILADDR *>(calloc(1, sizeof(ORVAMAILADDR)));
    // A failed copy frees the node, so null is the one sign of failure.
    if (pNode != nullptr && szAddress != nullptr && (pNode->szAddress = strdup(szAddress)) == nullptr) {
        free(pNode);
        return nullptr;
    }
    return pNode;
}

bool Fill(ORVASMTP *pSmtp, const ORVAMAIL *pMail, const char *szSender, const char *szRecipient)
{
    if ((pSmtp->szSmtpServer = strdup(pMail->szSmtpServer)) == nullptr) {
        syslog(LOG_ERR, "%s (%d) Failed to copy the SMTP server.", ORVA_SRC, __LINE__);
        return false;
    }
    pSmtp->port = pMail->port;
    pSmtp->fAuth = pMail->fAuth;
    // Without authentication both pointers stay null; with it a missing user or password becomes
    // an empty text, so null below can only mean a failed copy.
    if (pMail->fAuth) {
        pSmtp->szUser = strdup(pMail->szUser != nullptr ? pMail->szUser : "");
        pSmtp->szPassword = strdup(pMail->szPassword != nullptr ? pMail->szPassword : "");
        if (pSmtp->szUser == nullptr || pSmtp->szPassword == nullptr) {
            syslog(LOG_ERR, "%s (%d) Failed to copy the SMTP account.", ORVA_SRC, __LINE__);
            return false;
        }
    }
    pSmtp->fSSL = pMail->fSSL;

    // With no first address stored, the mail names its own recipient as sender; when szRecipient
    // is null too, the node carries no address.
    const char *szFromAddr = !Empty(pMail->szMail1) ? pMail->szMail1 : szRecipient;
    pSmtp->pFrom = NewNode(szFromAddr);
    if (pSmtp->pFrom == nullptr || (pSmtp->pFrom->szName = strdup(szSender)) == nullptr) {
        syslog(LOG_ERR, "%s (%d) Failed to malloc pFrom.", ORVA_SRC, __LINE__);
        return false;
    }

    if (szRecipient != nullptr) {
        if ((pSmtp->pTo = NewNode(szRecipient)) == nullptr) {
            syslog(LOG_ERR, "%s (%d) Failed to malloc pTo.", ORVA_SRC, __LINE__);
            return false;
        }
        return true;
    }
    if ((pSmtp->pTo = NewNode(pMail->szMail1 != nullptr ? pMail->szMail1 : "")) == nullptr) {
        syslog(LOG_ERR, "%s (%d) Failed to malloc pTo.", ORVA_SRC, __LINE__);
        return false;
    }
    if (!Empty(pMail->szMail2)) {
        ORVAMAILADDR *pSecond = NewNode(pMail->szMail2);
        if (pSecond == nullptr) {
            syslog(LOG_ERR, "%s (%d) Failed to calloc().", ORVA_SRC, __LINE__);
            return false;
        }
        // Put in front, so the list runs szMail2, then szMail1, whose zeroed pNext still ends it.
        pSecond->pNext = pSmtp->pTo;
        pSmtp->pTo = pSecond;
    }
    return true;
}

}  // namespace

extern "C" int ORVAMailFillSmtpStruct(ORVASMTP *pSmtp, const ORVAMAIL *pMail, const char *szSender,
                                      const char *szRecipient)
{
    // Every text here ends up in a header or an SMTP command line.
    if (pSmtp == nullptr || pMail == nullptr || szSender == nullptr || BreaksLine(szSender) ||
        BreaksLine(szRecipient) || BreaksLine(pMail->szSmtpServer) || BreaksLine(pMail->szUser) ||
        BreaksLine(pMail->szPassword) || BreaksLine(pMail->szMail1) || BreaksLine(pMail->szMail2) ||
        BreaksLine(pMail->szSubjectPrefix)) {
        syslog(LOG_ERR, "%s (%d) Bad parameter.", ORVA_SRC, __LINE__);
        return -1;
    }
    if (Empty(pMail->szSmtpServer)) {
        syslog(LOG_ERR, "%s (%d) SMTP server can't be empty.", ORVA_SRC, __LINE__);
        return -1;
    }
    // Fill sets the pointers one by one, so those it has not reached must be null when a failure
    // frees the record. Texts from an earlier fill must be freed before the call.
    memset(pSmtp, 0, sizeof(*pSmtp));
    // Whatever a failure leaves filled is freed here: the library's own free
    // function is not at hand before it is loaded.
    if (!Fill(pSmtp, pMail, szSender, szRecipient)) {
        SmtpRecordFree(pSmtp);
        return -1;
    }
    return 0;
}
