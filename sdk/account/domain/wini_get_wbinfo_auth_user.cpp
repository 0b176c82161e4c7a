/*
 * Fetches the stored domain, user and password by running "net getauthuser" and splitting the
 * first line of its answer into the caller's three buffers. Returns 0 only when all three parts
 * fit, and -1 otherwise.
 */
#include <string.h>

#include "domain_internal.h"
#include "orva/errcheck.h"

extern "C" int WINIGetWbinfoAuthUser(char *szDomain, int cbDomain, char *szUser, int cbUser, char *szPass,
                                     int cbPass)
{
    if (szDomain == nullptr || cbDomain <= 0 || szUser == nullptr || cbUser <= 0 || szPass == nullptr ||
        cbPass <= 0) {
        ORVA_LOG("get auth user parameter fail");
        return -1;
    }
    // Emptied up front, so a failure before the split leaves three empty strings rather than old
    // contents.
    szDomain[0] = szUser[0] = szPass[0] = '\0';
    std::string answer;
    const int ret = orva::domain::RunCapture({ORVA_WIN_NET, "getauthuser"}, &answer);
    // The answer holds the password, and the guard clears it on each return below.
    orva::ScopeExit wipe([&] { explicit_bzero(answer.data(), answer.size()); });
    if (ret < 0) {
        ORVA_LOG("get auth user fail");
        return -1;
    }
    // A NUL would cut the user or the password short: no answer either.
    std::string line = orva::domain::FirstLine(answer, 1023);
    // line is a second copy of the password and needs its own wipe.
    orva::ScopeExit wipeLine([&] { explicit_bzero(line.data(), line.size()); });
    if (answer.empty() || line.find('\0') != std::string::npos) {
        ORVA_LOG("verify auth user fail");
        return -1;
    }
    // Zero means success; 1, 2 or 3 names the part whose buffer was too small.
    const int part = orva::domain::AuthUserSplit(line, szDomain, static_cast<size_t>(cbDomain), szUser,
                                                 static_cast<size_t>(cbUser), szPass, static_cast<size_t>(cbPass));
    if (part == 1) {
        ORVA_LOG("get auth user, domain buffer size not enough");
    } else if (part == 2) {
        ORVA_LOG("get auth user, user buffer size not enough");
    } else if (part == 3) {
        ORVA_LOG("get auth user, pass buffer size not enough");
    }
    return part == 0 ? 0 : -1;
}
