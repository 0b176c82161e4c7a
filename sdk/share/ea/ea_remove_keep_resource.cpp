#include "ea_internal.h"
#include "orva/ea.h"

extern "C" int ORVAEARemoveKeepResource(const char *szPath, int fsType)
{
    // Process-wide, and only for the length of this call.
    g_fEAKeepResource = 1;
    const int ret = ORVAEARemove(szPath, fsType, nullptr);
    g_fEAKeepResource = 0;
    return ret;
}
