// Self-tests of the stand-in flash, board-control device and private system
// calls, made with the raw kernel requests, so a failure of the flash code
// above points at the right layer.
#include <errno.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <mtd/mtd-user.h>

#include "sandbox/flash_harness.h"
#include "sandbox/harness.h"

using namespace orvatest;

namespace {

// Drives a simulated flash chip through device files and raw ioctl requests, then compares the
// resulting bytes with what the real hardware would hold. The fixture lays out three NOR
// partitions afresh for its tests, while the remaining tests build their own layout, directory,
// system-call answers or board device first. Data goes in through write, pwrite or child programs
// and comes back through ReadFlash, so the check does not rely on the descriptor that made the
// change. Request numbers are built with the _IOW family, which encodes the record's size, so
// changing a struct's fields also changes the request it is sent with.
struct Resize {
    uint32_t start;
    uint32_t size;
};
struct FisEntry {
    char name[16];
    uint32_t flashBase;
    uint32_t size;
    uint32_t dataLen;
};
struct AutoPowerOn {
    uint32_t request;
    uint32_t answer;
};
// The argument type is part of the number: Resize is 8 bytes and FisEntry 28, so a record of
// another size would give a request the device does not know.
const unsigned long kResize = _IOW('M', 0x16, Resize);
const unsigned long kFisEntry = _IOW('M', 0x17, FisEntry);
const unsigned long kAutoPowerOn = _IOWR('K', 0x17, AutoPowerOn);
const unsigned long kCapability = _IOR('K', 0x29, uint32_t);

const uint32_t kBlock = 0x1000;

// The cast matters where char is signed: 0xF0 does not fit there, yet the stored byte is the same
// one the device returns.
std::string Bytes(size_t n, unsigned char c)
{
    return std::string(n, static_cast<char>(c));
}

// Gives the shell's exit status, or -1 when the shell was ended by a signal, so a check for 0
// fails in both cases.
int Sh(const std::string &cmd)
{
    int ws = RunProgram({"/bin/sh", "-c", cmd});
    return WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
}

class FakeFlash : public ::testing::Test {
protected:
    void SetUp() override
    {
        // With kBlock 0x1000, partition 0 covers 0 to 0x2000, partition 1 0x2000 to 0x6000 and
        // partition 2 0x6000 to 0x8000. Only the first block of partition 1 holds 0xF0; its other
        // three start erased, which the write tests rely on.
        FlashLayout({{2 * kBlock, "boot", 0},
                     {4 * kBlock, Bytes(kBlock, 0xF0), 2 * kBlock},
                     {2 * kBlock, "", 6 * kBlock}},
                    kBlock);
    }
    int Open(int mtd, int flags = O_RDWR)
    {
        // The check below is not fatal, so on failure the caller still receives -1 and its own
        // requests then fail too.
        int fd = open(FlashDevice(mtd).c_str(), flags | O_CLOEXEC);
        EXPECT_GE(fd, 0) << strerror(errno);
        return fd;
    }
};

}  // namespace

TEST_F(FakeFlash, DeviceInformation)
{
    int fd = Open(1, O_RDONLY);
    mtd_info_user info;
    ASSERT_EQ(ioctl(fd, MEMGETINFO, &info), 0) << strerror(errno);
    EXPECT_EQ(info.type, MTD_NORFLASH);
    EXPECT_EQ(info.size, 4 * kBlock);
    EXPECT_EQ(info.erasesize, kBlock);
    // Changing requests need a descriptor open for writing; others are no MTD's.
    erase_info_user range = {0, 4 * kBlock};
    // The range is valid, whole and aligned, so the read-only descriptor is the only ground for
    // refusal.
    EXPECT_EQ(ioctl(fd, MEMERASE, &range), -1);
    EXPECT_EQ(errno, EPERM);
    int n = 0;
    EXPECT_EQ(ioctl(fd, FIONREAD, &n), -1);
    EXPECT_EQ(errno, ENOTTY);
    close(fd);
    // The refused erase must not have touched the data.
    EXPECT_EQ(ReadFlash(1).substr(0, kBlock), Bytes(kBlock, 0xF0));
}

