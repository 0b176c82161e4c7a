/*
 * Sends in the background by passing 0 for fWait; the caller learns nothing of failures.
 */
#include "mail_internal.h"

extern "C" void ORVAMailSendMessageNoWait(const char *szTag, OLIBSZHASH **ppshHash, const char *szRecipient,
                                          const ORVAMAIL *pMail)
{
    ORVAMailSendMessage(szTag, ppshHash, szRecipient, pMail, 0);
}
