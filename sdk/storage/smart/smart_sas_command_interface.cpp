#include "smart_internal.h"

extern "C" int sas_command_interface(int fd, int command, unsigned char *pData)
{
    // No disk of this system is reached through SAS.
    (void)fd;
    (void)command;
    (void)pData;
    return -1;
}
