/*
 * Resolves a volume path to its device and returns that device's ext type, or -1 if either fails.
 */
#include "orva/errcheck.h"
#include "orva/fs.h"

extern "C" int ORVAGetExtTypeByVolPath(const char *szPath)
{
    if (szPath == nullptr) {
        ORVA_LOG("bad parameter");
        return -1;
    }
    char szDev[64];
    if (ORVAFSVolPathToDevPath(szPath, szDev, sizeof(szDev)) != 0) {
        return -1;
    }
    return ORVAGetExtType(szDev);
}
