/*
 * Compares the alignment of the old system's platform with that of the running system, and reports
 * an unknown one apart from a different one.
 */
#include <syslog.h>

#include "novator/updt.h"
#include "orva/errcheck.h"
#include "orva/system.h"

extern "C" int IsSameMaxAlign(void)
{
    char szPlatform[32] = "";
    if (ORVASystemPlatformGet(UPDT_OLD_PATCH_INFO "/orvainfo.conf", szPlatform, sizeof(szPlatform)) != 0) {
        return -1;
    }
    const int oldAlign = ORVASystemMaxAlignGet(UPDT_OLD_PATCH_INFO, szPlatform);
    const int newAlign = ORVASystemMaxAlignGet(nullptr, nullptr);
    // Logged before the result is chosen, so a -1 shows which side was unknown; 8 against 4 gives
    // 0.
    ORVA_LOG("(%s) org alignment: %d(%s), new alignment: %d", "IsSameMaxAlign", oldAlign, szPlatform, newAlign);
    // An alignment not known on either side cannot be called the same.
    return oldAlign < 0 || newAlign < 0 ? -1 : oldAlign == newAlign ? 1 : 0;
}
