#include "orva/disk.h"

extern "C" int ORVADiskInterfaceTypeGet(const char *szPath)
{
    // Every disk of this unit takes plain ATA commands.
    (void)szPath;
    return 0;
}
