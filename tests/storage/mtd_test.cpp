/*
 * Checks the flash partition calls of orva/storage.h on a small set of /dev/mtdN devices supplied
 * by the harness: device info, erase, lock and unlock, reading the FIS directory, and changing a
 * partition's place or its directory record. Each test lays out its own flash, calls the library
 * by device path, then compares the return value, the flash read back through the harness, and the
 * log lines written since a mark. Driver errors are forced with FaultAdd and dropped with
 * FaultClearAll before the test goes on or ends. Directory numbers are big-endian on flash, so
 * they are converted before being compared.
 */
#include <endian.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include "orva/storage.h"
#include "sandbox/flash_harness.h"
#include "sandbox/harness.h"

using namespace orvatest;

namespace {

// Erase block size of most layouts here. Partition sizes are whole multiples of it, and one block
// has room for 16 directory records of 256 bytes.
const uint32_t kBlock = 0x1000;

std::string Bytes(size_t n, unsigned char c)
{
    return std::string(n, static_cast<char>(c));
}

// A small flash: boot loader, kernel, and the directory in /dev/mtd2.
std::vector<FisRecord> SmallFlash()
{
    // The order of the images gives the device numbers: RedBoot is mtd0, zImage mtd1 and the
    // directory mtd2. Partitions follow each other, so zImage starts at 2 * kBlock. The returned
    // records are what a correct read of mtd2 has to yield.
    return FlashLayoutImages({{"RedBoot", 2 * kBlock, "boot"},
                              {"zImage", 4 * kBlock, "kernel image"},
                              {"FIS Directory", kBlock, ""}},
                             kBlock);
}

FisRecord FromFlash(const ORVA_FIS_RECORD &rec)
{
    // strnlen stops at the end of the field, so a name that fills it without a terminator is not
    // read past its end.
    return {std::string(rec.name, strnlen(rec.name, sizeof(rec.name))), be32toh(rec.flash_base),
            be32toh(rec.mem_base), be32toh(rec.size), be32toh(rec.entry_point), be32toh(rec.data_length)};
}

}  // namespace

TEST(MtdDeviceInfo, FillsAndClearsTheBuffer)
{
    // The returned records are not needed here; the call is made for the devices it sets up.
    SmallFlash();
    // The buffer is larger than the 32-byte mtd_info_user, and filled with 0xAA, so the test can
    // see whether the bytes after the structure are cleared as well.
    unsigned char buf[40];
    memset(buf, 0xAA, sizeof(buf));
    auto *pInfo = reinterpret_cast<struct mtd_info_user *>(buf);
    ASSERT_EQ(ORVAMTDGetDeviceInfo("/dev/mtd1", pInfo, sizeof(buf)), 0);
    EXPECT_EQ(pInfo->size, 4 * kBlock);
    EXPECT_EQ(pInfo->erasesize, kBlock);
    // Bytes 32 to 39 lie past the structure but inside the size passed in, so they must have gone
    // from 0xAA to 0.
    EXPECT_EQ(Bytes(8, 0), std::string(reinterpret_cast<char *>(buf) + 32, 8));
}

TEST(MtdDeviceInfo, Failures)
{
    SmallFlash();
    struct mtd_info_user info;
    size_t mark = SyslogMark();
    // One byte less than the structure is already refused; a larger buffer, as in the test above,
    // is accepted.
    EXPECT_EQ(ORVAMTDGetDeviceInfo("/dev/mtd1", &info, sizeof(info) - 1), -1);
    EXPECT_EQ(ORVAMTDGetDeviceInfo(nullptr, &info, sizeof(info)), -1);
    EXPECT_EQ(ORVAMTDGetDeviceInfo("/dev/mtd1", nullptr, sizeof(info)), -1);
    // One line for each of the three refused calls, so no bad argument is turned down silently.
    EXPECT_EQ(SyslogTextsSince(mark).size(), 3u);
    EXPECT_TRUE(SyslogHas(mark, "ORVAMTDGetDeviceInfo(<digits>): parameter error"));

    mark = SyslogMark();
    // The layout has only mtd0 to mtd2, so opening mtd6 fails with ENOENT, which is 2.
    EXPECT_EQ(ORVAMTDGetDeviceInfo("/dev/mtd6", &info, sizeof(info)), -1);
    EXPECT_TRUE(SyslogHas(mark, "ORVAMTDGetDeviceInfo(<digits>): fail to open mtd device, errno = 2"));

    // The device opens normally and only the ioctl fails, which reaches the error path behind the
    // open. EIO is 5 in the log line.
    FaultAdd(FK_OP_IOCTL, "/dev/mtd1", 1, EIO);
    mark = SyslogMark();
    EXPECT_EQ(ORVAMTDGetDeviceInfo("/dev/mtd1", &info, sizeof(info)), -1);
    EXPECT_TRUE(SyslogHas(mark, "ORVAMTDGetDeviceInfo(<digits>): fail to get mtd size, errno = 5"));
    FaultClearAll();
}

