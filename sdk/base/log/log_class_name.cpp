/*
 * Copies a log class's display name into the caller's buffer; a name too long is cut and still
 * returns 0.
 */
#include <stdio.h>

#include "orva/log.h"

extern "C" int ORVALogClassName(int logClass, char *szBuf, size_t cbBuf)
{
    static const char *const s_aszName[] = {nullptr,  "System",  "System",        "Connection", "CurrentConnection",
                                            "Backup", "UsbCopy", "NetworkBackup", nullptr};
    if (szBuf == nullptr || cbBuf == 0) {
        return -1;
    }
    szBuf[0] = '\0';
    // Class 8 is in range but has no name, so it fails with an empty buffer.
    if (logClass < 1 || logClass > 8 || s_aszName[logClass] == nullptr) {
        return -1;
    }
    snprintf(szBuf, cbBuf, "%s", s_aszName[logClass]);
    return 0;
}
