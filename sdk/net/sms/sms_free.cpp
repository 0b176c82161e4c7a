/*
 * Releases the texts inside an ORVASMS but not the structure, which belongs to the caller.
 * Pointers are set to null afterwards, so no stale address stays behind in it.
 */
#include <stdlib.h>

#include <initializer_list>

#include "../mail/mail_internal.h"
#include "sms_internal.h"

extern "C" void ORVASmsFree(ORVASMS *pSms)
{
    if (pSms == nullptr) {
        return;
    }
    for (char **psz : {&pSms->szProvider, &pSms->szUrlTemplate, &pSms->szSepChar, &pSms->szUser, &pSms->szPhone1,
                       &pSms->szPhone2, &pSms->szTemplateDir}) {
        free(*psz);
        *psz = nullptr;
    }
    orva::mail::FreeWiped(pSms->szPassword);
    pSms->szPassword = nullptr;
}
