/*
 * Lists the domain's users or groups into szOutFile by running "net" until one run succeeds. With
 * stored credentials it tries each server with them first, then each server anonymously, and last,
 * under ADS security, lets the tool choose the server. NetList builds each command line and
 * WINIRunListCommand runs it, counting an empty list as a failure, so the next candidate gets its
 * turn.
 */
#include <string.h>

#include "domain_internal.h"
#include "orva/errcheck.h"

namespace {

// One "net" list run; the user's runs get the password on standard input.
int NetList(const char *szMethod, const char *szKind, const std::string *pHost, const char *szUser,
            const char *szPass, const char *szOutFile)
{
    std::vector<std::string> argv = {ORVA_WIN_NET, szMethod, szKind};
    if (pHost != nullptr) {
        argv.insert(argv.end(), {"-S", *pHost});
    }
    if (szUser != nullptr) {
        argv.insert(argv.end(), {"-U", szUser});
    } else {
        argv.push_back("-P");
    }
    std::vector<char *> rgsz;
    // rgsz points into the strings of argv, so argv must not change from here until the command
    // has run.
    for (std::string &arg : argv) {
        rgsz.push_back(arg.data());
    }
    rgsz.push_back(nullptr);
    // An anonymous run passes no password, so nothing is piped to the tool.
    return WINIRunListCommand(rgsz.data(), szUser != nullptr ? szPass : nullptr, 0, szOutFile);
}

}  // namespace

extern "C" int WINIGetDomainUGByNet(unsigned fGroup, const char *szServerList, const char *szOutFile)
{
    if (szServerList == nullptr || szOutFile == nullptr) {
        ORVA_LOG("get domain info: invalid paramter");
        return -1;
    }
    const char *szKind = fGroup ? "group" : "user";
    const bool fAds = WINIIsSecurityAds() == 1;
    const char *szMethod = fAds ? "ads" : "rpc";
    char szDomain[128] = {0};
    char szUser[1024] = {0};
    char szPass[1024] = {0};
    // Set before the password is fetched, so each later return clears it.
    orva::ScopeExit wipe([&] { explicit_bzero(szPass, sizeof(szPass)); });
    const bool fAuth = WINIGetWbinfoAuthUser(szDomain, sizeof(szDomain), szUser, sizeof(szUser), szPass,
                                             sizeof(szPass)) == 0;
    const std::vector<std::string> entries = orva::domain::ServerEntries(szServerList, 127);
    // Without credentials the anonymous pass below is the first one.
    if (fAuth) {
        for (const std::string &host : entries) {
            if (NetList(szMethod, szKind, &host, szUser, szPass, szOutFile) == 0) {
                return 0;
            }
        }
    }
    for (const std::string &host : entries) {
        if (NetList(szMethod, szKind, &host, nullptr, nullptr, szOutFile) == 0) {
            return 0;
        }
    }
    // An empty list or one with "*" permits discovery: "dc1,*" gets here after dc1 has failed,
    // while "dc1" alone ends in -1.
    if (fAds && (szServerList[0] == '\0' || strchr(szServerList, '*') != nullptr)) {
        // Without a server the tool finds one itself.
        if (NetList(szMethod, szKind, nullptr, szUser, szPass, szOutFile) == 0 ||
            NetList(szMethod, szKind, nullptr, nullptr, nullptr, szOutFile) == 0) {
            return 0;
        }
    }
    return -1;
}
