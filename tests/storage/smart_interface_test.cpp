// The command interfaces as the stand-in disk sees them: the drive
// command's register block, the ATA PASS-THROUGH (16) block and SG_IO
// header, the vendor block, and what each gives back.
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "orva/storage.h"
#include "sandbox/harness.h"
#include "sandbox/smart_harness.h"

using namespace orvatest;

namespace {

// Sends numbered SMART commands through the drive-command, SAT, vendor and SAS interfaces and
// compares the requests a simulated disk recorded with the expected register bytes or CDB.
// OpenDisk prepares the disk with distinguishable data blocks; the table-driven tests then clear
// the request log, run one command, and check both the log and the caller's buffer. Disk state
// such as the power mode and the SMART switch lives on between the calls of a test, so the order
// of cases and steps matters. The last test checks which interface a device path is given and that
// enabling SMART goes through it.
constexpr char kDisk[] = "/dev/sdb";
constexpr int kNone = -1;

// A block whose every byte tells its offset and the block.
std::vector<unsigned char> Pattern(unsigned seed)
{
    std::vector<unsigned char> block(512);
    for (size_t i = 0; i < block.size(); i++) {
        // The cast keeps the low 8 bits, so the sequence repeats after 256 bytes: with seed 1,
        // offsets 0, 1 and 256 hold 1, 8 and 1. Two seeds from 1 to 5 differ at every offset, so
        // an answer taken from the wrong block already mismatches at byte 0.
        block[i] = static_cast<unsigned char>(i * 7 + seed);
    }
    return block;
}

// A stand-in disk answering every data-in command with its own block and
// CHECK POWER MODE with 0x80 (idle); its descriptor.
int OpenDisk()
{
    MakeAtaDisk(kDisk);
    AtaDiskSetBlock(kDisk, FK_DISK_IDENTIFY, Pattern(1));
    AtaDiskSetBlock(kDisk, FK_DISK_PIDENTIFY, Pattern(2));
    AtaDiskSetBlock(kDisk, FK_DISK_SMART_VALUES, Pattern(3));
    AtaDiskSetBlock(kDisk, FK_DISK_SMART_THRESHOLDS, Pattern(4));
    AtaDiskSetBlock(kDisk, FK_DISK_SELFTEST_LOG, Pattern(5));
    // Word 0 is little-endian, so bytes 0x40 0x00 make 0x0040. Bit 15 is clear, which marks an ATA
    // device and keeps commands 7 and 8 on their usual opcodes.
    std::vector<unsigned char> identity = Pattern(1);
    identity[0] = 0x40;  // not a packet device
    identity[1] = 0x00;
    AtaDiskSetBlock(kDisk, FK_DISK_IDENTITY, identity);
    AtaDisk(kDisk)->powerMode = 0x80;
    int fd = open(kDisk, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot
    // stand in a function that returns int. The caller owns the descriptor and closes it.
    EXPECT_GE(fd, 0);
    return fd;
}

// Expected data is taken from the disk's present state, not from Pattern, so it stays right when a
// test replaces a block.
std::vector<unsigned char> Block(int block)
{
    const FkDiskState *pDisk = AtaDisk(kDisk);
    return std::vector<unsigned char>(pDisk->blocks[block], pDisk->blocks[block] + 512);
}

// Copies a fixed 512 bytes, so the pointer must lead to a whole sector.
std::vector<unsigned char> Data(const unsigned char *p)
{
    return std::vector<unsigned char>(p, p + 512);
}

}  // namespace

// Runs each supported command and checks the four register bytes sent and the effect on the
// buffer: a full block, the power mode in byte 0, or nothing at all.
TEST(SmartAtaInterface, RegistersAndAnswers)
{
    int fd = OpenDisk();
    struct Case {
        int command;
        uint8_t regs[4];  // command, sector number, feature, sector count
        int block;
    } const cases[] = {
        {0, {0xB0, 1, 0xD8, 0}, kNone},
        {1, {0xB0, 0, 0xD0, 1}, FK_DISK_SMART_VALUES},
        {2, {0xB0, 1, 0xD1, 1}, FK_DISK_SMART_THRESHOLDS},
        {3, {0xB0, 6, 0xD5, 1}, FK_DISK_SELFTEST_LOG},
        {4, {0xE5, 0, 0, 0}, kNone},
        {6, {0xE0, 0, 0, 0}, kNone},
        {7, {0xEC, 0, 0, 1}, FK_DISK_IDENTIFY},
        {8, {0xA1, 0, 0, 1}, FK_DISK_PIDENTIFY},
    };
    // The cases depend on their order: command 4 must read the idle mode 0x80 before command 6
    // sends 0xE0, which leaves the mode at 0x00 for the check after the loop.
    for (const Case &c : cases) {
        AtaDiskClearRequests(kDisk);
        unsigned char data[512];
        // The 0xEE fill shows whether the call wrote to the buffer; commands that return nothing
        // must leave byte 0 at 0xEE.
        memset(data, 0xEE, sizeof(data));
        ASSERT_EQ(ata_command_interface(fd, c.command, data), 0) << c.command;
        std::vector<FkDiskRequest> reqs = AtaDiskRequests(kDisk);
        ASSERT_FALSE(reqs.empty());
        // The command itself is the last request, since an identity read may come before it.
        const FkDiskRequest &req = reqs.back();
        EXPECT_EQ(req.kind, static_cast<uint32_t>(FK_REQ_DRIVE_CMD)) << c.command;
        EXPECT_EQ(std::vector<uint8_t>(req.regs, req.regs + 4), std::vector<uint8_t>(c.regs, c.regs + 4))
            << c.command;
        // Identify commands first ask the identity read at boot.
        bool fIdentify = c.command == 7 || c.command == 8;
        EXPECT_EQ(reqs.size(), fIdentify ? 2u : 1u) << c.command;
        if (fIdentify) {
            EXPECT_EQ(reqs[0].kind, static_cast<uint32_t>(FK_REQ_GET_IDENTITY));
        }
        if (c.block != kNone) {
            EXPECT_EQ(Data(data), Block(c.block)) << c.command;
        } else if (c.command == 4) {
            EXPECT_EQ(data[0], 0x80);
        } else {
            EXPECT_EQ(data[0], 0xEE) << c.command;
        }
    }
    EXPECT_EQ(AtaDisk(kDisk)->powerMode, 0x00u);  // STANDBY IMMEDIATE reached the disk
    close(fd);
}

// With a packet device the two identify commands trade opcodes: 7 sends 0xA1 instead of 0xEC, and
// 8 sends 0xEC instead of 0xA1. The returned block follows the opcode that was sent, not the
// command number.
TEST(SmartAtaInterface, PacketDeviceSwapsTheIdentifyCommands)
{
    int fd = OpenDisk();
    std::vector<unsigned char> identity(512, 0);
    identity[0] = 0x80;  // word 0 = 0x8580: a packet device
    identity[1] = 0x85;
    // Must follow OpenDisk, which installs the identity of a non-packet device; the interface
    // reads this block before choosing the opcode.
    AtaDiskSetBlock(kDisk, FK_DISK_IDENTITY, identity);
    struct Case {
        int command;
        uint8_t sent;
        int block;
    } const cases[] = {{7, 0xA1, FK_DISK_PIDENTIFY}, {8, 0xEC, FK_DISK_IDENTIFY}};
    for (const Case &c : cases) {
        AtaDiskClearRequests(kDisk);
        unsigned char data[512];
        ASSERT_EQ(ata_command_interface(fd, c.command, data), 0);
        std::vector<FkDiskRequest> reqs = AtaDiskRequests(kDisk);
        ASSERT_EQ(reqs.size(), 2u);
        // Request 0 is the identity read, so the swapped opcode is in request 1.
        EXPECT_EQ(reqs[1].regs[0], c.sent) << c.command;
        EXPECT_EQ(Data(data), Block(c.block)) << c.command;
    }
    close(fd);
}

TEST(SmartAtaInterface, CommandsWithoutTrafficProbeAndFailures)
{
    int fd = OpenDisk();
    unsigned char data[512] = {0};
    // None of these numbers is carried by this interface, -1 included. They fail before a request
    // is made, which the empty log below confirms.
    for (int command : {5, 10, 11, 15, 18, 19, 20, -1}) {
        EXPECT_EQ(ata_command_interface(fd, command, data), -1) << command;
    }
    // A command that returns data needs a buffer.
    EXPECT_EQ(ata_command_interface(fd, 1, nullptr), -1);
    EXPECT_EQ(sat_command_interface(fd, 4, nullptr), -1);
    EXPECT_EQ(marvell_command_interface(fd, 5, nullptr), -1);
    // Has to stand before the probe, which leaves a request of its own in the log.
    EXPECT_TRUE(AtaDiskRequests(kDisk).empty());

    // The probe: the request with a NULL argument, answered EINVAL.
    EXPECT_EQ(ata_command_interface(fd, 9, nullptr), 0);
    std::vector<FkDiskRequest> reqs = AtaDiskRequests(kDisk);
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].argNull, 1u);
    // The probe counts EINVAL as success: the driver knew the request and objected just to its
    // missing argument.
    EXPECT_EQ(reqs[0].err, EINVAL);

    // Another answer fails (a file takes no ioctl: ENOTTY).
    WriteFile("/tmp/plain", "x");
    int fdPlain = open("/tmp/plain", O_RDONLY | O_CLOEXEC);
    // The mark is taken before the call so that the search covers the log lines this call adds.
    size_t mark = SyslogMark();
    EXPECT_EQ(ata_command_interface(fdPlain, 9, nullptr), -1);
    EXPECT_TRUE(SyslogHas(mark, "smart_ata_command_interface:<digits> ata ioctl HDIO_DRIVE_CMD error "));
    close(fdPlain);

    // A command the disk aborts.
    AtaDisk(kDisk)->smartOn = 0;
    // A fresh mark is needed because the probe of the plain file logged the same text, and with
    // the old mark that line would satisfy the check.
    mark = SyslogMark();
    EXPECT_EQ(ata_command_interface(fd, 1, data), -1);
    EXPECT_TRUE(SyslogHas(mark, "smart_ata_command_interface:<digits> ata ioctl HDIO_DRIVE_CMD error "));
    close(fd);
}

