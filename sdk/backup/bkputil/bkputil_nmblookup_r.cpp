#include <stdlib.h>
#include <unistd.h>

#include "bkputil_internal.h"
#include "orva/proc.h"

namespace {
constexpr char kNmbLookup[] = "/usr/orva/bin/nmblookup";
// Far more than an answer needs; the rest of a runaway output is dropped.
constexpr size_t kMaxOutput = 65536;
}  // namespace

extern "C" int nmblookup_r(const char *szAddr, char *szBuf, int cbBuf)
{
    if (szAddr == nullptr || szBuf == nullptr || cbBuf < 1) {
        return -1;
    }
    // The address is the tool's last argument: a leading '-' would be read
    // as an option.
    if (szAddr[0] == '-') {
        return -1;
    }
    char *szOut = nullptr;
    size_t cbOut = 0;
    OLIBPROCIO io = OLIBPROCIO_INIT;
    io.ppszStdout = &szOut;
    io.pcbStdout = &cbOut;
    io.cbStdoutMax = kMaxOutput;
    char *rgszArgv[] = {const_cast<char *>(kNmbLookup), const_cast<char *>("-A"), const_cast<char *>(szAddr),
                        nullptr};
    if (access(kNmbLookup, X_OK) != 0 || OLIBCProcExecIO(kNmbLookup, rgszArgv, &io) < 0) {
        BKP_LOG(BKP_LOG_GENERAL, "nmblookup_r: popen error");
        free(szOut);
        return -1;
    }
    int ret = BkpINmbAnswerParse(szOut, cbOut, szBuf, static_cast<size_t>(cbBuf));
    free(szOut);
    return ret;
}
