/*
 * Reads an ATA disk's identity block through the given command function and extracts serial number
 * and firmware revision as trimmed text. Output buffers need at least 21 and 9 bytes, and neither
 * is written before the identity has been accepted.
 */
#include <syslog.h>

#include "smart_internal.h"

namespace {
constexpr size_t kSerialOffset = 20;
constexpr int kSerialLength = 20;
constexpr size_t kFirmOffset = 46;
constexpr int kFirmLength = 8;
constexpr unsigned char kIntegritySignature = 0xA5;
}  // namespace

extern "C" int AtaSmartFirmAndSerialRead(SMARTCMDIF pfnCmd, const char *szDevPath, int fd, char *szFirm, int cbFirm,
                                         char *szSerial, int cbSerial)
{
    (void)szDevPath;
    // The strings are written with their terminator.
    if (pfnCmd == nullptr || szFirm == nullptr || szSerial == nullptr || cbFirm < kFirmLength + 1 ||
        cbSerial < kSerialLength + 1) {
        syslog(LOG_ERR, "%s(%d) bad parameter", __func__, __LINE__);
        return -1;
    }
    unsigned char rgId[SMART_BLOCK_SIZE] = {0};
    // A device that refuses IDENTIFY gets a second chance with PIDENTIFY; only when both fail is
    // the read given up.
    if (pfnCmd(fd, SMART_CMD_IDENTIFY, rgId) != 0 && pfnCmd(fd, SMART_CMD_PIDENTIFY, rgId) != 0) {
        return -1;
    }
    if (rgId[SMART_BLOCK_SIZE - 1] == kIntegritySignature && SmartChecksum(rgId) != 0) {
        syslog(LOG_ERR, "Read identify failed\n");
        return -1;
    }
    SmartIdStringFormat(szSerial, rgId + kSerialOffset, kSerialLength);
    SmartIdStringFormat(szFirm, rgId + kFirmOffset, kFirmLength);
    return 0;
}
