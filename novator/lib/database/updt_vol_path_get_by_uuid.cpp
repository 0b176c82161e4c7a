#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <syslog.h>

#include "database_internal.h"
#include "novator/updt.h"
#include "orva/errcheck.h"
#include "orva/proc.h"

namespace {
const char kSpaceTool[] = "/usr/orva/bin/spacetool";
}

extern "C" int UPDTVolPathGetByUUID(const char *szUUID, char *szBuf, int cbBuf)
{
    if (szUUID == nullptr || szBuf == nullptr || cbBuf < 1) {
        return -1;
    }
    // The UUID is one argument whatever it holds: no shell sees it.
    char szProg[] = "/usr/orva/bin/spacetool";
    char szOpt[] = "--get-volpath";
    char *const rgszArgv[] = {szProg, szOpt, const_cast<char *>(szUUID), nullptr};
    char *szOut = nullptr;
    OLIBPROCIO io = OLIBPROCIO_INIT;
    io.ppszStdout = &szOut;
    io.cbStdoutMax = 4096;
    if (OLIBCProcExecIO(kSpaceTool, rgszArgv, &io) < 0) {
        ORVA_LOG("failed to popen(%s), errno=%m", kSpaceTool);
        return -1;
    }
    char szLine[256] = {0};
    snprintf(szLine, sizeof(szLine), "%s", szOut != nullptr ? szOut : "");
    free(szOut);
    UPDTTrimNewline(szLine);
    // An empty answer names no volume: its folders would be formed at "/".
    if (szLine[0] == '\0') {
        ORVA_LOG("failed to read volume from %s, errno=%m", szUUID);
        return -1;
    }
    snprintf(szBuf, static_cast<size_t>(cbBuf), "%s", szLine);
    return 0;
}
