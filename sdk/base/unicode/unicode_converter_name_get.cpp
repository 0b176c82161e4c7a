/*
 * Finds the ICU converter name for a code-page id; the first matching row wins, null means none.
 */
#include "unicode_internal.h"

extern "C" const char *OLIBCUnicodeConverterNameGet(int idCodePage)
{
    for (const UnicodeConverterRow *pRow = g_rgUnicodeConverterTable; pRow->szName != nullptr; pRow++) {
        if (pRow->id == idCodePage) {
            return pRow->szName;
        }
    }
    return nullptr;
}
