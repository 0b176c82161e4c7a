/*
 * Holds the platform prefixes behind the endian and alignment answers, with the search that both
 * share.
 */
#include <string.h>

#include "system_internal.h"

const char *const g_rgszSystemBigEndianPlatforms[] = {"ppc", "powerpc", nullptr};
const char *const g_rgszSystemAlign8Platforms[] = {"ppc", "powerpc", "88f6281", "88f6282", "88f6180", nullptr};

int ORVASystemIPlatformIn(const char *szPlatform, const char *const rgszList[])
{
    for (const char *const *pszEntry = rgszList; *pszEntry != nullptr; pszEntry++) {
        // Only the entry's length is compared, case included: "powerpc64" matches "powerpc", "PPC"
        // matches nothing.
        if (strncmp(szPlatform, *pszEntry, strlen(*pszEntry)) == 0) {
            return 1;
        }
    }
    return 0;
}
