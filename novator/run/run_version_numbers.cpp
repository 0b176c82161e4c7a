// The numbers of the version files, read so that no value can overflow what
// is computed from it.
#include <errno.h>
#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "novator/updt.h"
#include "orva/file.h"
#include "run_internal.h"

// Text without digits gives 0 and still succeeds, and whatever follows the digits is ignored, so
// "12abc" gives 12. On failure *pValue keeps its old value.
bool UPDTIVersionNumber(const char *szText, int32_t *pValue)
{
    // strtol sets errno on overflow but never clears it, so an ERANGE left by an earlier call
    // would reject a good number.
    errno = 0;
    long value = strtol(szText, nullptr, 10);
    if (errno == ERANGE || value < INT32_MIN || value > INT32_MAX) {
        return false;
    }
    *pValue = static_cast<int32_t>(value);
    return true;
}

bool UPDTIVersionOf(int32_t major, int32_t minor, int32_t *pVersion)
{
    // The sum is made in 64 bits because major * 100 may not fit in 32. The remainder keeps a
    // large minor from carrying into the major: 4 and 2 give 402, 4 and 115 give 415.
    int64_t version = static_cast<int64_t>(major) * 100 + minor % 100;
    if (version < INT32_MIN || version > INT32_MAX) {
        return false;
    }
    *pVersion = static_cast<int32_t>(version);
    return true;
}

bool UPDTISizeKB(const char *szText, int64_t maxKB, int64_t *pKB)
{
    // Without this test an empty text would skip the loop and count as a size of 0.
    if (szText[0] == '\0') {
        return false;
    }
    int64_t kb = 0;
    for (const char *p = szText; *p != '\0'; ++p) {
        // The limit is tested before the multiplication, so that kb * 10 cannot overflow. With
        // maxKB 100 and kb at 10, a digit 0 passes (10 > 100 / 10 is false) and a digit 1 fails
        // (10 > 99 / 10).
        if (*p < '0' || *p > '9' || kb > (maxKB - (*p - '0')) / 10) {
            return false;
        }
        kb = kb * 10 + (*p - '0');
    }
    *pKB = kb;
    return true;
}

const UPDTIKey *UPDTIReadKeys(const char *szFile, const UPDTIKey *pKeys, size_t cKeys)
{
    // Stops at the first key whose read gives 0 or less and returns it, so the caller can name it;
    // the buffers of later keys are then left untouched.
    for (size_t i = 0; i < cKeys; i++) {
        pKeys[i].szValue[0] = '\0';
        if (OLIBCFileGetKeyValue(szFile, pKeys[i].szKey, pKeys[i].szValue, pKeys[i].cbValue, 0) <= 0) {
            return &pKeys[i];
        }
    }
    return nullptr;
}

template <typename VERSION>
bool UPDTIVersionFill(VERSION *pVersion, const char *szUnique, const char *szMajor, const char *szMinor,
                      const char *szPhase, const char *szBuild)
{
    snprintf(pVersion->szUnique, sizeof(pVersion->szUnique), "%.32s", szUnique);
    // The chain stops at the first bad number, leaving the later fields as they were. The combined
    // version comes last because it needs major and minor already stored.
    const bool fFits = UPDTIVersionNumber(szMajor, &pVersion->major) && UPDTIVersionNumber(szMinor, &pVersion->minor) &&
                       UPDTIVersionNumber(szPhase, &pVersion->buildphase) &&
                       UPDTIVersionNumber(szBuild, &pVersion->buildnumber) &&
                       UPDTIVersionOf(pVersion->major, pVersion->minor, &pVersion->version);
    // A build number of 0 is refused, and so is a version below 100: 0.99 gives 99 and fails, 1.0
    // gives 100 and passes.
    return fFits && pVersion->buildnumber != 0 && pVersion->version > 99;
}

// The template's body is visible only here, so each version type that other sources fill needs its
// own instantiation.
template bool UPDTIVersionFill(PATCHVERSION *, const char *, const char *, const char *, const char *, const char *);
template bool UPDTIVersionFill(SYSVERSION *, const char *, const char *, const char *, const char *, const char *);
