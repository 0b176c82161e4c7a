/*
 * Tells whether a name is root, admin or rsync, ignoring case; null is none.
 */
#include <strings.h>

#include "netbkp_internal.h"

extern "C" int ORVANetBkpIsServerUser(const char *szName)
{
    if (szName == nullptr) {
        return 0;
    }
    return strcasecmp(szName, "root") == 0 || strcasecmp(szName, "admin") == 0 || strcasecmp(szName, "rsync") == 0
               ? 1
               : 0;
}
