#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <syslog.h>

#include "mail_internal.h"
#include "orva/errcheck.h"
#include "orva/error.h"
#include "orva/proc.h"

namespace {
// The lookup asks a remote service: a tool that stalls, or anything it left
// holding its output, must not hold the mail.
constexpr unsigned long kDdnsToolSec = 5;
}  // namespace

int MailIDdnsHostnameGet(char *szBuf, int cbBuf)
{
    if (szBuf == nullptr || cbBuf < 1) {
        return -1;
    }
    szBuf[0] = '\0';
    char szArg0[] = "orvaddnsinfo";
    char szArg1[] = "--get-hostname";
    char *rgszArgv[] = {szArg0, szArg1, nullptr};
    char *szOut = nullptr;
    OLIBPROCIO io = OLIBPROCIO_INIT;
    io.ppszStdout = &szOut;
    io.cbStdoutMax = 4096;
    io.szEnvPath = "/sbin:/bin:/usr/sbin:/usr/bin";
    io.ulSecTimeout = kDdnsToolSec;
    int status = OLIBCProcExecIO(ORVA_MAIL_DDNS_TOOL, rgszArgv, &io);
    orva::ScopeExit freeOut([&] { free(szOut); });
    if (status < 0 && OLIBCErrGet() == ORVA_ERR_PROC_TIMEOUT) {
        ORVA_LOG("orvaddnsinfo --get-hostname did not end within %lu s", kDdnsToolSec);
        return -1;
    }
    if (status < 0 || szOut == nullptr) {
        ORVA_LOG("failed to popen 'orvaddnsinfo --get-hostname', errno=%m");
        return -1;
    }
    if (status != 0) {
        ORVA_LOG("orvaddnsinfo --get-hostname exited with %d", status);
        return -1;
    }
    // The first line, up to 511 bytes, without its line end.
    size_t cbLine = strcspn(szOut, "\r\n");
    if (cbLine > 511) {
        cbLine = 511;
    }
    if (cbLine == 0) {
        return -1;
    }
    snprintf(szBuf, static_cast<size_t>(cbBuf), "%.*s", static_cast<int>(cbLine), szOut);
    return 0;
}
