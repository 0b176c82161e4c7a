#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "orva/errcheck.h"
#include "orva/fs.h"
#include "orva/proc.h"

namespace {
constexpr size_t kLineMax = 4127;
}  // namespace

extern "C" uint64_t ORVAGetDirSize(const char *szPath)
{
    if (szPath == nullptr) {
        syslog(LOG_ERR, "%s(%d)bad parameter", ORVA_SRC, __LINE__);
        return 0;
    }
    // An argument vector, never a shell line; "--" keeps a path that begins
    // with "-" from reading as an option.
    char szProg[] = "/usr/bin/du";
    char szOptions[] = "-slk";
    char szEnd[] = "--";
    char *rgszArgv[] = {szProg, szOptions, szEnd, const_cast<char *>(szPath), nullptr};
    char *szOut = nullptr;
    OLIBPROCIO io = OLIBPROCIO_INIT;
    io.ppszStdout = &szOut;
    // du reports what it could measure also when it could not read
    // everything, so its exit status does not decide.
    int status = OLIBCProcExecIO(szProg, rgszArgv, &io);
    orva::ScopeExit freeOut([&szOut] { free(szOut); });
    if (status < 0 || szOut == nullptr || szOut[0] == '\0') {
        syslog(LOG_ERR, "%s(%d)failed to get string from popen(/usr/bin/du -slk %s)", ORVA_SRC, __LINE__, szPath);
        return 0;
    }
    size_t cchLine = strcspn(szOut, "\n");
    if (cchLine > kLineMax) {
        cchLine = kLineMax;
    }
    szOut[cchLine] = '\0';
    if (!isdigit(static_cast<unsigned char>(szOut[0]))) {
        syslog(LOG_ERR, "%s(%d)failed to get size by popen(/usr/bin/du -slk %s), maybe error occurred, result=%s",
               ORVA_SRC, __LINE__, szPath, szOut);
        return 0;
    }
    return static_cast<uint64_t>(strtoull(szOut, nullptr, 10)) * 1024;
}
