/*
 * Passes on the configuration's answer about RAID support unchanged.
 */
#include "orva/conf.h"
#include "orva/lvm.h"

extern "C" int ORVALvmSupportRaid(void)
{
    return OLIBCINFOSupportRaid();
}
