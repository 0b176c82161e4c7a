/*
 * Writes one key="value" text, cut at 1023 characters, over the start of the message file, under
 * its lock.
 */
#include <stdio.h>

#include "novator/updt.h"

extern "C" int UPDTSetMessage(const char *szKey, const char *szValue)
{
    if (szKey == nullptr || szValue == nullptr) {
        return -1;
    }
    char szText[1024];
    snprintf(szText, sizeof(szText), "%s=\"%s\"", szKey, szValue);
    return UPDTWriteFileLocked(UPDT_MESSAGE_FILE, szText, 1);
}