TEST(MtdErase, CoversTheWholePartition)
{
    SmallFlash();
    ASSERT_EQ(ORVAMTDErasePartition("/dev/mtd1"), 0);
    // Erased flash reads as 0xFF. The partition is four erase blocks long, so an erase of the
    // first block alone would not pass.
    EXPECT_EQ(ReadFlash(1), Bytes(4 * kBlock, 0xFF));
    // The neighbouring partition keeps its contents, so the erase stayed within mtd1.
    EXPECT_EQ(ReadFlash(0).substr(0, 4), "boot");
}

TEST(MtdErase, Failures)
{
    SmallFlash();
    size_t mark = SyslogMark();
    EXPECT_EQ(ORVAMTDErasePartition(nullptr), -1);
    EXPECT_EQ(ORVAMTDErasePartition("/dev/mtd6"), -1);
    EXPECT_TRUE(SyslogHas(mark, "ORVAMTDErasePartition(<digits>): parameter error"));
    EXPECT_TRUE(SyslogHas(mark, "ORVAMTDErasePartition(<digits>): fail to open mtd device /dev/mtd6, errno = 2"));

    // Failing the ioctl stops the call at the device info query, before anything is erased. The
    // ERASE fault further down lets that query pass and fails the erase itself, which logs a
    // different line.
    FaultAdd(FK_OP_IOCTL, "/dev/mtd1", 1, EIO);
    mark = SyslogMark();
    EXPECT_EQ(ORVAMTDErasePartition("/dev/mtd1"), -1);
    EXPECT_TRUE(
        SyslogHas(mark, "ORVAMTDErasePartition(<digits>): Could not get MTD device info for /dev/mtd1, errno = 5"));
    FaultClearAll();

    FaultAdd(FK_OP_ERASE, "/dev/mtd1", 1, EIO);
    mark = SyslogMark();
    EXPECT_EQ(ORVAMTDErasePartition("/dev/mtd1"), -1);
    EXPECT_TRUE(SyslogHas(mark, "Could not erase MTD device: /dev/mtd1, errno = 5"));
    FaultClearAll();
    // Neither failed call changed the data: the 12 bytes of the image text are still at the start.
    EXPECT_EQ(ReadFlash(1).substr(0, 12), "kernel image");
}

