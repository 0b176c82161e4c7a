#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "orva/error.h"
#include "orva/log.h"
#include "orva/log_user.h"
#include "orva/user.h"

extern "C" const char *ORVALogUserName(void)
{
    static char s_szName[256];
    const char *szEnv = getenv("USERNAME");
    if (szEnv != nullptr) {
        snprintf(s_szName, sizeof(s_szName), "%s", szEnv);
        return s_szName;
    }
    s_szName[0] = '\0';
    // A record is often written right after a failure: the lookup must not
    // replace the error the caller is about to report.
    const uint32_t errCode = OLIBCErrGet();
    const char *szErrFile = OLIBCErrGetFile();
    const int errLine = OLIBCErrGetLine();
    ORVAUSER *pUser = nullptr;
    if (ORVAUserGetByUid(static_cast<uint32_t>(geteuid()), &pUser) == 0 && pUser != nullptr) {
        snprintf(s_szName, sizeof(s_szName), "%s", strcmp(pUser->szName, "root") == 0 ? "SYSTEM" : pUser->szName);
    }
    ORVAUserFree(pUser);
    OLIBCErrSetEx(errCode, szErrFile, errLine);
    return s_szName;
}
