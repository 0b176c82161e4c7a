/*
 * Runs the VPN package's RADIUS script with "reload" if the script exists.
 */
#include <unistd.h>

#include "orva/proc.h"
#include "userset_internal.h"

void UserVPNRadiusReload(void)
{
    if (access(USER_VPN_RADIUS, F_OK) != 0) {
        return;
    }
    OLIBCProcExec(USER_VPN_RADIUS, "reload", nullptr, nullptr, nullptr);
}
