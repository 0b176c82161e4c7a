#include <string.h>

#include "orva/domain.h"

extern "C" int WINIIsValidWorkgroupName(const char *szName)
{
    if (szName == nullptr) {
        return -1;
    }
    // Each of these ends a Samba setting or a NetBIOS name.
    static const char kForbidden[] = ";=\"><*+:\\|?,[]/";
    for (const char *pch = kForbidden; *pch != '\0'; pch++) {
        if (strchr(szName, *pch) != nullptr) {
            return -1;
        }
    }
    return 0;
}
