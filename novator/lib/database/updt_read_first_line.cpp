/*
 * Copies the first line of a text file, without its newline, into the caller's buffer; a file that
 * cannot be opened or is empty gives -1 and leaves the buffer untouched.
 */
#include <stdio.h>
#include <syslog.h>

#include "database_internal.h"
#include "novator/updt.h"
#include "orva/errcheck.h"

extern "C" int UPDTReadFirstLine(const char *szFile, char *szBuf, int cbBuf)
{
    if (szFile == nullptr || szBuf == nullptr || cbBuf < 1) {
        ORVA_LOG("bad parameters");
        return -1;
    }
    FILE *fp = fopen(szFile, "re");
    if (fp == nullptr) {
        ORVA_LOG("failed to read %s, errno=%m", szFile);
        return -1;
    }
    char szLine[512];
    const bool fRead = fgets(szLine, sizeof(szLine), fp) != nullptr;
    fclose(fp);
    if (!fRead) {
        ORVA_LOG("failed to read uuid from %s, errno=%m", szFile);
        return -1;
    }
    // Longer text is cut to cbBuf - 1 characters and still terminated: with cbBuf 5, "abcdef"
    // becomes "abcd".
    snprintf(szBuf, static_cast<size_t>(cbBuf), "%s", szLine);
    UPDTTrimNewline(szBuf);
    return 0;
}
