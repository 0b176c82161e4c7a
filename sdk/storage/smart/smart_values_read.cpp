/*
 * Reads the SMART values block straight into the caller's structure and puts its named 16-bit
 * words in host order. Raw attribute bytes stay as sent, since the raw value parsers assemble them
 * bytewise.
 */
#include "smart_internal.h"

extern "C" int SmartValuesRead(const char *szDevPath, int fd, SMARTVALUES *pValues)
{
    SMARTCMDIF pfnCmd = SmartCommandInterfaceGet(szDevPath);
    if (pfnCmd == sas_command_interface || pValues == nullptr) {
        return -1;
    }
    int ret = pfnCmd(fd, SMART_CMD_READ_VALUES, reinterpret_cast<unsigned char *>(pValues));
    // The disk sends little-endian words; only the named ones are turned.
    if (ret == 0 && SmartIsBigEndian() == 1) {
        SmartSwap2(&pValues->revision);
        SmartSwap2(&pValues->offlineTime);
        SmartSwap2(&pValues->capability);
        for (SMARTATTRIB &attr : pValues->attribs) {
            SmartSwap2(&attr.flags);
        }
    }
    return ret;
}