// Compares whole 16-byte CDBs and the SG_IO header fields, then the data or status handed back.
TEST(SmartSatInterface, PassThroughBlocksAndAnswers)
{
    int fd = OpenDisk();
    struct Case {
        int command;
        // Byte 1 holds the protocol shifted left by one: 0x08 is PIO data-in (4), 0x06 is non-data
        // (3). Byte 2 is 0x0E when the sector count gives the transfer length and 0x0C when
        // nothing is transferred; 0x2C adds the bit 0x20 that asks for the ATA registers back.
        // Feature, count, sector number and command sit in bytes 4, 6, 8 and 14, so command 3 has
        // 0xD5, 1, 6 and 0xB0 there.
        uint8_t cdb[16];
        int block;
    } const cases[] = {
        {0, {0x85, 0x06, 0x0C, 0, 0xD8, 0, 0, 0, 1, 0, 0x4F, 0, 0xC2, 0, 0xB0, 0}, kNone},
        {1, {0x85, 0x08, 0x0E, 0, 0xD0, 0, 1, 0, 0, 0, 0x4F, 0, 0xC2, 0, 0xB0, 0}, FK_DISK_SMART_VALUES},
        {2, {0x85, 0x08, 0x0E, 0, 0xD1, 0, 1, 0, 1, 0, 0x4F, 0, 0xC2, 0, 0xB0, 0}, FK_DISK_SMART_THRESHOLDS},
        {3, {0x85, 0x08, 0x0E, 0, 0xD5, 0, 1, 0, 6, 0, 0x4F, 0, 0xC2, 0, 0xB0, 0}, FK_DISK_SELFTEST_LOG},
        {4, {0x85, 0x06, 0x2C, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xE5, 0}, kNone},
        {6, {0x85, 0x06, 0x0C, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xE0, 0}, kNone},
        {7, {0x85, 0x08, 0x0E, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0xEC, 0}, FK_DISK_IDENTIFY},
        {8, {0x85, 0x08, 0x0E, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0xA1, 0}, FK_DISK_PIDENTIFY},
    };
    for (const Case &c : cases) {
        AtaDiskClearRequests(kDisk);
        unsigned char data[512];
        memset(data, 0xEE, sizeof(data));
        ASSERT_EQ(sat_command_interface(fd, c.command, data), 0) << c.command;
        std::vector<FkDiskRequest> reqs = AtaDiskRequests(kDisk);
        // One request even for the identify commands: unlike the drive-command interface, this one
        // sends no identity read first.
        ASSERT_EQ(reqs.size(), 1u) << c.command;
        const FkDiskRequest &req = reqs[0];
        EXPECT_EQ(req.kind, static_cast<uint32_t>(FK_REQ_SG_IO));
        EXPECT_EQ(std::vector<uint8_t>(req.cdb, req.cdb + 16), std::vector<uint8_t>(c.cdb, c.cdb + 16))
            << c.command;
        bool fDataIn = c.block != kNone;
        EXPECT_EQ(req.interfaceId, 'S');
        // In the SG_IO header -3 means transfer from the device and -1 means no transfer, so
        // direction and length have to change together.
        EXPECT_EQ(req.dxferDirection, fDataIn ? -3 : -1) << c.command;
        EXPECT_EQ(req.dxferLen, fDataIn ? 512u : 0u) << c.command;
        EXPECT_EQ(req.cmdLen, 16u);
        EXPECT_EQ(req.mxSbLen, 32u);
        // The SG_IO timeout is in milliseconds, so this is 20 seconds.
        EXPECT_EQ(req.timeout, 20000u);
        if (fDataIn) {
            EXPECT_EQ(Data(data), Block(c.block)) << c.command;
        } else if (c.command == 4) {
            EXPECT_EQ(data[0], 0x80);  // sector count of the return descriptor
        } else {
            EXPECT_EQ(data[0], 0xEE) << c.command;
        }
    }
    close(fd);
}

