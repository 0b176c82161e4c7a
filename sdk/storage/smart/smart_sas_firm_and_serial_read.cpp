/*
 * Reads a SCSI disk's serial number and firmware revision with two INQUIRY commands sharing one
 * buffer. The serial number is written first, so it may already be set when the second command
 * fails.
 */
#include <string.h>
#include <syslog.h>

#include "orva/errcheck.h"
#include "smart_internal.h"

namespace {
constexpr size_t kSerialText = 4;    // unit-serial-number page: length in byte 3, text from byte 4
constexpr size_t kRevision = 32;     // standard INQUIRY data: product revision, 4 bytes
constexpr size_t kRevisionSize = 5;
}  // namespace

extern "C" int SasSmartFirmAndSerialRead(SMARTCMDIF pfnCmd, const char *szDevPath, int fd, char *szFirm, int cbFirm,
                                         char *szSerial, int cbSerial)
{
    (void)szDevPath;
    if (pfnCmd == nullptr || szFirm == nullptr || szSerial == nullptr || cbFirm < static_cast<int>(kRevisionSize) ||
        cbSerial < 1) {
        syslog(LOG_ERR, "%s(%d) bad parameter", __func__, __LINE__);
        return -1;
    }
    unsigned char rgBuf[SMART_BLOCK_SIZE] = {0};
    if (pfnCmd(fd, SMART_CMD_INQUIRY_SERIAL, rgBuf) != 0) {
        ORVA_LOG("sas_command_interface get temp failed.");
        return -1;
    }
    size_t cbText = rgBuf[3];
    // The text is cut to leave room for the terminator: a length of 20 with cbSerial 16 copies 15
    // bytes. The length is one byte, so even 255 from offset 4 stays inside rgBuf.
    if (cbText > static_cast<size_t>(cbSerial) - 1) {
        cbText = static_cast<size_t>(cbSerial) - 1;
    }
    memcpy(szSerial, rgBuf + kSerialText, cbText);
    szSerial[cbText] = '\0';

    // Cleared so that a short second answer cannot leave serial number bytes in the revision.
    memset(rgBuf, 0, sizeof(rgBuf));
    if (pfnCmd(fd, SMART_CMD_INQUIRY, rgBuf) != 0) {
        ORVA_LOG("sas_command_interface get temp failed.");
        return -1;
    }
    memcpy(szFirm, rgBuf + kRevision, kRevisionSize - 1);
    szFirm[kRevisionSize - 1] = '\0';
    return 0;
}
