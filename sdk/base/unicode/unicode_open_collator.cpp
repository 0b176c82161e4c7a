/*
 * Opens an ICU collator for the system locale on first use and gives the same pointer to later
 * callers, who must not close it. The pointer is stored only after a successful open, so a failure
 * is tried again next time.
 */
#include <unicode/ucol.h>

#include "orva/errcheck.h"
#include "unicode_internal.h"

namespace {
UCollator *s_pCollator = nullptr;  // opened once, kept for the process
}

extern "C" UCollator *OLIBCUnicodeOpenCollator(void)
{
    if (s_pCollator != nullptr) {
        return s_pCollator;
    }
    const char *szLocale = nullptr;
    if (OLIBCUnicodeGetLocale(0, &szLocale) < 0) {
        return nullptr;
    }
    UErrorCode st = U_ZERO_ERROR;
    UCollator *pCollator = ucol_open(szLocale, &st);
    if (pCollator == nullptr || U_FAILURE(st)) {
        if (pCollator != nullptr) {
            ucol_close(pCollator);
        }
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        return nullptr;
    }
    s_pCollator = pCollator;
    return s_pCollator;
}