TEST_F(FakeFlash, EraseFillsTheRangeWithOnes)
{
    int fd = Open(1);
    erase_info_user range = {0, kBlock};
    ASSERT_EQ(ioctl(fd, MEMERASE, &range), 0) << strerror(errno);
    // Only the first block was erased, but the other three were already 0xFF, so the whole
    // partition now reads as ones.
    EXPECT_EQ(ReadFlash(1), Bytes(4 * kBlock, 0xFF));
    // Ranges off the erase blocks or past the end are refused.
    for (erase_info_user bad : {erase_info_user{1, kBlock}, erase_info_user{0, kBlock + 1},
                                erase_info_user{0, 5 * kBlock}, erase_info_user{0, 0}}) {
        // The four ranges fail for separate reasons: a start inside a block, a length that is no
        // multiple of a block, five blocks in a partition of four, and an empty range.
        EXPECT_EQ(ioctl(fd, MEMERASE, &bad), -1) << bad.start << "+" << bad.length;
        EXPECT_EQ(errno, EINVAL);
    }
    close(fd);
}

TEST_F(FakeFlash, WriteStoresOldAndNew)
{
    int fd = Open(1);
    // 0xF0 AND 0x3C: a write over unerased flash keeps the old zero bits.
    ASSERT_EQ(write(fd, Bytes(16, 0x3C).data(), 16), 16);
    // An erased byte is all ones, so 0xFF AND 0x0F gives 0x0F.
    EXPECT_EQ(pwrite(fd, Bytes(16, 0x0F).data(), 16, kBlock), 16);  // erased region: stored as is
    std::string flash = ReadFlash(1);
    // 1111 0000 AND 0011 1100 is 0011 0000, or 0x30. The 17th byte is compared as well, to show
    // that the write stopped after 16.
    EXPECT_EQ(flash.substr(0, 17), Bytes(16, 0x30) + "\xf0");
    EXPECT_EQ(flash.substr(kBlock, 17), Bytes(16, 0x0F) + "\xff");
    EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 16);  // write advanced, pwrite did not
    // The partition does not grow: a write is cut at its end, and one at the end fails.
    ASSERT_EQ(lseek(fd, 4 * kBlock - 4, SEEK_SET), static_cast<off_t>(4 * kBlock - 4));
    // Four bytes are left before the end, so four of the eight are taken and the position lands
    // exactly on the end, where the next write gets ENOSPC.
    EXPECT_EQ(write(fd, "abcdefgh", 8), 4);
    EXPECT_EQ(write(fd, "x", 1), -1);
    EXPECT_EQ(errno, ENOSPC);
    // Truncating a partition through its descriptor fails, and its size is checked again after the
    // close.
    EXPECT_EQ(ftruncate(fd, 0), -1);
    close(fd);
    EXPECT_EQ(ReadFlash(1).size(), 4 * kBlock);
}

