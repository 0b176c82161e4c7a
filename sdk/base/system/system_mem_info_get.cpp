/*
 * Fills the caller's memory figures from /proc/meminfo, which it reads by running /bin/cat and
 * capturing the output. The text is cut into lines, and line i is scanned with format i into field
 * i, so formats and fields must keep the same order. The unit after each number is not scanned;
 * Linux gives these figures in kB.
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "orva/errcheck.h"
#include "orva/proc.h"
#include "system_internal.h"

extern "C" int ORVASystemMemInfoGet(ORVAMEMINFO *pMemInfo)
{
    if (pMemInfo == nullptr) {
        ORVA_LOG("Bad parameters");
        return -1;
    }
    char szProg[] = "/bin/cat";
    char szFile[] = "/proc/meminfo";
    char *rgszArgv[] = {szProg, szFile, nullptr};
    char *szOut = nullptr;
    OLIBPROCIO io = OLIBPROCIO_INIT;
    io.ppszStdout = &szOut;
    if (OLIBCProcExecIO(szProg, rgszArgv, &io) < 0) {
        ORVA_LOG("Fail to read meminfo");
        return -1;
    }
    auto freeOut = orva::ScopeExit([&] { free(szOut); });
    // The figures stand on the first four lines, in this order.
    static const char *const rgszFormats[4] = {"MemTotal: %lu", "MemFree: %lu", "Buffers: %lu", "Cached: %lu"};
    uint32_t *const rgpuFields[4] = {&pMemInfo->uMemTotal, &pMemInfo->uMemFree, &pMemInfo->uBuffers,
                                     &pMemInfo->uCached};
    const char *szLine = szOut;
    for (int i = 0; i < 4 && *szLine != '\0'; i++) {
        size_t cchLine = strcspn(szLine, "\n");
        char szBuf[256];
        snprintf(szBuf, sizeof(szBuf), "%.*s", static_cast<int>(cchLine), szLine);
        // Steps over the line feed only if there is one, so after an unterminated last line szLine
        // rests on the NUL and the loop ends.
        szLine += cchLine + (szLine[cchLine] == '\n' ? 1 : 0);
        // Scanned wide, stored saturated: a figure never wraps.
        unsigned long ulValue = 0;
        // A line that does not fit its format leaves its field as the caller set it.
        if (sscanf(szBuf, rgszFormats[i], &ulValue) == 1) {
            *rgpuFields[i] = ulValue > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(ulValue);
        }
    }
    return 0;
}
