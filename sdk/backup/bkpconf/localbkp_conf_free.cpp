/*
 * Releases a local backup job record and the strings it owns, accepting null and records that
 * ORVALocalBkpConfAlloc left partly filled.
 */
#include <stdlib.h>

#include "bkpconf_internal.h"

extern "C" void ORVALocalBkpConfFree(ORVALOCALBKPCONF *p)
{
    if (p == nullptr) {
        return;
    }
    free(p->szName);
    free(p->szDestId);
    free(p->szDestShare);
    free(p->szFolders);
    free(p->szApps);
    free(p->szLastTime);
    free(p->szLastResult);
    free(p->szDestDir);
    free(p->szTaskId);
    free(p);
}