// Backups and rollbacks write with child programs: dd opens its output with
// O_TRUNC and writes, the shell redirects with O_TRUNC, cat and cp copy with
// copy_file_range.
TEST_F(FakeFlash, ChildProgramsWriteLikeNorToo)
{
    WriteFile("/tmp/img", Bytes(kBlock, 0x3C));
    // Opening with O_TRUNC does not erase: the old 0xF0 still masks the new 0x3C to 0x30. The 4096
    // bytes arrive in four writes of 1024, so the position has to advance between them.
    EXPECT_EQ(Sh("/bin/dd if=/tmp/img of=/dev/mtd1 bs=1024 2>/dev/null"), 0);
    EXPECT_EQ(ReadFlash(1), Bytes(kBlock, 0x30) + Bytes(3 * kBlock, 0xFF));

    WriteFile("/tmp/img", Bytes(kBlock, 0x0F));
    EXPECT_EQ(Sh("/bin/cat /tmp/img > /dev/mtd1"), 0);
    // The block held 0x30 from the step before, and 0x30 AND 0x0F leaves no bit set.
    EXPECT_EQ(ReadFlash(1).substr(0, kBlock + 1), Bytes(kBlock, 0x00) + "\xff");

    // Partition 2 is still erased here, so the image is stored unchanged and the second block
    // stays 0xFF.
    EXPECT_EQ(Sh("/bin/cp /tmp/img /dev/mtd2"), 0);
    EXPECT_EQ(ReadFlash(2), Bytes(kBlock, 0x0F) + Bytes(kBlock, 0xFF));

    // An image larger than the partition stops at its end.
    WriteFile("/tmp/big", Bytes(3 * kBlock, 0x00));
    // Two of the three blocks fit; the third write starts at the end of the partition and makes dd
    // fail, with the first two already stored.
    EXPECT_NE(Sh("/bin/dd if=/tmp/big of=/dev/mtd2 bs=4096 2>/dev/null"), 0);
    EXPECT_EQ(ReadFlash(2), Bytes(2 * kBlock, 0x00));
}

TEST_F(FakeFlash, LockedPartitionRefusesWritesAndErases)
{
    int fd = Open(1);
    erase_info_user range = {0, 4 * kBlock};
    ASSERT_EQ(ioctl(fd, MEMLOCK, &range), 0);
    EXPECT_TRUE(FlashLocked(1));
    // The descriptor was opened before the lock, so the lock has to be checked at the time of the
    // write and not only at open.
    EXPECT_EQ(write(fd, "x", 1), -1);
    EXPECT_EQ(errno, EROFS);
    EXPECT_EQ(ioctl(fd, MEMERASE, &range), -1);
    EXPECT_EQ(errno, EROFS);
    EXPECT_NE(Sh("/bin/dd if=/dev/zero of=/dev/mtd1 bs=16 count=1 2>/dev/null"), 0);
    ASSERT_EQ(ioctl(fd, MEMUNLOCK, &range), 0);
    EXPECT_FALSE(FlashLocked(1));
    EXPECT_EQ(ioctl(fd, MEMERASE, &range), 0);
    EXPECT_EQ(write(fd, "x", 1), 1);
    close(fd);
}

TEST_F(FakeFlash, ResizeMovesAndGrowsOrShrinks)
{
    int fd = Open(2);
    ASSERT_EQ(write(fd, "data", 4), 4);
    // The partition goes from two blocks at block 6 to three at block 8. Its contents move along
    // and the added block reads as erased, while the open descriptor stays usable.
    Resize grow = {8 * kBlock, 3 * kBlock};
    ASSERT_EQ(ioctl(fd, kResize, &grow), 0) << strerror(errno);
    EXPECT_EQ(FlashBase(2), 8 * kBlock);
    EXPECT_EQ(ReadFlash(2), "data" + Bytes(3 * kBlock - 4, 0xFF));
    mtd_info_user info;
    ASSERT_EQ(ioctl(fd, MEMGETINFO, &info), 0);
    EXPECT_EQ(info.size, 3 * kBlock);
    // Shrinking at the same start keeps the first block, including the four bytes written earlier.
    Resize shrink = {8 * kBlock, kBlock};
    ASSERT_EQ(ioctl(fd, kResize, &shrink), 0);
    EXPECT_EQ(ReadFlash(2), "data" + Bytes(kBlock - 4, 0xFF));
    // A size must be a whole number of erase blocks; one byte more is refused.
    Resize odd = {8 * kBlock, kBlock + 1};
    EXPECT_EQ(ioctl(fd, kResize, &odd), -1);
    EXPECT_EQ(errno, EINVAL);
    close(fd);
}

