/*
 * Reads the "unique" value from a key-value file and returns the part between its first two
 * underscores as the platform name.
 */
#include <stdio.h>
#include <string.h>

#include "orva/errcheck.h"
#include "orva/file.h"
#include "system_internal.h"

extern "C" int ORVASystemPlatformGet(const char *szFile, char *szPlatform, int cbPlatform)
{
    if (szFile == nullptr || szPlatform == nullptr || cbPlatform < 1) {
        return -1;
    }
    char szUnique[64] = {};
    if (OLIBCFileGetKeyValue(szFile, "unique", szUnique, sizeof(szUnique), 0) <= 0) {
        const char *szErrFile = OLIBCErrGetFile();
        ORVA_LOG("failed to get unique from %s errno=[0x%04X %s:%d]", szFile, OLIBCErrGet(),
                 szErrFile != nullptr ? szErrFile : "", OLIBCErrGetLine());
        return -1;
    }
    // maker_platform_model
    char *pchFirst = strchr(szUnique, '_');
    // For "maker_ppc_model" the two pointers enclose "ppc"; further underscores stay in the last
    // part and do no harm.
    char *pchSecond = pchFirst != nullptr ? strchr(pchFirst + 1, '_') : nullptr;
    if (pchSecond == nullptr) {
        ORVA_LOG("failed to parse platform from unique: [%s]", szUnique);
        return -1;
    }
    *pchSecond = '\0';
    // The size was checked to be at least 1, so snprintf can end the name with a NUL, cutting it
    // to cbPlatform - 1 characters.
    snprintf(szPlatform, static_cast<size_t>(cbPlatform), "%s", pchFirst + 1);
    return 0;
}
