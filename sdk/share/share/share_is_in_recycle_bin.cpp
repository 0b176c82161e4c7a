#include <string.h>

#include "orva/errcheck.h"
#include "share_internal.h"

namespace {

const char kRecycle[] = "#recycle";

// Whether szRest begins with the whole component "#recycle".
bool IsRecycleComponent(const char *szRest)
{
    const size_t cch = sizeof(kRecycle) - 1;
    return strncmp(szRest, kRecycle, cch) == 0 && (szRest[cch] == '\0' || szRest[cch] == '/');
}

// The text after the next '/', or nullptr when there is none.
const char *NextComponent(const char *szRest)
{
    const char *pSlash = strchr(szRest, '/');
    return pSlash == nullptr ? nullptr : pSlash + 1;
}

}  // namespace

extern "C" int ORVAShareIsInRecycleBin(const char *szPath)
{
    if (szPath == nullptr || strlen(szPath) < 2 || szPath[0] != '/') {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return 0;
    }
    ORVASHARE *pShare = nullptr;
    orva::ScopeExit freeShare([&] { ORVAShareFree(pShare); });
    if (ORVAShareGetByAttrStr(szPath, ORVA_SHARE_ATTR_PATH, &pShare) != 0) {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return 0;
    }
    const char *szRest = szPath + strlen(pShare->szPath);
    if (*szRest == '/') {
        szRest++;
    }
    if (IsRecycleComponent(szRest)) {
        return 1;
    }
    if (strncmp(pShare->szName, "homes", 5) != 0) {
        return 0;
    }
    // Domain users' homes lie three folders deep below "@DH-<domain>".
    if (strncmp(szRest, "@DH-", 4) == 0) {
        const char *szComp = szRest;
        int nSkipped = 0;
        while (nSkipped < 3 && szComp != nullptr) {
            szComp = NextComponent(szComp);
            if (szComp != nullptr) {
                nSkipped++;
            }
        }
        if (nSkipped == 3 && IsRecycleComponent(szComp)) {
            return 1;
        }
    }
    // A local user's bin: homes/<user>/#recycle.
    const char *szSecond = NextComponent(szRest);
    return szSecond != nullptr && IsRecycleComponent(szSecond) ? 1 : 0;
}
