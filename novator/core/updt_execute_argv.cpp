/*
 * Gathers a null-terminated argument list into an argv array and runs the program with it,
 * returning 0 only when that run gives 0; szCmdText is used just for the log.
 */
#include <stdarg.h>
#include <syslog.h>

#include "novator/updt.h"
#include "orva/errcheck.h"
#include "orva/proc.h"

namespace {
constexpr int kMaxArgs = 8;
}

extern "C" int UPDTExecuteArgv(const char *szCmdText, const char *szProg, ...)
{
    if (szCmdText == nullptr || szProg == nullptr) {
        return -1;
    }
    const char *rgszArgv[kMaxArgs + 2] = {szProg};
    int cArgs = 1;
    va_list ap;
    va_start(ap, szProg);
    const char *szArg;
    while ((szArg = va_arg(ap, const char *)) != nullptr) {
        // The array holds the program, eight arguments and the closing null, so a ninth argument
        // is refused before anything runs.
        if (cArgs > kMaxArgs) {
            va_end(ap);
            ORVA_LOG("%s(%d): failed to execute cmd=[%s], ret = %d", "UPDTExecute", __LINE__, szCmdText, -1);
            return -1;
        }
        rgszArgv[cArgs++] = szArg;
    }
    va_end(ap);
    rgszArgv[cArgs] = nullptr;
    int ret = OLIBCProcExecv(szProg, const_cast<char *const *>(rgszArgv), 1);
    if (ret != 0) {
        ORVA_LOG("%s(%d): failed to execute cmd=[%s], ret = %d", "UPDTExecute", __LINE__, szCmdText, ret);
        return -1;
    }
    return 0;
}
