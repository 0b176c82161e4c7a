/*
 * Runs one external tool with at most one argument word and logs what went wrong. The result is 0
 * on success, negative when the tool could not be run, and otherwise the tool's exit status.
 */
#include <unistd.h>

#include "orva/errcheck.h"
#include "orva/proc.h"
#include "service_internal.h"

namespace orva::service {

int RunTool(const char *szfProg, const char *szWord)
{
    // The exec helper answers a program that cannot be run with a status.
    if (access(szfProg, X_OK) != 0) {
        ORVA_LOG("failed to run %s %s (%m)", szfProg, szWord != nullptr ? szWord : "");
        return -1;
    }
    // A null szWord ends the argument list right after the program name, so the same array serves
    // tools with and without a word.
    char *rgszArgv[] = {const_cast<char *>(szfProg), const_cast<char *>(szWord), nullptr};
    const int status = OLIBCProcExecIO(szfProg, rgszArgv, nullptr);
    if (status < 0) {
        ORVA_LOG("failed to run %s %s [0x%04X]", szfProg, szWord != nullptr ? szWord : "", OLIBCErrGet());
    } else if (status != 0) {
        ORVA_LOG("%s %s exited with status %d", szfProg, szWord != nullptr ? szWord : "", status);
    }
    return status;
}

}  // namespace orva::service
