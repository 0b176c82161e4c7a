/*
 * Looks the share up by name and writes the path of one file in its attribute area, giving the
 * length of that path or -1.
 */
#include <string.h>

#include "orva/ea.h"
#include "orva/errcheck.h"
#include "share_internal.h"

int ShareIFIndexPathGet(const char *szName, const char *szFile, char *szOut, int cbOut)
{
    ORVASHARE *pShare = nullptr;
    orva::ScopeExit freeShare([&] { ORVAShareFree(pShare); });
    if (ORVAShareGet(szName, &pShare) != 0) {
        return -1;
    }
    // Beside the share folder in its attribute area: /volume1/@eaDir/docs/<file>.
    if (EAPath(ORVA_EA_MODE_FOLDER, pShare->szPath, szFile, szOut, cbOut) != 0) {
        return -1;
    }
    return static_cast<int>(strlen(szOut));
}
