/*
 * Releases a network backup job record and its strings, ignoring null. The two stored passwords
 * and the decoded one go through BkpIWipeFree rather than plain free.
 */
#include <stdlib.h>

#include "bkpconf_internal.h"

extern "C" void ORVANetBkpConfFree(ORVANETBKPCONF *p)
{
    if (p == nullptr) {
        return;
    }
    free(p->szName);
    free(p->szServer);
    free(p->szServerIP);
    free(p->szUser);
    BkpIWipeFree(p->szPass);
    free(p->szLastTime);
    free(p->szModule);
    BkpIWipeFree(p->szPass2);
    free(p->szFolders);
    free(p->szApps);
    BkpIWipeFree(p->szPass2Plain);
    free(p->szLastUser);
    free(p->szDestDir);
    free(p->szTaskId);
    free(p);
}
