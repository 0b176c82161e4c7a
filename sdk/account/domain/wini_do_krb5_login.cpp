/*
 * Logs the join account in with kinit, in one or two attempts that each rewrite the krb5
 * configuration, sync the clock and pipe the password in. Success (0) needs both exit status 0 and
 * an empty standard error. Only a failing kinit leads to the second attempt; a configuration that
 * can't be written or a kinit that can't be run ends the login at once.
 */
#include <stdlib.h>
#include <syslog.h>

#include <string>

#include "domain_internal.h"
#include "orva/errcheck.h"

namespace {

const char kKey[] = "WINIDoKrb5Login";
const char kErrorSystem[] = "Error System.";

}  // namespace

extern "C" int WINIDoKrb5Login(ORVAWINJOININFO *pInfo, int fWithIp)
{
    ORVA_CHECK_ARG_QUIET(pInfo != nullptr && pInfo->szAccount != nullptr && pInfo->szPassword != nullptr, -1);
    // The first attempt turns DNS lookup of controllers on, the second relies on the listed ones
    // alone. Only the value 1 gives two attempts.
    const int cAttempts = fWithIp == 1 ? 2 : 1;
    for (int attempt = 0; attempt < cAttempts; attempt++) {
        if (WINICreateKrb5Conf(pInfo, fWithIp, attempt == 0 ? 1 : 0) != 1) {
            ORVA_LOG("can't create krb5 conf");
            WINIState1Set(kKey, kErrorSystem);
            return -1;
        }
        // Sets the clock from the controller; Kerberos refuses a skewed one.
        OLIBPROCIO syncIo = OLIBPROCIO_INIT;
        // The result is not looked at: login is tried even when the sync fails.
        orva::domain::Run({ORVA_WIN_SYNC_DC_TIME, pInfo->szRealm}, &syncIo);

        const std::string principal = std::string(pInfo->szAccount) + "@" + pInfo->szRealm;
        const std::string input = std::string(pInfo->szPassword) + "\n";
        char *szErr = nullptr;
        OLIBPROCIO io = OLIBPROCIO_INIT;
        // io borrows the bytes of input, so input must stay unchanged until Run returns.
        io.pvStdin = input.data();
        io.cbStdin = input.size();
        io.iStderr = OLIB_PROC_STDERR_CAPTURE;
        io.ppszStderr = &szErr;
        io.cbStdoutMax = 64 * 1024;
        const int status = orva::domain::Run({ORVA_WIN_KINIT, principal}, &io);
        // Runs at the end of each pass, continue included, so no attempt leaks its text.
        orva::ScopeExit freeErr([&] { free(szErr); });
        if (status < 0) {
            ORVA_LOG("%s fail", ORVA_WIN_KINIT);
            WINIState1Set(kKey, kErrorSystem);
            return -1;
        }
        const bool fSilent = szErr == nullptr || szErr[0] == '\0';
        if (fSilent && status == 0) {
            ORVA_LOG("kinit success");
            return 0;
        }
        if (attempt + 1 < cAttempts) {
            continue;
        }
        // A failing kinit that says nothing is still a failure.
        if (fSilent) {
            ORVA_LOG("kinit failed, status %d", status);
            WINIState1Set(kKey, kErrorSystem);
            return -1;
        }
        const std::string line = orva::domain::FirstLine(szErr, 1023);
        ORVA_LOG("kinit failed %s", line.c_str());
        WINIState1Set(kKey, line.c_str());
        return -1;
    }
    return -1;
}
