/*
 * Picks the command function for a disk from its interface type; types other than 1 and 2 depend
 * on the driver check.
 */
#include "orva/disk.h"
#include "smart_internal.h"

extern "C" SMARTCMDIF SmartCommandInterfaceGet(const char *szDevPath)
{
    switch (ORVADiskInterfaceTypeGet(szDevPath)) {
    case 1:
        return sat_command_interface;
    case 2:
        return sas_command_interface;
    default:
        return ORVADiskIsMvSocDriver(szDevPath) == 1 ? marvell_command_interface : ata_command_interface;
    }
}