TEST(FakeFlashDirectory, UpdateRewritesTheNamedRecordBigEndian)
{
    // The bases follow from the sizes before them: 0, then 0x2000, then 0x2000 + 0x4000 = 0x6000.
    // The data length is that of the image, 6 for "kernel", and the directory's own is three
    // records of 256 bytes.
    std::vector<FisRecord> records = FlashLayoutImages({{"RedBoot", 0x2000, "boot"},
                                                        {"zImage", 0x4000, "kernel"},
                                                        {"FIS Directory", 0x1000, ""}},
                                                       0x1000);
    ASSERT_EQ(ReadFisDirectory("/dev/mtd2"), records);
    EXPECT_EQ(records[1], (FisRecord{"zImage", 0x2000, 0, 0x4000, 0, 6}));
    EXPECT_EQ(records[2], (FisRecord{"FIS Directory", 0x6000, 0, 0x1000, 0, 3 * 256}));

    int fd = open("/dev/mtd2", O_RDWR | O_CLOEXEC);
    FisEntry entry = {"zImage", 0x12345678, 0x9000, 0x8765};
    ASSERT_EQ(ioctl(fd, kFisEntry, &entry), 0) << strerror(errno);
    // Only this record is expected to change; comparing the whole list proves that its neighbours
    // were kept.
    records[1] = {"zImage", 0x12345678, 0, 0x9000, 0, 0x8765};
    EXPECT_EQ(ReadFisDirectory("/dev/mtd2"), records);
    // Record 1 begins at byte 256 and its name takes 16 bytes, so the base lies at 272, high byte
    // first whatever the host's order.
    EXPECT_EQ(ReadFlash(2).substr(256 + 16, 4), "\x12\x34\x56\x78");
    FisEntry missing = {"vendor", 1, 2, 3};
    EXPECT_EQ(ioctl(fd, kFisEntry, &missing), -1);
    EXPECT_EQ(errno, ENOENT);
    close(fd);
    // A name that is not in the directory adds no record and alters none.
    EXPECT_EQ(ReadFisDirectory("/dev/mtd2"), records);
}

TEST_F(FakeFlash, FaultsOnAChosenPartition)
{
    int fd1 = Open(1), fd2 = Open(2);
    erase_info_user range = {0, 2 * kBlock};
    // The fault is set for the second erase of partition 2: the first passes, the second fails and
    // the third passes again.
    int id = FaultAdd(FK_OP_ERASE, "/dev/mtd2", 2, EIO);
    EXPECT_EQ(ioctl(fd1, MEMERASE, &range), 0);  // another partition does not count
    EXPECT_EQ(ioctl(fd2, MEMERASE, &range), 0);
    EXPECT_EQ(ioctl(fd2, MEMERASE, &range), -1);
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(ioctl(fd2, MEMERASE, &range), 0);
    EXPECT_EQ(FaultHits(id), 1u);
    FaultClearAll();

    FaultAdd(FK_OP_UNLOCK, "/dev/mtd1", 1, EIO);
    // An unlock is not counted as a general ioctl. If it were, it would be the first one and
    // MEMGETINFO below would succeed instead of getting EBUSY.
    FaultAdd(FK_OP_IOCTL, "/dev/mtd1", 1, EBUSY);
    FaultAdd(FK_OP_READ, "/dev/mtd1", 1, EIO);
    EXPECT_EQ(ioctl(fd1, MEMUNLOCK, &range), -1);
    EXPECT_EQ(errno, EIO);
    mtd_info_user info;
    EXPECT_EQ(ioctl(fd1, MEMGETINFO, &info), -1);
    EXPECT_EQ(errno, EBUSY);
    char c;
    EXPECT_EQ(read(fd1, &c, 1), -1);
    EXPECT_EQ(read(fd1, &c, 1), 1);
    FaultClearAll();
    close(fd1);
    close(fd2);
}

