/*
 * Sends the table's ATA commands to a disk through SCSI_IOCTL_SEND_COMMAND, packed in a vendor
 * request. One block carries both the registers out and the answer back, so results are copied out
 * only after the ioctl succeeds.
 */
#include <errno.h>
#include <scsi/scsi_ioctl.h>
#include <string.h>
#include <sys/ioctl.h>

#include "orva/errcheck.h"
#include "smart_internal.h"

namespace {

constexpr uint32_t kVendorArea = 540;
constexpr uint8_t kVendorCode = 0x0C;  // the SATA driver's ATA request
constexpr uint8_t kVendorCdbLen = 6;
constexpr size_t kRegs = 6;            // register block: command, sector number, feature, sector count

// The SCSI_IOCTL_SEND_COMMAND block; the two lengths are in host order.
struct VendorBlock {
    // These two lengths precede the data and count only the 540-byte area, not themselves.
    uint32_t inLen;
    uint32_t outLen;
    uint8_t data[kVendorArea];
};
static_assert(sizeof(VendorBlock) == 548 && offsetof(VendorBlock, data) == 8, "vendor block layout");

}  // namespace

extern "C" int marvell_command_interface(int fd, int command, unsigned char *pData)
{
    if (command == SMART_CMD_PROBE) {
        // Without a block the request only tells whether it exists.
        if (ioctl(fd, SCSI_IOCTL_SEND_COMMAND, nullptr) == 0 || errno == EINVAL) {
            return 0;
        }
        ORVA_LOG("marvell ioctl SCSI_IOCTL_SEND_COMMAND error \n");
        return -1;
    }
    if (command < 0 || command >= kSmartAtaRegCount) {
        return -1;
    }
    const SmartAtaRegs &regs = g_rgSmartAtaRegs[command];
    // IDLE returns nothing, yet it needs pData because byte 0 supplies its sector count.
    if ((regs.cbReturned != 0 || command == SMART_CMD_IDLE) && pData == nullptr) {
        return -1;
    }
    VendorBlock blk;
    memset(&blk, 0, sizeof(blk));
    blk.inLen = kVendorArea;
    blk.outLen = kVendorArea;
    blk.data[0] = kVendorCode;
    blk.data[4] = kVendorCdbLen;
    // The registers follow directly after the 6-byte vendor command, at data[6] to data[9].
    blk.data[kRegs] = regs.command;
    blk.data[kRegs + 1] = regs.sectorNumber;
    blk.data[kRegs + 2] = regs.feature;
    blk.data[kRegs + 3] = command == SMART_CMD_IDLE ? pData[0] : regs.sectorCount;
    if (ioctl(fd, SCSI_IOCTL_SEND_COMMAND, &blk) != 0) {
        ORVA_LOG("marvell ioctl SCSI_IOCTL_SEND_COMMAND error \n");
        return -1;
    }
    if (command == SMART_CMD_CHECK_POWER_MODE) {
        // The power mode comes back in the sector count's place, data[9].
        pData[0] = blk.data[kRegs + 3];
    } else if (regs.cbReturned == SMART_BLOCK_SIZE) {
        // The returned block starts where the registers were, and 6 + 512 bytes fit within the
        // 540.
        memcpy(pData, blk.data + kRegs, SMART_BLOCK_SIZE);
    }
    return 0;
}
