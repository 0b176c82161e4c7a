#include <ctype.h>
#include <limits.h>
#include <stdio.h>

#include "orva/errcheck.h"
#include "proc_internal.h"

extern "C" int OLIBCProcPidFileRead(const char *szPath)
{
    ORVA_CHECK_ARG(((void *)0) != szPath, -1);
    FILE *pFile = fopen(szPath, "re");
    if (pFile == nullptr) {
        return -1;
    }
    char szBuf[64];
    size_t cb = fread(szBuf, 1, sizeof(szBuf) - 1, pFile);
    fclose(pFile);
    szBuf[cb] = '\0';

    // Read as "%u" reads, but a value above INT_MAX is no pid: as a
    // negative pid it would signal a process group or every process.
    const char *pch = szBuf;
    while (isspace(static_cast<unsigned char>(*pch))) {
        pch++;
    }
    if (*pch == '+') {
        pch++;
    }
    long long llPid = 0;
    for (; isdigit(static_cast<unsigned char>(*pch)); pch++) {
        llPid = llPid * 10 + (*pch - '0');
        if (llPid > INT_MAX) {
            return 0;
        }
    }
    return static_cast<int>(llPid);
}
