/*
 * Tells from the stored path whether a share is on a /volumeSATA volume; a failed look-up gives 0.
 */
#include <string.h>

#include "orva/share.h"

extern "C" int ORVAShareIsSATAShare(const char *szName)
{
    ORVASHARE *pShare = nullptr;
    const int fSata = szName != nullptr && ORVAShareGet(szName, &pShare) == 0 &&
                      strncmp(pShare->szPath, "/volumeSATA", 11) == 0;
    ORVAShareFree(pShare);
    return fSata ? 1 : 0;
}
