/*
 * Answers 1 when a name matches one of four partition names without regard to case; null gives 0,
 * like an unknown name.
 */
#include <strings.h>

#include "flash_internal.h"

extern "C" int UPDTIsFixedPartition(const char *szName)
{
    static const char *const s_rgszFixed[] = {"orvacfg", "vendor", "RedBoot Config", "FIS Directory"};
    if (szName == nullptr) {
        return 0;
    }
    for (const char *szFixed : s_rgszFixed) {
        if (strcasecmp(szFixed, szName) == 0) {
            return 1;
        }
    }
    return 0;
}
