/*
 * Carries the table's ATA commands to a disk inside a SCSI ATA PASS-THROUGH (16) command, sent
 * with SG_IO. The register table supplies the fields, and the command number decides transfer
 * direction and SMART signature. Success needs both a delivered request and a status and sense
 * that Completed accepts.
 */
#include <linux/hdreg.h>
#include <scsi/sg.h>
#include <string.h>
#include <sys/ioctl.h>

#include "orva/errcheck.h"
#include "smart_internal.h"

namespace {

constexpr uint8_t kAtaPassThrough16 = 0x85;
constexpr uint8_t kProtocolNonData = 3;
constexpr uint8_t kProtocolPioIn = 4;
constexpr uint8_t kFromDeviceInBlocks = 0x0C;  // T_DIR and BYT_BLOK
constexpr uint8_t kLengthInSectorCount = 0x02;
constexpr uint8_t kCheckCondition = 0x20;      // CK_COND: the registers come back as sense
constexpr unsigned kSenseSize = 32;
constexpr unsigned kTimeoutMs = 20000;
constexpr uint8_t kScsiCheckCondition = 0x02;
constexpr uint8_t kAtaStatusError = 0x01;

// Whether the device carried the command out. The ioctl only says the
// request was delivered: a refused or aborted command comes back as
// check-condition sense (a recovered error carries the registers asked for).
bool Completed(const sg_io_hdr_t &hdr, const unsigned char *pSense)
{
    // Check condition is let through here because it also accompanies a successful command that
    // returns its registers.
    if (hdr.host_status != 0 || (hdr.status != 0 && hdr.status != kScsiCheckCondition)) {
        return false;
    }
    // Without sense data there is nothing to explain a check condition, so only status 0 passes.
    if (hdr.sb_len_wr == 0) {
        return hdr.status == 0;
    }
    // Descriptor-format sense (0x72, 0x73) keeps the key in byte 1, fixed format (0x70, 0x71) in
    // byte 2. The mask drops the top bit, which is not part of the response code.
    uint8_t key = (pSense[0] & 0x7F) >= 0x72 ? pSense[1] & 0x0F : pSense[2] & 0x0F;
    if (key != 0x00 && key != 0x01) {  // no sense, recovered error
        return false;
    }
    // The ATA return descriptor's status.
    return !((pSense[0] & 0x7F) == 0x72 && hdr.sb_len_wr >= 22 && pSense[8] == 0x09 &&
             (pSense[21] & kAtaStatusError) != 0);
}

}  // namespace

extern "C" int sat_command_interface(int fd, int command, unsigned char *pData)
{
    if (command == SMART_CMD_PROBE) {
        return 0;
    }
    // IDLE is refused because its count comes from the caller's data, which this function does not
    // send.
    if (command < 0 || command >= kSmartAtaRegCount || command == SMART_CMD_IDLE) {
        ORVA_LOG("unknown command:%d \n", command);
        return -1;
    }
    const SmartAtaRegs &regs = g_rgSmartAtaRegs[command];
    if (regs.cbReturned != 0 && pData == nullptr) {
        return -1;
    }
    bool fDataIn = regs.cbReturned == SMART_BLOCK_SIZE;
    bool fSmart = command <= SMART_CMD_READ_SELFTEST_LOG;
    unsigned char rgCdb[16] = {0};
    rgCdb[0] = kAtaPassThrough16;
    // The protocol field starts at bit 1, hence the doubling: 4 becomes 8 for data-in, 3 becomes 6
    // for no data.
    rgCdb[1] = static_cast<uint8_t>((fDataIn ? kProtocolPioIn : kProtocolNonData) * 2);
    // Gives 0x0E for data-in commands, 0x2C for the power mode query and 0x0C for the rest.
    rgCdb[2] = static_cast<uint8_t>(kFromDeviceInBlocks | (fDataIn ? kLengthInSectorCount : 0) |
                                    (command == SMART_CMD_CHECK_POWER_MODE ? kCheckCondition : 0));
    rgCdb[4] = regs.feature;
    rgCdb[6] = regs.sectorCount;
    rgCdb[8] = regs.sectorNumber;
    rgCdb[10] = fSmart ? kSmartLbaMid : 0;
    rgCdb[12] = fSmart ? kSmartLbaHigh : 0;
    rgCdb[14] = regs.command;

    unsigned char rgSense[kSenseSize] = {0};
    sg_io_hdr_t hdr;
    memset(&hdr, 0, sizeof(hdr));
    hdr.interface_id = 'S';
    if (fDataIn) {
        // Cleared first so that a short transfer leaves zeros rather than the caller's old bytes.
        memset(pData, 0, SMART_BLOCK_SIZE);
        hdr.dxfer_direction = SG_DXFER_FROM_DEV;
        hdr.dxfer_len = SMART_BLOCK_SIZE;
        hdr.dxferp = pData;
    } else {
        hdr.dxfer_direction = SG_DXFER_NONE;
        hdr.dxfer_len = 0;
    }
    hdr.cmd_len = sizeof(rgCdb);
    hdr.cmdp = rgCdb;
    hdr.mx_sb_len = sizeof(rgSense);
    hdr.sbp = rgSense;
    hdr.timeout = kTimeoutMs;
    // Completed may look at hdr only after the ioctl returned 0, which the order of the test
    // ensures.
    if (ioctl(fd, SG_IO, &hdr) != 0 || !Completed(hdr, rgSense)) {
        ORVA_LOG("sat ioctl HDIO_DRIVE_CMD error \n");
        return -1;
    }
    if (command == SMART_CMD_CHECK_POWER_MODE && hdr.sb_len_wr > 0) {
        pData[0] = rgSense[13];  // sector count of the ATA return descriptor
    }
    return 0;
}
