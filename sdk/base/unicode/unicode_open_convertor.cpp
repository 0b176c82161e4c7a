/*
 * Keeps ICU converters in an array indexed by code-page id, opening each on first request under
 * the name found in the converter table. Callers share the stored pointer and must not close it.
 */
#include <unicode/ucnv.h>

#include "orva/errcheck.h"
#include "unicode_internal.h"

namespace {
// One converter per code-page id, opened on first use and kept for the process.
UConverter *s_rgpConverters[ORVA_CODEPAGE_ID_MAX + 1];
}

extern "C" UConverter *OLIBCUnicodeOpenConvertor(int idCodePage)
{
    // Both bounds matter, as the id is used directly as the array index below.
    ORVA_CHECK_ARG_QUIET(0 <= idCodePage && ORVA_CODEPAGE_ID_MAX >= idCodePage, nullptr);
    if (s_rgpConverters[idCodePage] != nullptr) {
        return s_rgpConverters[idCodePage];
    }
    const char *szName = OLIBCUnicodeConverterNameGet(idCodePage);
    // An id without a converter name returns null with no error recorded here, unlike a failed
    // open.
    if (szName == nullptr) {
        return nullptr;
    }
    UErrorCode st = U_ZERO_ERROR;
    UConverter *pConverter = ucnv_open(szName, &st);
    if (pConverter == nullptr || U_FAILURE(st)) {
        if (pConverter != nullptr) {
            ucnv_close(pConverter);
        }
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        return nullptr;
    }
    s_rgpConverters[idCodePage] = pConverter;
    return pConverter;
}
