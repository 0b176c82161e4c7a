/*
 * Puts the local date and a tab before the text and hands the line to the log; without memory the
 * line is dropped.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "novator/updt.h"
#include "orva/error.h"

extern "C" void UPDTWriteLog(const char *szText)
{
    if (szText == nullptr) {
        return;
    }
    // The date takes 19 characters, the tab and the NUL one each: 21 of the 24.
    size_t cbLine = strlen(szText) + 24;
    char *szLine = static_cast<char *>(malloc(cbLine));
    if (szLine == nullptr) {
        return;
    }
    char szDate[64] = {0};
    time_t now = time(nullptr);
    struct tm tmNow;
    if (localtime_r(&now, &tmNow) != nullptr) {
        strftime(szDate, sizeof(szDate), "%Y/%m/%d %H:%M:%S", &tmNow);
    }
    snprintf(szLine, cbLine, "%s\t%s", szDate, szText);
    OLIBCErrLogSet(UPDT_LOG_FILE, szLine);
    free(szLine);
}