TEST(FakeSysCalls, AnswerAndRecord)
{
    // No state: a kernel without the appliance's calls.
    errno = 0;
    EXPECT_EQ(syscall(405, 1), -1);
    EXPECT_EQ(errno, ENOSYS);

    SysCallAnswer(405, 0);
    SysCallAnswer(402, EPERM);
    EXPECT_EQ(syscall(405, 1), 0);
    int32_t times[2] = {100, 200};
    EXPECT_EQ(syscall(402, "/volume1/a", times), -1);
    EXPECT_EQ(errno, EPERM);
    // No answer was set for 403, so it fails as unknown, yet it is still recorded, as the list
    // below shows.
    EXPECT_EQ(syscall(403, "/volume1/b", 0, 17), -1);
    EXPECT_EQ(errno, ENOSYS);
    // Children reach the same state.
    pid_t pid = fork();
    if (pid == 0) {
        // Leaves with _exit so that the child does not run the test program's exit handlers or
        // flush its buffers a second time.
        _exit(syscall(405, 0) == 0 ? 0 : 1);
    }
    int ws = 0;
    waitpid(pid, &ws, 0);
    EXPECT_EQ(WEXITSTATUS(ws), 0);

    std::vector<FkSysCall> calls = SysCalls();
    // The four are 405, 402 and 403 from here and 405 from the child. The very first call, made
    // before any answer was set, is not among them.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].n, 405);
    EXPECT_EQ(calls[0].args[0], 1);
    EXPECT_STREQ(calls[1].szPath, "/volume1/a");
    EXPECT_EQ(calls[1].times[0], 100);
    EXPECT_EQ(calls[1].times[1], 200);
    EXPECT_EQ(calls[1].err, EPERM);
    EXPECT_STREQ(calls[2].szPath, "/volume1/b");
    EXPECT_EQ(calls[2].args[2], 17);
    EXPECT_EQ(calls[3].args[0], 0);
}

