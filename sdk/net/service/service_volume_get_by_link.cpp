/*
 * Reads a service's symbolic link and derives the volume from the path it points to. Both outputs
 * are emptied first, then the target is copied whole, and the volume is what remains after cutting
 * trailing path parts. The answer is 1 when the target is an existing folder, 0 when the link or
 * the folder is missing, and -1 on failure.
 */
#include <errno.h>
#include <limits.h>
#include <string.h>
#include <syslog.h>
#include <unistd.h>

#include "orva/errcheck.h"
#include "orva/service.h"

namespace {

// Works in place like dirname: "/volume1/web" becomes "/volume1", "/web" becomes "/", and "web"
// becomes ".". The buffer must hold at least two bytes.
void CutAtLastSlash(char *sz)
{
    char *p = strrchr(sz, '/');
    if (p == nullptr) {
        strcpy(sz, ".");
    } else if (p == sz) {
        sz[1] = '\0';
    } else {
        *p = '\0';
    }
}

}  // namespace

extern "C" int ORVAServiceVolumeGetByLink(const char *szLinkPath, char *szTarget, size_t cbTarget, char *szVolume,
                                          size_t cbVolume)
{
    ORVA_CHECK_ARG_QUIET(szLinkPath != nullptr && szLinkPath[0] != '\0' && szTarget != nullptr && cbTarget > 0 &&
                             szVolume != nullptr && cbVolume > 0,
                         -1);
    memset(szTarget, 0, cbTarget);
    memset(szVolume, 0, cbVolume);
    char szLink[PATH_MAX];
    // readlink adds no NUL, so one byte is kept back for the terminator set below.
    const ssize_t cch = readlink(szLinkPath, szLink, sizeof(szLink) - 1);
    if (cch < 0) {
        // A service without a link is a normal state: 0 with both outputs empty.
        if (errno == ENOENT) {
            return 0;
        }
        syslog(LOG_ERR, "%s(%d)szLinkPath = %s ,link value = %s , errno=%m", ORVA_SRC, __LINE__, szLinkPath,
               szTarget);
        ORVA_ERR_SET(ORVA_ERR_SERVICE_LINK);
        return -1;
    }
    szLink[cch] = '\0';
    // A cut target names another folder (and another volume): refused.
    if (static_cast<size_t>(cch) >= cbTarget) {
        ORVA_LOG("link of %s is too long (%zd)", szLinkPath, cch);
        ORVA_ERR_SET(ORVA_ERR_BUFFER_SIZE);
        return -1;
    }
    memcpy(szTarget, szLink, static_cast<size_t>(cch) + 1);
    // A failed check (-1) counts as not linked, yet the target and volume are still reported.
    const int answer = ORVAShareCheckFolderState(szTarget) > 0 ? 1 : 0;
    char szParent[PATH_MAX];
    memcpy(szParent, szLink, static_cast<size_t>(cch) + 1);
    CutAtLastSlash(szParent);
    // Database folders lie one level deeper: "/volume1/@database/pgsql" is cut to
    // "/volume1/@database" and then to "/volume1".
    if (strstr(szLink, "database") != nullptr) {
        CutAtLastSlash(szParent);
    }
    if (strlen(szParent) >= cbVolume) {
        ORVA_LOG("volume of %s is too long", szLinkPath);
        ORVA_ERR_SET(ORVA_ERR_BUFFER_SIZE);
        return -1;
    }
    strcpy(szVolume, szParent);
    return answer;
}
