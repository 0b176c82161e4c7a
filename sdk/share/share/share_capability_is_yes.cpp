/*
 * Narrows the configuration lookup to 1 or 0: a null key and any result but 1 give 0.
 */
#include "orva/conf.h"
#include "orva/share.h"

extern "C" int ShareCapabilityIsYes(const char *szKey)
{
    if (szKey == nullptr) {
        return 0;
    }
    return OLIBCINFOIsYes(szKey) == 1 ? 1 : 0;
}
