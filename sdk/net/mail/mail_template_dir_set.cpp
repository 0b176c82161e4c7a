/*
 * Gives a mail record its own copy of a template directory. The copy is made before the old text
 * is freed, so a failed strdup changes nothing and szDir may even be the current value.
 */
#include <stdlib.h>
#include <string.h>

#include "mail_internal.h"

extern "C" int ORVAMailTemplateDirSet(ORVAMAIL *pMail, const char *szDir)
{
    if (pMail == nullptr || szDir == nullptr) {
        return -1;
    }
    char *szCopy = strdup(szDir);
    if (szCopy == nullptr) {
        return -1;
    }
    free(pMail->szTemplateDir);
    pMail->szTemplateDir = szCopy;
    return 0;
}
