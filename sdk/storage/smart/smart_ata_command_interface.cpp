#include <errno.h>
#include <linux/hdreg.h>
#include <string.h>
#include <sys/ioctl.h>

#include "orva/errcheck.h"
#include "smart_internal.h"

namespace {

constexpr uint16_t kIdentityPacket = 0x8000;  // first identity word: a packet (ATAPI) device

// Whether the identity the kernel read at boot marks a packet device.
bool IsPacketDevice(int fd)
{
    unsigned char rgIdentity[SMART_BLOCK_SIZE] = {0};
    if (ioctl(fd, HDIO_GET_IDENTITY, rgIdentity) != 0) {
        return false;
    }
    uint16_t word0;
    memcpy(&word0, rgIdentity, sizeof(word0));  // the kernel keeps the words in host order
    return (word0 & kIdentityPacket) != 0;
}

}  // namespace

extern "C" int ata_command_interface(int fd, int command, unsigned char *pData)
{
    if (command == SMART_CMD_PROBE) {
        // Without an argument the request only tells whether it exists.
        if (ioctl(fd, HDIO_DRIVE_CMD, nullptr) == 0 || errno == EINVAL) {
            return 0;
        }
        ORVA_LOG("ata ioctl HDIO_DRIVE_CMD error \n");
        return -1;
    }
    if (command < 0 || command >= kSmartAtaRegCount || command == SMART_CMD_IDLE) {
        return -1;
    }
    const SmartAtaRegs &regs = g_rgSmartAtaRegs[command];
    if (regs.cbReturned != 0 && pData == nullptr) {
        return -1;
    }
    // Command, sector number, feature, sector count, then the data.
    unsigned char rgCmd[4 + SMART_BLOCK_SIZE] = {regs.command, regs.sectorNumber, regs.feature, regs.sectorCount};
    if ((command == SMART_CMD_IDENTIFY || command == SMART_CMD_PIDENTIFY) && IsPacketDevice(fd)) {
        rgCmd[0] = command == SMART_CMD_IDENTIFY ? kSmartAtaPIdentify : kSmartAtaIdentify;
    }
    if (ioctl(fd, HDIO_DRIVE_CMD, rgCmd) != 0) {
        ORVA_LOG("ata ioctl HDIO_DRIVE_CMD error \n");
        return -1;
    }
    if (command == SMART_CMD_CHECK_POWER_MODE) {
        pData[0] = rgCmd[2];
    } else if (regs.cbReturned == SMART_BLOCK_SIZE) {
        memcpy(pData, rgCmd + 4, SMART_BLOCK_SIZE);
    }
    return 0;
}