TEST(SmartSatInterface, ProbeUnknownCommandsAndRefusals)
{
    int fd = OpenDisk();
    unsigned char data[512];
    // The probe succeeds here without leaving a request in the log, as the empty check after the
    // loop shows.
    EXPECT_EQ(sat_command_interface(fd, 9, nullptr), 0);
    for (int command : {5, 10, 20}) {
        size_t mark = SyslogMark();
        EXPECT_EQ(sat_command_interface(fd, command, data), -1);
        // The trailing space closes the number, so a message about command 100 would not pass for
        // command 10.
        EXPECT_TRUE(SyslogHas(mark, "smart_sat_command_interface:<digits> unknown command:" +
                                        std::to_string(command) + " "));
    }
    EXPECT_TRUE(AtaDiskRequests(kDisk).empty());

    // A delivered request whose command the disk aborted is a failure, and
    // the buffer holds nothing of an earlier read.
    AtaDisk(kDisk)->smartOn = 0;
    // Filled with 0xEE so that the zeros expected afterwards can only have been written by the
    // failing call.
    memset(data, 0xEE, sizeof(data));
    size_t mark = SyslogMark();
    EXPECT_EQ(sat_command_interface(fd, 1, data), -1);
    EXPECT_TRUE(SyslogHas(mark, "smart_sat_command_interface:<digits> sat ioctl HDIO_DRIVE_CMD error "));
    EXPECT_EQ(Data(data), std::vector<unsigned char>(512, 0));

    // A failed request.
    AtaDisk(kDisk)->smartOn = 1;
    AtaDiskFault(kDisk, 0xB0, 0xD0, 1, EIO);
    // Another fresh mark, since the aborted command above logged the same message.
    mark = SyslogMark();
    EXPECT_EQ(sat_command_interface(fd, 1, data), -1);
    EXPECT_TRUE(SyslogHas(mark, "smart_sat_command_interface:<digits> sat ioctl HDIO_DRIVE_CMD error "));
    // The fault was set for a single request, so the same command now goes through; a failure
    // leaves nothing behind that blocks the next call.
    EXPECT_EQ(sat_command_interface(fd, 1, data), 0);
    close(fd);
}

