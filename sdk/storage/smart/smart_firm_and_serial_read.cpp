/*
 * Opens a disk, enables SMART on it, and has the SAS or ATA reader fill in firmware and serial
 * text. The enable step must succeed before anything is read, and the descriptor is closed on each
 * way out.
 */
#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include "orva/errcheck.h"
#include "smart_internal.h"

namespace {
// Room for the ATA strings with terminator: 8 + 1 for the firmware and 20 + 1 for the serial
// number.
constexpr int kFirmMin = 9;
constexpr int kSerialMin = 21;
}  // namespace

extern "C" int SmartFirmAndSerialRead(const char *szDevPath, char *szFirm, int cbFirm, char *szSerial, int cbSerial)
{
    if (szDevPath == nullptr || szFirm == nullptr || szSerial == nullptr || cbFirm < kFirmMin ||
        cbSerial < kSerialMin) {
        syslog(LOG_ERR, "%s(%d) bad parameter", __func__, __LINE__);
        return -1;
    }
    int fd = open(szDevPath, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        syslog(LOG_ERR, "%s(%d) open device %s fail", __func__, __LINE__, szDevPath);
        return -1;
    }
    orva::ScopeExit closeFd([fd] { close(fd); });
    if (SmartEnable(szDevPath, fd) != 0) {
        syslog(LOG_ERR, "%s(%d) enable smart %s fail", __func__, __LINE__, szDevPath);
        return -1;
    }
    // The command function also tells which reader fits, since the two expect different identity
    // layouts.
    SMARTCMDIF pfnCmd = SmartCommandInterfaceGet(szDevPath);
    int ret = pfnCmd == sas_command_interface
                  ? SasSmartFirmAndSerialRead(pfnCmd, szDevPath, fd, szFirm, cbFirm, szSerial, cbSerial)
                  : AtaSmartFirmAndSerialRead(pfnCmd, szDevPath, fd, szFirm, cbFirm, szSerial, cbSerial);
    if (ret != 0) {
        syslog(LOG_ERR, "%s(%d) AtaSmartFirmAndSerialRead fail", __func__, __LINE__);
        return -1;
    }
    return 0;
}
