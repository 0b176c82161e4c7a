/*
 * Reads the threshold block and accepts it only if its checksum is 0; disks using the SAS function
 * are refused.
 */
#include "smart_internal.h"

extern "C" int SmartThresholdsRead(const char *szDevPath, int fd, unsigned char *pThresholds)
{
    SMARTCMDIF pfnCmd = SmartCommandInterfaceGet(szDevPath);
    if (pfnCmd == sas_command_interface || pThresholds == nullptr) {
        return -1;
    }
    int ret = pfnCmd(fd, SMART_CMD_READ_THRESHOLDS, pThresholds);
    if (ret != 0) {
        return ret;
    }
    return SmartChecksum(pThresholds) == 0 ? 0 : -1;
}