// A locked partition refuses erase and write until it is unlocked.
TEST(MtdLock, LockedPartitionRefusesEraseAndWrite)
{
    SmallFlash();
    ASSERT_EQ(ORVAMTDLockPartition("/dev/mtd1"), 0);
    EXPECT_TRUE(FlashLocked(1));
    size_t mark = SyslogMark();
    EXPECT_EQ(ORVAMTDErasePartition("/dev/mtd1"), -1);
    // 30 is EROFS, the same error the direct write below gets.
    EXPECT_TRUE(SyslogHas(mark, "Could not erase MTD device: /dev/mtd1, errno = 30"));
    // Opening a locked partition for writing succeeds; the lock shows only at the write. The
    // descriptor stays open across the unlock and is used again afterwards.
    int fd = open("/dev/mtd1", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(write(fd, "x", 1), -1);
    EXPECT_EQ(errno, EROFS);

    ASSERT_EQ(ORVAMTDUnlockPartition("/dev/mtd1"), 0);
    EXPECT_FALSE(FlashLocked(1));
    ASSERT_EQ(ORVAMTDErasePartition("/dev/mtd1"), 0);
    // The refused write did not move the file offset, so this byte lands at offset 0 of the
    // freshly erased partition.
    EXPECT_EQ(write(fd, "x", 1), 1);
    close(fd);
    // One written byte followed by 4 * 4096 - 1 = 16383 erased ones.
    EXPECT_EQ(ReadFlash(1), "x" + Bytes(4 * kBlock - 1, 0xFF));
}

TEST(MtdLock, Failures)
{
    SmallFlash();
    size_t mark = SyslogMark();
    // Lock and unlock report their errors under the same function name, ORVAMTDILock, so one call
    // of each is enough to look for both messages.
    EXPECT_EQ(ORVAMTDLockPartition(nullptr), -1);
    EXPECT_EQ(ORVAMTDUnlockPartition("/dev/mtd6"), -1);
    EXPECT_TRUE(SyslogHas(mark, "ORVAMTDILock(<digits>): parameter error"));
    EXPECT_TRUE(SyslogHas(mark, "ORVAMTDILock(<digits>): fail to open mtd device /dev/mtd6, errno = 2"));

    FaultAdd(FK_OP_IOCTL, "/dev/mtd0", 1, EIO);
    mark = SyslogMark();
    EXPECT_EQ(ORVAMTDLockPartition("/dev/mtd0"), -1);
    EXPECT_TRUE(SyslogHas(mark, "ORVAMTDILock(<digits>): Could not get MTD device info for /dev/mtd0, errno = 5"));
    FaultClearAll();

    // Both requests log the same text, so they get different errors: 5 in the log belongs to the
    // lock and 1 to the unlock.
    FaultAdd(FK_OP_LOCK, "/dev/mtd0", 1, EIO);
    FaultAdd(FK_OP_UNLOCK, "/dev/mtd0", 1, EPERM);
    mark = SyslogMark();
    EXPECT_EQ(ORVAMTDLockPartition("/dev/mtd0"), -1);
    EXPECT_EQ(ORVAMTDUnlockPartition("/dev/mtd0"), -1);
    EXPECT_TRUE(SyslogHas(mark, "Could not lock/unlock MTD device: /dev/mtd0, errno = 5"));
    EXPECT_TRUE(SyslogHas(mark, "Could not lock/unlock MTD device: /dev/mtd0, errno = 1"));
    FaultClearAll();
    // A failed lock request must not leave the partition locked.
    EXPECT_FALSE(FlashLocked(0));
}

TEST(MtdPartitionInfo, SizeQueryThenRecords)
{
    std::vector<FisRecord> expected = SmallFlash();
    // -1 is a value no successful call stores here, so it shows whether the size was written. It
    // is set again before each query.
    int cbSize = -1;
    // A size query returns the number of records and stores the bytes they need: 3 records of 256
    // bytes make 768.
    EXPECT_EQ(ORVAMTDGetPartitionInfo("/dev/mtd2", nullptr, 0, &cbSize), 3);
    EXPECT_EQ(cbSize, 3 * 256);
    // A null buffer with a size is a size-only query too.
    cbSize = -1;
    EXPECT_EQ(ORVAMTDGetPartitionInfo("/dev/mtd2", nullptr, 4096, &cbSize), 3);
    EXPECT_EQ(cbSize, 3 * 256);

    std::vector<ORVA_FIS_RECORD> records(3);
    cbSize = -1;
    ASSERT_EQ(ORVAMTDGetPartitionInfo("/dev/mtd2", records.data(), 3 * 256, &cbSize), 3);
    EXPECT_EQ(cbSize, 3 * 256);
    for (size_t i = 0; i < 3; i++) {
        EXPECT_EQ(FromFlash(records[i]), expected[i]) << i;
    }
    // Worked out by hand for one record: zImage follows the two RedBoot blocks, takes four blocks,
    // and its data length is the 12 characters of "kernel image".
    EXPECT_EQ(FromFlash(records[1]), (FisRecord{"zImage", 2 * kBlock, 0, 4 * kBlock, 0, 12}));
}

TEST(MtdPartitionInfo, DirectoryEnds)
{
    // The expected size is the record count times 256. The last case puts a valid record "c"
    // behind the end mark: a first byte of 0xFF ends the directory even when the other 255 bytes
    // are zero, so only "a" counts.
    struct Case {
        const char *szWhat;
        std::string dir;
        int result;
        int cbSize;
    } const cases[] = {
        {"erased at once", "", 0, 0},
        {"two records then erased", FisDirectory({{"a", 1, 2, 3, 4, 5}, {"b"}}), 2, 512},
        {"a record beginning with 0xFF ends it", FisDirectory({{"a"}}) + "\xff" + Bytes(255, 0) + FisDirectory({{"c"}}),
         1, 256},
    };
    for (const Case &c : cases) {
        // Each case gets a new one-partition flash, so the directory is mtd0 here and not mtd2.
        FlashLayout({{kBlock, c.dir, 0}}, kBlock);
        int cbSize = -1;
        EXPECT_EQ(ORVAMTDGetPartitionInfo("/dev/mtd0", nullptr, 0, &cbSize), c.result) << c.szWhat;
        EXPECT_EQ(cbSize, c.cbSize) << c.szWhat;
    }
}

TEST(MtdPartitionInfo, DirectoryWithoutEndFailsTheRead)
{
    // Two 256-byte records fill all 512 bytes, leaving no room for an end mark. The erase block is
    // 256 so that 512 is a whole number of blocks.
    FlashLayout({{512, FisDirectory({{"a"}, {"b"}}), 0}}, 256);
    int cbSize = -1;
    size_t mark = SyslogMark();
    EXPECT_EQ(ORVAMTDGetPartitionInfo("/dev/mtd0", nullptr, 0, &cbSize), -1);
    // On failure the size is left as the caller set it, although two records had been read.
    EXPECT_EQ(cbSize, -1);
    // Reading past the last record hits the end of the device, which is a short read and not a
    // system error, hence errno 0.
    EXPECT_TRUE(SyslogHas(mark, "ORVAMTDGetPartitionInfo(<digits>): failed to read from /dev/mtd0(errno = 0)"));

    FaultAdd(FK_OP_READ, "/dev/mtd0", 2, EIO);
    // This directory has room for its end mark, so the injected error is the only reason for the
    // read to fail.
    FlashLayout({{kBlock, FisDirectory({{"a"}, {"b"}}), 0}}, 256);
    mark = SyslogMark();
    EXPECT_EQ(ORVAMTDGetPartitionInfo("/dev/mtd0", nullptr, 0, &cbSize), -1);
    EXPECT_TRUE(SyslogHas(mark, "ORVAMTDGetPartitionInfo(<digits>): failed to read from /dev/mtd0(errno = 5)"));
    FaultClearAll();
}

TEST(MtdPartitionInfo, BufferOneRecordTooSmall)
{
    std::vector<FisRecord> expected = SmallFlash();
    std::vector<ORVA_FIS_RECORD> records(3);
    // Zeroed beforehand so that a write to the third record would show.
    memset(records.data(), 0, 3 * sizeof(ORVA_FIS_RECORD));
    int cbSize = -1;
    size_t mark = SyslogMark();
    // 767 bytes is one short of the 768 needed. The records that fit are still copied before the
    // call fails, so a caller must not take a filled buffer as success.
    EXPECT_EQ(ORVAMTDGetPartitionInfo("/dev/mtd2", records.data(), 2 * 256 + 255, &cbSize), -1);
    EXPECT_TRUE(SyslogHas(mark, "ORVAMTDGetPartitionInfo(<digits>): not enough memory"));
    EXPECT_EQ(cbSize, -1);
    EXPECT_EQ(FromFlash(records[0]), expected[0]);
    EXPECT_EQ(FromFlash(records[1]), expected[1]);
    EXPECT_EQ(records[2].name[0], '\0');  // nothing past the buffer's size
}

TEST(MtdPartitionInfo, BadArguments)
{
    SmallFlash();
    ORVA_FIS_RECORD rec;
    int cbSize = 0;
    size_t mark = SyslogMark();
    EXPECT_EQ(ORVAMTDGetPartitionInfo(nullptr, nullptr, 0, &cbSize), -1);
    EXPECT_EQ(ORVAMTDGetPartitionInfo("/dev/mtd2", nullptr, 0, nullptr), -1);
    // A buffer that is given needs a positive size. Only a null buffer may come with size 0, as a
    // size query.
    EXPECT_EQ(ORVAMTDGetPartitionInfo("/dev/mtd2", &rec, 0, &cbSize), -1);
    EXPECT_EQ(ORVAMTDGetPartitionInfo("/dev/mtd2", &rec, -256, &cbSize), -1);
    std::vector<std::string> lines = SyslogTextsSince(mark);
    // Checked with ASSERT so that each of the four calls is known to have logged exactly one line
    // before the texts are compared.
    ASSERT_EQ(lines.size(), 4u);
    for (const std::string &line : lines) {
        EXPECT_TRUE(TextMatches("ORVAMTDGetPartitionInfo(<digits>): parameter error", line)) << line;
    }
    mark = SyslogMark();
    EXPECT_EQ(ORVAMTDGetPartitionInfo("/dev/mtd6", nullptr, 0, &cbSize), -1);
    EXPECT_TRUE(SyslogHas(mark, "ORVAMTDGetPartitionInfo(<digits>): fail to open mtd device, errno = 2"));
}

TEST(MtdModifyPartitionSize, MovesAndResizes)
{
    SmallFlash();
    // The arguments are the new base and the new size. Both are read back, the base from the
    // harness and the size through the device info call.
    ASSERT_EQ(ORVAMTDModifyPartitionSize("/dev/mtd1", 3 * kBlock, 6 * kBlock), 0);
    EXPECT_EQ(FlashBase(1), 3 * kBlock);
    struct mtd_info_user info;
    ASSERT_EQ(ORVAMTDGetDeviceInfo("/dev/mtd1", &info, sizeof(info)), 0);
    EXPECT_EQ(info.size, 6 * kBlock);

    size_t mark = SyslogMark();
    EXPECT_EQ(ORVAMTDModifyPartitionSize(nullptr, 0, kBlock), -1);
    EXPECT_EQ(ORVAMTDModifyPartitionSize("/dev/mtd6", 0, kBlock), -1);
    // The driver refuses this size with EINVAL, logged as errno 22.
    EXPECT_EQ(ORVAMTDModifyPartitionSize("/dev/mtd1", 0, kBlock + 1), -1);  // not whole erase blocks
    EXPECT_TRUE(SyslogHas(mark, "ORVAMTDModifyPartitionSize(<digits>): parameter error"));
    EXPECT_TRUE(SyslogHas(mark, "ORVAMTDModifyPartitionSize(<digits>): fail to open mtd device /dev/mtd6, errno = 2"));
    EXPECT_TRUE(SyslogHas(mark, "Failed to set the mtd info of /dev/mtd1 by ioctl, errno = 22"));
    // The three failed calls left the size set by the first one.
    EXPECT_EQ(ReadFlash(1).size(), 6 * kBlock);
}

TEST(MtdModifyFISEntry, RewritesTheRecord)
{
    std::vector<FisRecord> expected = SmallFlash();
    MTD_FIS_ENTRY entry = {"zImage", 3 * kBlock, 6 * kBlock, 0x4321};
    ASSERT_EQ(ORVAMTDModifyFISEntry("/dev/mtd2", &entry), 0);
    // Base, size and data length are replaced. MTD_FIS_ENTRY carries no memory base or entry
    // point, and both stay 0. Comparing the whole directory also proves that the other two records
    // are untouched.
    expected[1] = {"zImage", 3 * kBlock, 0, 6 * kBlock, 0, 0x4321};
    EXPECT_EQ(ReadFisDirectory("/dev/mtd2"), expected);
}

TEST(MtdModifyFISEntry, NameCutTo15Characters)
{
    FlashLayout({{kBlock, FisDirectory({{"ABCDEFGHIJKLMNO", 0, 0, kBlock, 0, 1}}), 0}}, kBlock);
    MTD_FIS_ENTRY entry;
    memcpy(entry.name, "ABCDEFGHIJKLMNOP", 16);  // 16 characters, no terminator
    entry.flash_base = 0x10;
    entry.size = 0x20;
    entry.data_length = 0x30;
    // The record is found although the given name has a 16th character: only the first 15 are used
    // for the match, and "P" does not reach the flash.
    ASSERT_EQ(ORVAMTDModifyFISEntry("/dev/mtd0", &entry), 0);
    EXPECT_EQ(ReadFisDirectory("/dev/mtd0"), (std::vector<FisRecord>{{"ABCDEFGHIJKLMNO", 0x10, 0, 0x20, 0, 0x30}}));
    EXPECT_EQ(entry.name[15], 'P');  // the caller's entry is left as it was
}

TEST(MtdModifyFISEntry, Failures)
{
    std::vector<FisRecord> expected = SmallFlash();
    MTD_FIS_ENTRY entry = {"vendor", 0, kBlock, 1};
    size_t mark = SyslogMark();
    EXPECT_EQ(ORVAMTDModifyFISEntry(nullptr, &entry), -1);
    EXPECT_EQ(ORVAMTDModifyFISEntry("/dev/mtd2", nullptr), -1);
    EXPECT_EQ(ORVAMTDModifyFISEntry("/dev/mtd6", &entry), -1);
    // The directory has no record named "vendor", so the request fails with ENOENT, logged as
    // errno 2; no record is added for it.
    EXPECT_EQ(ORVAMTDModifyFISEntry("/dev/mtd2", &entry), -1);  // no such record
    EXPECT_TRUE(SyslogHas(mark, "ORVAMTDModifyFISEntry(<digits>): parameter error"));
    EXPECT_TRUE(SyslogHas(mark, "ORVAMTDModifyFISEntry(<digits>): fail to open mtd device /dev/mtd6, errno = 2"));
    EXPECT_TRUE(SyslogHas(mark, "ORVAMTDModifyFISEntry: Failed to set the mtd info of /dev/mtd2 by ioctl, errno = 2"));
    EXPECT_EQ(ReadFisDirectory("/dev/mtd2"), expected);
}
