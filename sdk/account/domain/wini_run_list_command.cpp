/*
 * Runs a command with its standard output sent to szOutFile and returns 0 only if it exits with 0
 * and leaves a file that is not empty.
 */
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "domain_internal.h"
#include "orva/errcheck.h"

extern "C" int WINIRunListCommand(char *const rgszArgv[], const char *szPassword, int fWithStderr,
                                  const char *szOutFile)
{
    if (rgszArgv == nullptr || rgszArgv[0] == nullptr || szOutFile == nullptr) {
        ORVA_LOG("invalid parameter");
        return -1;
    }
    std::vector<std::string> argv;
    for (char *const *ppsz = rgszArgv; *ppsz != nullptr; ppsz++) {
        argv.emplace_back(*ppsz);
    }
    OLIBPROCIO io = OLIBPROCIO_INIT;
    io.szStdoutFile = szOutFile;
    io.iStderr = fWithStderr ? OLIB_PROC_STDERR_JOIN : OLIB_PROC_STDERR_NULL;
    // The password goes on standard input, never on the command line.
    std::string input;
    if (szPassword != nullptr) {
        input = std::string(szPassword) + "\n";
        // io borrows these bytes, so input must not change before Run returns.
        io.pvStdin = input.data();
        io.cbStdin = input.size();
    }
    const int ret = orva::domain::Run(argv, &io);
    // Cleared before the status is checked, so the failure path is covered too.
    explicit_bzero(input.data(), input.size());
    if (ret != 0) {
        ORVA_LOG("%s %s failed (%d)", argv[0].c_str(), argv.size() > 1 ? argv[1].c_str() : "", ret);
        return -1;
    }
    struct stat st;
    // A tool can exit with 0 and list nothing; counting that as a failure lets
    // WINIGetDomainUGByNet move on to its next server.
    if (stat(szOutFile, &st) != 0 || st.st_size <= 0) {
        ORVA_LOG("get domain user or group fail, get empty list");
        return -1;
    }
    return 0;
}