// Checks the first 16 bytes of the vendor block, the block lengths and the answers, then the
// probe, the refused numbers and a failing request.
TEST(SmartVendorInterface, VendorBlocksAndAnswers)
{
    int fd = OpenDisk();
    struct Case {
        int command;
        uint8_t regs[4];  // bytes 6-9: command, sector number, feature, sector count
        int block;
    } const cases[] = {
        {0, {0xB0, 1, 0xD8, 0}, kNone},
        {1, {0xB0, 0, 0xD0, 1}, FK_DISK_SMART_VALUES},
        {2, {0xB0, 1, 0xD1, 1}, FK_DISK_SMART_THRESHOLDS},
        {3, {0xB0, 6, 0xD5, 1}, FK_DISK_SELFTEST_LOG},
        {4, {0xE5, 0, 0, 0}, kNone},
        {5, {0xE3, 0, 0, 0x2A}, kNone},  // the count is the caller's byte
        {6, {0xE0, 0, 0, 0}, kNone},
        {7, {0xEC, 0, 0, 1}, FK_DISK_IDENTIFY},
        {8, {0xA1, 0, 0, 1}, FK_DISK_PIDENTIFY},
    };
    for (const Case &c : cases) {
        AtaDiskClearRequests(kDisk);
        unsigned char data[512];
        memset(data, 0xEE, sizeof(data));
        // Does two jobs: command 5 must send this byte as its sector count, and commands 0, 5 and
        // 6 must leave it as it was.
        data[0] = 0x2A;
        ASSERT_EQ(marvell_command_interface(fd, c.command, data), 0) << c.command;
        std::vector<FkDiskRequest> reqs = AtaDiskRequests(kDisk);
        ASSERT_EQ(reqs.size(), 1u) << c.command;
        const FkDiskRequest &req = reqs[0];
        EXPECT_EQ(req.kind, static_cast<uint32_t>(FK_REQ_VENDOR));
        EXPECT_EQ(req.inLen, 540u);
        EXPECT_EQ(req.outLen, 540u);
        // Initialisation fills bytes 10 to 15 with zero, so the comparison also requires that the
        // interface leaves them clear. For command 3 bytes 6 to 9 are 0xB0, 6, 0xD5, 1.
        const uint8_t expected[16] = {0x0C, 0, 0, 0, 6, 0, c.regs[0], c.regs[1], c.regs[2], c.regs[3]};
        EXPECT_EQ(std::vector<uint8_t>(req.vendor, req.vendor + 16), std::vector<uint8_t>(expected, expected + 16))
            << c.command;
        if (c.block != kNone) {
            EXPECT_EQ(Data(data), Block(c.block)) << c.command;
        } else if (c.command == 4) {
            EXPECT_EQ(data[0], 0x80);
        } else {
            EXPECT_EQ(data[0], 0x2A) << c.command;
        }
    }
    EXPECT_EQ(AtaDisk(kDisk)->powerMode, 0x00u);

    // The probe passes a NULL block; EINVAL tells the pass-through exists.
    AtaDiskClearRequests(kDisk);
    EXPECT_EQ(marvell_command_interface(fd, 9, nullptr), 0);
    std::vector<FkDiskRequest> reqs = AtaDiskRequests(kDisk);
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].argNull, 1u);
    unsigned char data[512];
    for (int command : {10, 11, 20, -1}) {
        EXPECT_EQ(marvell_command_interface(fd, command, data), -1) << command;
    }
    // Still the single request of the probe, so the refused numbers sent nothing.
    EXPECT_EQ(AtaDiskRequests(kDisk).size(), 1u);

    AtaDiskFault(kDisk, 0xEC, -1, 1, EIO);
    size_t mark = SyslogMark();
    EXPECT_EQ(marvell_command_interface(fd, 7, data), -1);
    EXPECT_TRUE(SyslogHas(mark, "smart_marvell_command_interface:<digits> marvell ioctl SCSI_IOCTL_SEND_COMMAND "
                                "error "));
    close(fd);
}

