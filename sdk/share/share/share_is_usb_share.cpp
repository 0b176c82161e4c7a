/*
 * Tells from the stored path whether a share is on a /volumeUSB volume; null gives 0.
 */
#include <string.h>

#include "orva/share.h"

extern "C" int ORVAShareIsUSBShare(const char *szName)
{
    ORVASHARE *pShare = nullptr;
    const int fUsb = szName != nullptr && ORVAShareGet(szName, &pShare) == 0 &&
                     strncmp(pShare->szPath, "/volumeUSB", 10) == 0;
    ORVAShareFree(pShare);
    return fUsb ? 1 : 0;
}
