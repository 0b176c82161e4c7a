/*
 * Frees a configuration made by ORVASmsConfGet, the structure included. It also takes a
 * half-filled one, since fields not reached are still null from calloc.
 */
#include <stdlib.h>

#include "../mail/mail_internal.h"
#include "sms_internal.h"

extern "C" void ORVASmsConfFree(ORVASMSCONF *pConf)
{
    if (pConf == nullptr) {
        return;
    }
    free(pConf->szServer);
    free(pConf->szUser);
    orva::mail::FreeWiped(pConf->szPassword);
    free(pConf->szPhone1Code);
    free(pConf->szPhone1Num);
    free(pConf->szPhone2Code);
    free(pConf->szPhone2Num);
    free(pConf);
}
