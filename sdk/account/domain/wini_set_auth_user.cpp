/*
 * Hands the account to "net setauthuser", with the password on standard input to keep it out of
 * the argument list. The result is dropped, so callers are not told of a failure.
 */
#include <syslog.h>

#include <string>

#include "domain_internal.h"

extern "C" void WINISetAuthUser(const char *szName, const char *szAccount, const char *szPassword)
{
    if (szName == nullptr || szAccount == nullptr || szPassword == nullptr) {
        syslog(LOG_ERR, "set auth user parameter fail");
        return;
    }
    const std::string input = std::string(szPassword) + "\n";
    OLIBPROCIO io = OLIBPROCIO_INIT;
    io.pvStdin = input.data();
    io.cbStdin = input.size();
    orva::domain::Run({ORVA_WIN_NET, "setauthuser", "-U", szAccount}, &io);
}
