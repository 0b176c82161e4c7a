#include <syslog.h>

#include "migration_internal.h"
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
    ORVA_LOG("(%s) org alignment: %d(%s), new alignment: %d", "IsSameMaxAlign", oldAlign, szPlatform, newAlign);
    // The old side falls back to its platform's alignment, so an unknown one
    // is only ever the running database's: never equal, counted different.
    return oldAlign == newAlign ? 1 : 0;
}
