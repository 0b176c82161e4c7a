#include <stdio.h>

#include "novator/updt.h"

// The six blanks cover what a longer earlier text left: the file is
// rewritten in place, never truncated.
extern "C" int UPDTSetProgress(char cStage, int percent)
{
    char szText[32];
    snprintf(szText, sizeof(szText), "%c:%d:      ", cStage, percent);
    return UPDTWriteFileLocked(UPDT_PROGRESS_FILE, szText, 1);
}
