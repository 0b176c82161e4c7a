/*
 * Cuts the text in place at its first newline; a carriage return before it stays.
 */
#include <string.h>

#include "database_internal.h"
#include "novator/updt.h"

extern "C" void UPDTTrimNewline(char *szText)
{
    if (szText == nullptr) {
        return;
    }
    char *pNewline = strchr(szText, '\n');
    if (pNewline != nullptr) {
        *pNewline = '\0';
    }
}
