/*
 * Switches SMART on: disks using the SAS command function go through ScsiSmartEnable, the others
 * get a single enable command that needs no data buffer.
 */
#include "orva/errcheck.h"
#include "smart_internal.h"

extern "C" int SmartEnable(const char *szDevPath, int fd)
{
    SMARTCMDIF pfnCmd = SmartCommandInterfaceGet(szDevPath);
    if (pfnCmd == sas_command_interface) {
        if (ScsiSmartEnable(szDevPath, fd, pfnCmd) != 0) {
            ORVA_LOG("ScsiSmartEnable failed.");
            return -1;
        }
        return 0;
    }
    if (pfnCmd(fd, SMART_CMD_ENABLE, nullptr) == -1) {
        ORVA_LOG("AtaSmartEnable failed.");
        return -1;
    }
    return 0;
}
