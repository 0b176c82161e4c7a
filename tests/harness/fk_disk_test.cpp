// The stand-in ATA disk itself: register answers of the drive command,
// the pass-through's sense, the fault op, and devices it leaves alone.
#include <errno.h>
#include <fcntl.h>
#include <linux/hdreg.h>
#include <scsi/sg.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <vector>

#include "sandbox/disk_harness.h"
#include "sandbox/harness.h"
#include "sandbox/smart_harness.h"

using namespace orvatest;

namespace {

constexpr char kDisk[] = "/dev/sdb";

int OpenDisk()
{
    int fd = open(kDisk, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    return fd;
}

// ATA PASS-THROUGH (16) of a non-data command with CK_COND; the sense.
std::vector<unsigned char> PassThroughSense(int fd, unsigned char command, unsigned char feature, sg_io_hdr_t *pHdr)
{
    unsigned char cdb[16] = {0x85, 3 << 1, 0x20, 0, feature, 0, 0x11, 0, 0x22, 0, 0x4F, 0, 0xC2, 0x40, command, 0};
    std::vector<unsigned char> sense(32, 0);
    memset(pHdr, 0, sizeof(*pHdr));
    pHdr->interface_id = 'S';
    pHdr->dxfer_direction = SG_DXFER_NONE;
    pHdr->cmd_len = sizeof(cdb);
    pHdr->cmdp = cdb;
    pHdr->mx_sb_len = 32;
    pHdr->sbp = sense.data();
    pHdr->timeout = 1000;
    EXPECT_EQ(ioctl(fd, SG_IO, pHdr), 0);
    return sense;
}

}  // namespace

TEST(FakeAtaDisk, DriveCommandRegisters)
{
    MakeAtaDisk(kDisk);
    AtaDisk(kDisk)->powerMode = 0x80;
    AtaDiskSetBlock(kDisk, FK_DISK_IDENTIFY, IdentifyBlock("M", "S", "F"));
    int fd = OpenDisk();
    // Non-data: status, error and sector count come back.
    unsigned char regs[4] = {0xE5, 0, 0, 0};
    ASSERT_EQ(ioctl(fd, HDIO_DRIVE_CMD, regs), 0);
    EXPECT_EQ(std::vector<unsigned char>(regs, regs + 3), (std::vector<unsigned char>{0x50, 0x00, 0x80}));
    // Data-in: the block from byte 4, the header as sent.
    unsigned char cmd[4 + 512] = {0xEC, 0, 0, 1};
    ASSERT_EQ(ioctl(fd, HDIO_DRIVE_CMD, cmd), 0);
    EXPECT_EQ(std::vector<unsigned char>(cmd, cmd + 4), (std::vector<unsigned char>{0xEC, 0, 0, 1}));
    EXPECT_EQ(memcmp(cmd + 4, AtaDisk(kDisk)->blocks[FK_DISK_IDENTIFY], 512), 0);
    // Aborted: EIO with status and error.
    unsigned char smart[4 + 512] = {0xB0, 0, 0xD5, 1};  // log address 0: not served
    errno = 0;
    EXPECT_EQ(ioctl(fd, HDIO_DRIVE_CMD, smart), -1);
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(smart[0], 0x51);
    EXPECT_EQ(smart[1], 0x04);
    errno = 0;
    EXPECT_EQ(ioctl(fd, HDIO_DRIVE_CMD, nullptr), -1);
    EXPECT_EQ(errno, EINVAL);
    close(fd);
}

TEST(FakeAtaDisk, PassThroughSense)
{
    MakeAtaDisk(kDisk);
    int fd = OpenDisk();
    sg_io_hdr_t hdr;
    std::vector<unsigned char> sense = PassThroughSense(fd, 0xE5, 0, &hdr);
    EXPECT_EQ(hdr.status, 0x02);
    EXPECT_EQ(hdr.driver_status, 0x08);
    EXPECT_EQ(hdr.sb_len_wr, 22);
    // Recovered error, "ATA pass-through information available", then the
    // return descriptor: error, count, LBA low/mid/high, device, status.
    const unsigned char expected[22] = {0x72, 0x01, 0x00, 0x1D, 0, 0, 0, 14, 0x09, 0x0C, 0, 0x00, 0, 0xFF,
                                        0, 0x22, 0, 0x4F, 0, 0xC2, 0x40, 0x50};
    EXPECT_EQ(std::vector<unsigned char>(sense.begin(), sense.begin() + 22),
              std::vector<unsigned char>(expected, expected + 22));

    AtaDisk(kDisk)->smartOn = 0;
    sense = PassThroughSense(fd, 0xB0, 0xDA, &hdr);  // a SMART command the disk does not serve
    EXPECT_EQ(sense[1], 0x0B);                       // aborted command
    EXPECT_EQ(sense[11], 0x04);
    EXPECT_EQ(sense[21], 0x51);
    close(fd);
}

TEST(FakeAtaDisk, FaultCountsRequestsOfTheCommand)
{
    MakeAtaDisk(kDisk);
    AtaDiskSetBlock(kDisk, FK_DISK_IDENTIFY, IdentifyBlock("M", "S", "F"));
    int fd = OpenDisk();
    AtaDiskFault(kDisk, 0xEC, -1, 2, ENODEV);
    std::vector<int> results;
    for (unsigned char command : {0xEC, 0xE5, 0xEC, 0xEC}) {
        unsigned char cmd[4 + 512] = {command, 0, 0, static_cast<unsigned char>(command == 0xEC ? 1 : 0)};
        errno = 0;
        results.push_back(ioctl(fd, HDIO_DRIVE_CMD, cmd) == 0 ? 0 : errno);
    }
    EXPECT_EQ(results, (std::vector<int>{0, 0, ENODEV, 0}));
    EXPECT_EQ(AtaDisk(kDisk)->fault.hits, 1u);
    close(fd);
}

TEST(FakeAtaDisk, OtherDevicesAreLeftToTheKernel)
{
    MakeImage("/tmp/sdc.img", 1024 * 1024);
    ASSERT_FALSE(LoopAttach("/tmp/sdc.img", "/dev/sdc").empty());
    MakeAtaDisk(kDisk);
    int fd = open("/dev/sdc", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    unsigned char cmd[4 + 512] = {0xEC, 0, 0, 1};
    EXPECT_EQ(ioctl(fd, HDIO_DRIVE_CMD, cmd), -1);
    close(fd);
    EXPECT_TRUE(AtaDiskRequests(kDisk).empty());
}
