/*
 * Trims blanks, tabs and line ends from the tail of a text, in place; a text of nothing else
 * becomes empty.
 */
#include <string.h>
#include <syslog.h>

#include "mail_internal.h"

extern "C" int ORVAMailTrimTail(char *szText)
{
    if (szText == nullptr) {
        syslog(LOG_ERR, "%s: parameter error", "ORVAMailTrimTail");
        return -1;
    }
    size_t cb = strlen(szText);
    while (cb > 0 && strchr(" \t\r\n", szText[cb - 1]) != nullptr) {
        szText[--cb] = '\0';
    }
    return 0;
}
