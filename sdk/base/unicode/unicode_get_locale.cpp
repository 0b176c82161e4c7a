/*
 * Hands out the fixed system locale and checks that it is in the supported list, returning 1 or
 * -1.
 */
#include <string.h>

#include "orva/errcheck.h"
#include "unicode_internal.h"

namespace {
// ICU's root locale; nothing in the system changes it.
const char *const s_szSystemLocale = "";
// Remembers success only, so a failed search runs again on the next call; a non-zero fRecheck
// repeats it regardless.
bool s_fSupported = false;
}  // namespace

extern "C" int OLIBCUnicodeGetLocale(int fRecheck, const char **pszLocale)
{
    ORVA_CHECK_ARG_QUIET(nullptr != pszLocale, -1);
    *pszLocale = s_szSystemLocale;
    if (fRecheck == 0 && s_fSupported) {
        return 1;
    }
    for (const char *const *psz = g_rgszUnicodeSupportedLocales; *psz != nullptr; psz++) {
        if (strcmp(*psz, s_szSystemLocale) == 0) {
            s_fSupported = true;
            return 1;
        }
    }
    // *pszLocale is already set by now, so callers must go by the return value.
    ORVA_ERR_SET(ORVA_ERR_NOT_FOUND);
    return -1;
}
