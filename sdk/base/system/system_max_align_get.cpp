/*
 * Yields an alignment figure: from the control tool when both arguments are null, otherwise from
 * the pgsql_alignment file under szRoot, and after that from the platform name. Tool output and
 * file text are both turned into a number by atoi. The platform decides only while the result is
 * still negative, and -1 is left when no source answered.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "orva/errcheck.h"
#include "orva/proc.h"
#include "system_internal.h"

namespace {

const char kControlData[] = "/usr/orva/pgsql/bin/pg_controldata";
const char kControlDataLine[] = "/usr/orva/pgsql/bin/pg_controldata --dump-alignment";

// The running database's alignment: the first line of its control tool.
int RunningAlign(void)
{
    // The argument vector holds non-const char pointers, so these are writable local arrays and
    // not the constants above.
    char szProg[] = "/usr/orva/pgsql/bin/pg_controldata";
    char szOption[] = "--dump-alignment";
    char *rgszArgv[] = {szProg, szOption, nullptr};
    char *szOut = nullptr;
    OLIBPROCIO io = OLIBPROCIO_INIT;
    io.ppszStdout = &szOut;
    if (OLIBCProcExecIO(kControlData, rgszArgv, &io) < 0) {
        ORVA_LOG("failed to popen [%s], errno=%m", kControlDataLine);
        return -1;
    }
    // Set up once the call has succeeded; it releases the captured output on both returns below.
    auto freeOut = orva::ScopeExit([&] { free(szOut); });
    if (szOut[0] == '\0') {
        ORVA_LOG("failed to fgets contents from [%s], errno=%m", kControlDataLine);
        return -1;
    }
    char szLine[64];
    // At most 63 characters are kept, and atoi stops at the first character that is no digit, so
    // "8\n" gives 8.
    snprintf(szLine, sizeof(szLine), "%s", szOut);
    return atoi(szLine);
}

}  // namespace

extern "C" int ORVASystemMaxAlignGet(const char *szRoot, const char *szPlatform)
{
    if (szRoot == nullptr && szPlatform == nullptr) {
        return RunningAlign();
    }
    int ret = -1;
    if (szRoot != nullptr) {
        char szPath[128];
        snprintf(szPath, sizeof(szPath), "%s/.system_info/pgsql_alignment", szRoot);
        char szLine[64];
        switch (ORVASystemIFirstLine(szPath, szLine, sizeof(szLine))) {
        case ORVA_SYSTEM_LINE_OK:
            ret = atoi(szLine);
            break;
        case ORVA_SYSTEM_LINE_MISSING:
            ORVA_LOG("[%s] doesn't exist, check model name for alignment", szPath);
            break;
        case ORVA_SYSTEM_LINE_OPEN:
            ORVA_LOG("failed to open [%s], errno=%m", szPath);
            break;
        default:
            ORVA_LOG("failed to fgets contents from [%s], errno=%m", szPath);
            break;
        }
    }
    if (ret < 0 && szPlatform != nullptr) {
        // The match is by prefix: "88f6281" and longer names starting with it give 8, a name that
        // fits no entry gives 4.
        ret = ORVASystemIPlatformIn(szPlatform, g_rgszSystemAlign8Platforms) ? 8 : 4;
    }
    return ret;
}
