/*
 * Matches a path in the "homes" share whose component after the user's is szFolder, and can hand
 * out the user's name.
 */
#include <stdio.h>
#include <string.h>

#include "index_internal.h"
#include "orva/errcheck.h"

extern "C" int ORVAIndexIsPersonalPath(const char *szPath, const char *szFolder, char *szUser, int cbUser)
{
    if (szPath == nullptr || szFolder == nullptr) {
        return 0;
    }
    ORVASHARE *pShare = nullptr;
    orva::ScopeExit freeShare([&] { ORVAShareFree(pShare); });
    if (ORVAShareGetByAttrStr(szPath, ORVA_SHARE_ATTR_PATH, &pShare) != 0 || strcmp(pShare->szName, "homes") != 0) {
        return 0;
    }
    // "/<user>/" and at least one more character.
    const char *szRest = szPath + strlen(pShare->szPath);
    if (szRest[0] != '/') {
        return 0;
    }
    const char *szUserName = szRest + 1;
    const char *szSlash = strchr(szUserName, '/');
    // After the share's folder, "/bob/photo" goes on, while "/bob", "/bob/" and "//photo" end
    // here.
    if (szSlash == nullptr || szSlash == szUserName || szSlash[1] == '\0') {
        return 0;
    }
    // Filled before the folder is compared, so szUser may be written although the result is 0; a
    // long name is cut to cbUser - 1 bytes.
    if (szUser != nullptr && cbUser > 0) {
        snprintf(szUser, static_cast<size_t>(cbUser), "%.*s", static_cast<int>(szSlash - szUserName), szUserName);
    }
    const char *szNext = szSlash + 1;
    const size_t cch = strlen(szFolder);
    // The match must end its component: for "photo", "photo/a" passes and "photos" does not.
    return strncmp(szNext, szFolder, cch) == 0 && (szNext[cch] == '/' || szNext[cch] == '\0') ? 1 : 0;
}