// Goes through 0 to 20, which takes in the mode sense and mode select numbers 18 to 20: each fails
// and no request reaches the disk.
TEST(SmartSasInterface, EveryCommandFails)
{
    int fd = OpenDisk();
    unsigned char data[512];
    for (int command = 0; command <= 20; command++) {
        EXPECT_EQ(sas_command_interface(fd, command, data), -1) << command;
    }
    EXPECT_TRUE(AtaDiskRequests(kDisk).empty());
    close(fd);
}

TEST(SmartDispatch, EveryDiskTakesTheAtaInterface)
{
    int fd = OpenDisk();
    EXPECT_EQ(SmartCommandInterfaceGet(kDisk), &ata_command_interface);
    // The test sets up no disk at this path; the choice of interface does not depend on one.
    EXPECT_EQ(SmartCommandInterfaceGet("/dev/hda"), &ata_command_interface);
    // Switched off first, so that the 1 found afterwards must come from SmartEnable.
    AtaDisk(kDisk)->smartOn = 0;
    EXPECT_EQ(SmartEnable(kDisk, fd), 0);
    EXPECT_EQ(AtaDisk(kDisk)->smartOn, 1u);
    std::vector<FkDiskRequest> reqs = AtaDiskRequests(kDisk);
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].kind, static_cast<uint32_t>(FK_REQ_DRIVE_CMD));
    close(fd);
}
