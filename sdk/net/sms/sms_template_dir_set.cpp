/*
 * Replaces the template directory of an SMS record with a heap copy of szDir that the record then
 * owns.
 */
#include <stdlib.h>
#include <string.h>

#include "sms_internal.h"

extern "C" int ORVASmsTemplateDirSet(ORVASMS *pSms, const char *szDir)
{
    if (pSms == nullptr || szDir == nullptr) {
        return -1;
    }
    char *szCopy = strdup(szDir);
    if (szCopy == nullptr) {
        return -1;
    }
    // Freed only once the copy exists, so a failed strdup leaves the old directory in place.
    free(pSms->szTemplateDir);
    pSms->szTemplateDir = szCopy;
    return 0;
}
