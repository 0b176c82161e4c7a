/*
 * Releases the heap texts of a mail settings record, the password through FreeWiped, and nulls
 * their pointers so that a second call is harmless.
 */
#include <stdlib.h>

#include <initializer_list>

#include "mail_internal.h"

using namespace orva::mail;

extern "C" void ORVAMailFree(ORVAMAIL *pMail)
{
    if (pMail == nullptr) {
        return;
    }
    for (char **psz : {&pMail->szSmtpServer, &pMail->szUser, &pMail->szMail1, &pMail->szMail2,
                       &pMail->szSubjectPrefix, &pMail->szTemplateDir}) {
        free(*psz);
        *psz = nullptr;
    }
    FreeWiped(pMail->szPassword);
    pMail->szPassword = nullptr;
}
