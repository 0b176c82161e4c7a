/*
 * Trims the text in place through ORVAMailTrimTail and ignores its result.
 */
#include "orva/mail.h"
#include "orva/notify.h"

extern "C" void TrimTail(char *szText)
{
    (void)ORVAMailTrimTail(szText);
}
