// The stand-in ATA disk (tests/fakekernel/fk_disk_state.h): a device node
// of the test's /dev that answers the ATA requests (HDIO_DRIVE_CMD,
// HDIO_GET_IDENTITY, SG_IO ATA PASS-THROUGH (16), the SATA driver's vendor
// SCSI_IOCTL_SEND_COMMAND) from blocks the test lays, in this process and
// in every child, and logs every request.
#ifndef ORVA_TEST_SMART_HARNESS_H
#define ORVA_TEST_SMART_HARNESS_H

#include <stdint.h>

#include <string>
#include <vector>

#include "../fakekernel/fk_disk_state.h"

namespace orvatest {

// A disk image on a loop device named devPath ("/dev/sdb"), made a
// stand-in ATA disk with SMART on, active, and no blocks laid.
void MakeAtaDisk(const std::string &devPath, uint64_t cbSize = 1024 * 1024);

// The state of devPath's stand-in disk, made on first use (SMART on,
// power mode 0xFF); the test may change it directly.
FkDiskState *AtaDisk(const std::string &devPath);
void AtaDiskSetBlock(const std::string &devPath, FkDiskBlock block, const std::vector<unsigned char> &bytes);
// Fails the nth request (counted from now) of the ATA command (and feature;
// -1: any) with err, `times` times (0: for ever); kind FK_REQ_* limits it
// to one kind of request (0: any).
void AtaDiskFault(const std::string &devPath, uint8_t command, int feature, unsigned nth, int err,
                  unsigned times = 1, FkDiskReqKind kind = static_cast<FkDiskReqKind>(0));
// The requests made so far (at most FK_DISK_LOG), and forgetting them.
std::vector<FkDiskRequest> AtaDiskRequests(const std::string &devPath);
void AtaDiskClearRequests(const std::string &devPath);

// An IDENTIFY DEVICE block of an ATA disk with the three texts (padded
// with blanks, each pair stored swapped) and the integrity word (byte 510
// 0xA5, byte 511 the checksum).
std::vector<unsigned char> IdentifyBlock(const std::string &model, const std::string &serial,
                                         const std::string &firmware);
// One attribute entry of a values block.
struct SmartEntry {
    uint8_t id;
    uint16_t flags;
    uint8_t current;
    uint8_t worst;
    std::vector<uint8_t> raw;  // up to six bytes, least significant first
    uint8_t reserved;
};
// A values block with the entries at the given positions (0-29), revision
// 0x10 and a valid checksum.
std::vector<unsigned char> SmartValuesBlock(const std::vector<std::pair<int, SmartEntry>> &entries);
// A thresholds block with (id, threshold) entries and a valid checksum.
std::vector<unsigned char> SmartThresholdsBlock(const std::vector<std::pair<uint8_t, uint8_t>> &entries);
// Sets byte 511 so that the block's byte sum is 0.
void SetChecksum(std::vector<unsigned char> &block);

}  // namespace orvatest

#endif
