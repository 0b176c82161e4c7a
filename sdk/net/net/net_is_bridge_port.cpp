/*
 * Recognises a bridge port by a readable brport entry under the interface's sysfs folder; a path
 * too long for the buffer gives 0.
 */
#include <limits.h>
#include <unistd.h>

#include "net_internal.h"
#include "orva/errcheck.h"

extern "C" int ORVANetIsBridgePort(const char *szIfName)
{
    ORVA_CHECK_ARG_QUIET(szIfName != nullptr, 0);
    char szPath[PATH_MAX];
    if (snprintf(szPath, sizeof(szPath), "/sys/class/net/%s/brport", szIfName) >= static_cast<int>(sizeof(szPath))) {
        return 0;
    }
    return access(szPath, R_OK) == 0 ? 1 : 0;
}