TEST(FakeBios, AutoPowerOnAndCapability)
{
    BiosDevice();
    BiosAnswer(3, 7);
    BiosAnswer(5, 0, EIO);
    FlashState()->biosCapability = 1;
    int fd = open("/dev/orvabios", O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    AutoPowerOn rec = {3, 0};
    ASSERT_EQ(ioctl(fd, kAutoPowerOn, &rec), 0);
    EXPECT_EQ(rec.answer, 7u);
    // Request 4 has no answer set. The 9 is there to show that the device writes a 0 rather than
    // leaving the field alone.
    rec = {4, 9};
    ASSERT_EQ(ioctl(fd, kAutoPowerOn, &rec), 0);
    EXPECT_EQ(rec.answer, 0u);
    rec = {5, 0};
    EXPECT_EQ(ioctl(fd, kAutoPowerOn, &rec), -1);
    EXPECT_EQ(errno, EIO);
    uint32_t cap = 0;
    ASSERT_EQ(ioctl(fd, kCapability, &cap), 0);
    EXPECT_EQ(cap, 1u);
    close(fd);
    // The failed request counts, the capability request does not: four ioctls were made, three of
    // them for auto power-on.
    EXPECT_EQ(BiosCalls(), 3u);
    EXPECT_EQ(BiosLastRequest(), 5u);
}

TEST(FakeKernelFiles, ProvidedFilesAreSeenByChildren)
{
    KernelFile("orva_hw_version", "board-r2-j\n");
    EXPECT_EQ(ReadFile("/proc/sys/kernel/orva_hw_version"), "board-r2-j\n");
    std::string out;
    RunProgram({"/bin/cat", "/proc/sys/kernel/orva_hw_version"}, &out);
    EXPECT_EQ(out, "board-r2-j\n");
}

// The single-device flash's driver requests, with the record layouts the
// upgrade tool documents.
namespace {
// Eight pairs of 4-byte values make 64 bytes, which the get request carries in its number. Sizes
// here are in bytes, while the partition request below takes units.
struct MsysTable {
    struct {
        uint32_t size;
        uint32_t dataLen;
    } part[8];
};
struct MsysUnitCounts {
    uint32_t units[8];
};
const unsigned long kMsysGet = _IOR('M', 0x1a, MsysTable);
const unsigned long kMsysFormat = _IOW('M', 0x18, uint32_t);
const unsigned long kMsysPartition = _IOW('M', 0x19, MsysUnitCounts);
}  // namespace

TEST(FakeMsys, TableFormatAndPartition)
{
    const uint32_t U = FK_MSYS_UNIT;
    MsysFlashLayout({{2, "boot"}, {10, ""}, {5, "rd"}, {20, ""}, {3, ""}, {2, ""}, {1, ""}, {1, ""}});
    int fd = open("/dev/mtd0", O_RDONLY);
    ASSERT_GE(fd, 0);
    MsysTable table;
    ASSERT_EQ(ioctl(fd, kMsysGet, &table), 0);
    EXPECT_EQ(table.part[0].size, 2 * U);
    EXPECT_EQ(table.part[0].dataLen, 4u);
    EXPECT_EQ(table.part[2].size, 5 * U);
    EXPECT_EQ(table.part[2].dataLen, 2u);
    EXPECT_EQ(table.part[7].size, U);
    uint32_t units = FK_MSYS_UNITS;
    errno = 0;
    // The unit count is acceptable, so only the descriptor's mode can cause the refusal; reading
    // the table through it worked.
    EXPECT_EQ(ioctl(fd, kMsysFormat, &units), -1);  // read-only descriptor
    EXPECT_EQ(errno, EPERM);
    close(fd);

    // Writes are plain: the driver erases for them.
    ASSERT_EQ(Sh("printf 'AB' > /dev/mtd2 && printf 'z' | dd of=/dev/mtd2 bs=1 seek=1 conv=notrunc 2>/dev/null"), 0);
    // The 'z' replaced the 'B'. Under the NOR rule of the other tests, 0x42 AND 0x7A would have
    // stayed 0x42, a 'B'.
    EXPECT_EQ(ReadFile("/dev/mtd2").substr(0, 3), "Az\xff");

    fd = open("/dev/mtd0", O_RDWR);
    ASSERT_GE(fd, 0);
    MsysUnitCounts counts = {{3, 9, 5, 20, 3, 2, 1, 1}};
    units = FK_MSYS_UNITS + 1;
    EXPECT_EQ(ioctl(fd, kMsysFormat, &units), -1);
    EXPECT_EQ(errno, EINVAL);
    units = FK_MSYS_UNITS;
    ASSERT_EQ(ioctl(fd, kMsysFormat, &units), 0);
    // After a format the partitions are empty until the partition request gives them sizes again.
    EXPECT_EQ(ReadFile("/dev/mtd2"), "");
    ASSERT_EQ(ioctl(fd, kMsysPartition, &counts), 0);
    EXPECT_EQ(MsysUnits(), (std::vector<uint32_t>{3, 9, 5, 20, 3, 2, 1, 1}));
    EXPECT_EQ(ReadFile("/dev/mtd0"), Bytes(3 * U, 0xFF));
    EXPECT_EQ(ReadFile("/dev/mtd1"), Bytes(9 * U, 0xFF));
    // One unit moved from partition 1 to partition 0, so partition 2 still starts at 3 + 9 = 12
    // units, as it did at 2 + 10.
    EXPECT_EQ(FlashBase(2), 12 * U);
    ASSERT_EQ(ioctl(fd, kMsysGet, &table), 0);
    EXPECT_EQ(table.part[1].size, 9 * U);
    EXPECT_EQ(table.part[0].dataLen, 0u);
    // This count alone equals the whole flash, so together with the others it cannot fit.
    counts.units[3] = FK_MSYS_UNITS;  // more than the flash holds
    EXPECT_EQ(ioctl(fd, kMsysPartition, &counts), -1);
    EXPECT_EQ(errno, EINVAL);
    close(fd);

    // A copy into a partition is its data length.
    ASSERT_EQ(Sh("printf 'kernel' | dd of=/dev/mtd1 bs=16384 2>/dev/null"), 0);
    fd = open("/dev/mtd0", O_RDONLY);
    ASSERT_EQ(ioctl(fd, kMsysGet, &table), 0);
    close(fd);
    EXPECT_EQ(table.part[1].dataLen, 6u);
    EXPECT_EQ(ReadFile("/dev/mtd1").substr(0, 7), "kernel\xff");
}
