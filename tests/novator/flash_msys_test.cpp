// The single-device flash: "/dev/mtd0" partitioned by its driver.
#include <sys/stat.h>
#include <unistd.h>

#include "call_counter.h"
#include "flash_fixture.h"
#include "orva/base.h"

using namespace orvatest;
using namespace novatortest;

namespace {

// Partition sizes are given in units of this many bytes, and data is rounded up to whole units: U
// + 100 bytes take two.
constexpr uint32_t U = 16384;

}  // namespace

// Each test starts with eight partitions on one device, a copy of their old contents in m_oldFlash
// and records read through UPDTMSysGetPartitionInfo. The patch tables are globals that a run
// changes, so SetUp copies them afresh for every test.
class MsysFlash : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Units and data per partition, in device order. Several hold less than they could: the
        // fourth has 3 * U + 7 bytes, four units out of ten. That slack is what a repartition can
        // hand to another partition.
        m_old = {
            {2, Bytes(U + 100, 1)}, {8, Bytes(3 * U, 2)},   {6, Bytes(2 * U + 5, 3)}, {10, Bytes(3 * U + 7, 4)},
            {4, Bytes(U, 5)},       {2, Bytes(100, 6)},     {1, Bytes(64, 7)},        {1, Bytes(20, 8)},
        };
        MsysFlashLayout(m_old);
        // Whole partitions are read, not just their data, so later comparisons also cover the
        // bytes behind the data. The snapshot has to be taken after the layout exists and before
        // anything is written.
        for (int i = 0; i < 8; i++) {
            m_oldFlash.push_back(ReadFlash(i));
        }
        MkdirP(kUpdDir);
        // The directory is entered as well as named in gszUpdDir, because
        // InitFailsBeyondTheFlashUnits truncates its image by a bare file name.
        ASSERT_EQ(chdir(kUpdDir), 0);
        snprintf(gszUpdDir, sizeof(gszUpdDir), "%s", kUpdDir);
        memcpy(gPatchInfo, gPatchInfoNormal, sizeof(gPatchInfoNormal));
        memcpy(gPartDev, gPartDevNormal, sizeof(gPartDevNormal));
        gnPatchInfo = UPDT_NORMAL_LAYOUT_COUNT;
        gfGroup = 0;
        m_records.resize(8);
        // The count returned must be all eight. GoogleTest skips the test body when a fatal
        // assertion fails in SetUp, so no test runs on unfilled records.
        ASSERT_EQ(UPDTMSysGetPartitionInfo(m_records.data(), 8), 8);
    }
    void Package(const std::map<std::string, std::string> &images)
    {
        for (const auto &[name, data] : images) {
            WriteFile(std::string(kUpdDir) + "/" + name, data);
        }
    }
    // Expected contents of a partition that was wiped before the write: the image, then 0xff up to
    // the end. An image of 9 * U + 3 bytes in ten units is followed by U - 3 such bytes.
    static std::string Flashed(const std::string &image, uint32_t units)
    {
        std::string bytes = image;
        bytes.resize(units * U, '\xff');
        return bytes;
    }
    std::vector<MsysPartition> m_old;
    std::vector<std::string> m_oldFlash;
    std::vector<ORVA_FIS_RECORD> m_records;
};

TEST_F(MsysFlash, PartitionInfoBecomesRecordsOfTheLayout)
{
    const char *rgszNames[] = {"RedBoot", "zImage",  "rd.gz",          "AllLib.tgz",
                               "vendor",  "orvacfg", "RedBoot Config", "FIS Directory"};
    // Partitions lie back to back, so each base is the sum of the sizes before it: the third
    // starts at (2 + 8) * U = 163840.
    uint32_t base = 0;
    for (int i = 0; i < 8; i++) {
        const ORVA_FIS_RECORD &r = m_records[static_cast<size_t>(i)];
        EXPECT_STREQ(r.name, rgszNames[i]);
        // Records keep their numbers big-endian, hence the conversion before each comparison.
        EXPECT_EQ(be32toh(r.flash_base), base) << i;
        EXPECT_EQ(be32toh(r.size), m_old[static_cast<size_t>(i)].units * U) << i;
        EXPECT_EQ(be32toh(r.data_length), m_old[static_cast<size_t>(i)].data.size()) << i;
        base += m_old[static_cast<size_t>(i)].units * U;
    }
}

TEST_F(MsysFlash, PartitionInfoFailures)
{
    size_t mark = SyslogMark();
    EXPECT_EQ(UPDTMSysGetPartitionInfo(nullptr, 8), -1);
    // Room for seven records is refused outright; the caller does not get a partial list.
    EXPECT_EQ(UPDTMSysGetPartitionInfo(m_records.data(), 7), -1);
    EXPECT_TRUE(SyslogHas(mark, "UPDTMSysGetPartitionInfo(<digits>): parameter error "));

    // A flash whose driver does not know the request.
    FlashLayout({{U, "", 0}}, U);
    mark = SyslogMark();
    EXPECT_EQ(UPDTMSysGetPartitionInfo(m_records.data(), 8), -1);
    // On Linux 25 is ENOTTY, the error for an ioctl the driver does not support.
    EXPECT_TRUE(SyslogHas(mark, "UPDTMSysGetPartitionInfo(<digits>): fail to get partition information, errno = 25"));

    ASSERT_EQ(unlink("/dev/mtd0"), 0);
    mark = SyslogMark();
    EXPECT_EQ(UPDTMSysGetPartitionInfo(m_records.data(), 8), -1);
    EXPECT_TRUE(SyslogHas(mark, "UPDTMSysGetPartitionInfo(<digits>): fail to open /dev/mtd0, errno = 2"));
}

TEST_F(MsysFlash, InitTakesAMissingImageFromItsRecord)
{
    // One byte over five units, so the image counts as six. Nothing else is packaged, which makes
    // every other partition fall back on its record.
    Package({{"zImage", Bytes(5 * U + 1, 20)}});
    size_t mark = SyslogMark();
    ASSERT_EQ(UPDTMSysInitPatchInfo(m_records.data(), 8), 0);
    EXPECT_EQ(gEraseBlockSize, U);
    EXPECT_TRUE(SyslogHas(mark, "Available flash units = 967 blocks, eraseblock = 16384 bytes"));
    EXPECT_TRUE(SyslogHas(mark, "UPDTMSysInitPatchInfo(<digits>): file [vendor] not included in the patch package "));

    const PATCHINFO &kernel = gPatchInfo[1];
    EXPECT_EQ(kernel.fneedupdate, 1);
    EXPECT_EQ(kernel.datalen, 5 * U + 1);
    EXPECT_EQ(kernel.start, 2 * U);
    EXPECT_EQ(kernel.size, 8 * U);
    // Balance is the units the partition has minus the units its data needs; a negative one would
    // call for a repartition.
    EXPECT_EQ(kernel.balance, 8 - 6);

    const PATCHINFO &vendor = gPatchInfo[4];
    // Without an image the partition is not marked, but its old data length of U still gives it a
    // balance, so it can act as a donor.
    EXPECT_EQ(vendor.fneedupdate, 0);
    EXPECT_EQ(vendor.datalen, U);
    EXPECT_EQ(vendor.size, 4 * U);
    EXPECT_EQ(vendor.start, (2 + 8 + 6 + 10) * U);
    EXPECT_EQ(vendor.balance, 4 - 1);
}

TEST_F(MsysFlash, InitFailsBeyondTheFlashUnits)
{
    // Sparse: only the size counts.
    Package({{"AllLib.tgz", ""}});
    // Growing the empty file gives it 968 units without storing them. The logged total is 968 as
    // well, so partitions without an image add nothing to the sum.
    ASSERT_EQ(truncate("AllLib.tgz", 968 * static_cast<off_t>(U)), 0);
    size_t mark = SyslogMark();
    EXPECT_EQ(UPDTMSysInitPatchInfo(m_records.data(), 8), -1);
    EXPECT_TRUE(SyslogHas(mark, "UPDTMSysInitPatchInfo(<digits>): the binary size exceeds flash size limit(total = "
                                "968 blocks)"));

    // Exactly 967 units is still accepted, which fixes the limit as inclusive.
    ASSERT_EQ(truncate("AllLib.tgz", 967 * static_cast<off_t>(U)), 0);
    EXPECT_EQ(UPDTMSysInitPatchInfo(m_records.data(), 8), 0);
    mark = SyslogMark();
    EXPECT_EQ(UPDTMSysInitPatchInfo(nullptr, 8), -1);
    EXPECT_TRUE(SyslogHas(mark, "UPDTMSysInitPatchInfo(<digits>): parameter error "));
}

TEST_F(MsysFlash, FormatWantsEightPartitions)
{
    const uint32_t units[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    size_t mark = SyslogMark();
    EXPECT_EQ(UPDTMSysFormat(units, 7), -1);
    EXPECT_EQ(UPDTMSysFormat(nullptr, 8), -1);
    EXPECT_TRUE(SyslogHas(mark, "UPDTMSysFormat(<digits>): parameter error "));
    // Bad arguments are turned down before the driver is asked to format.
    EXPECT_EQ(FlashState()->nMsysFormats, 0u);

    const uint32_t tooMany[8] = {900, 62, 1, 1, 1, 1, 1, 1};  // 968 units
    mark = SyslogMark();
    EXPECT_EQ(UPDTMSysFormat(tooMany, 8), -1);
    // 22 is EINVAL: here the arguments pass the first check and it is the format request that
    // fails, one unit over the 967 available.
    EXPECT_TRUE(SyslogHas(mark, "UPDTMSysFormat(<digits>): failed to partition, errno = 22"));

    ASSERT_EQ(UPDTMSysFormat(units, 8), 0);
    EXPECT_EQ(MsysUnits(), std::vector<uint32_t>(8, 1));
}

TEST_F(MsysFlash, PatchCopiesOnlyTheMarkedPartitions)
{
    // Five units into a partition of six, so the balance stays positive and the layout is kept.
    // The image file is rd.bin although the partition is called rd.gz.
    std::string rd = Bytes(4 * U + 9, 21);
    Package({{"rd.bin", rd}});
    ASSERT_EQ(UPDTMSysInitPatchInfo(m_records.data(), 8), 0);
    CallCountsReset();
    size_t mark = SyslogMark();
    ASSERT_EQ(UPDTMSysDoPatch(m_records.data(), 8), 0);
    EXPECT_FALSE(SyslogHas(mark, "UPDTMSysDoPatch(<digits>): NEED RE-PARTITION!!"));
    EXPECT_TRUE(SyslogHas(mark, "UPDTMSysDoPatch: skip updating [zImage]"));
    EXPECT_EQ(FlashState()->nMsysFormats, 0u);
    // Written in place with no format before it: the bytes behind the image are still the old
    // ones, not 0xff.
    EXPECT_EQ(ReadFlash(2), rd + m_oldFlash[2].substr(rd.size()));
    for (int i : {0, 1, 3, 4, 5, 6, 7}) {
        EXPECT_EQ(ReadFlash(i), m_oldFlash[static_cast<size_t>(i)]) << i;
    }
    // Progress is 30 plus 5 for each place in the layout, so partition 2 reports 40. Skipped
    // partitions report nothing.
    EXPECT_EQ(ProgressWrites('P'), std::vector<int>{40});
}

TEST_F(MsysFlash, NegativeBalanceRepartitionsAndRollBackRestores)
{
    std::string kernel = Bytes(9 * U + 3, 22);  // 10 units into 8
    Package({{"zImage", kernel}});
    ASSERT_EQ(UPDTMSysInitPatchInfo(m_records.data(), 8), 0);
    // The backup has to come before the patch: a repartition wipes all eight partitions, and those
    // without an image are refilled from these copies.
    ASSERT_EQ(UPDTBackupOldPartition(m_records.data(), 8), 0);
    CallCountsReset();
    size_t mark = SyslogMark();
    ASSERT_EQ(UPDTMSysDoPatch(m_records.data(), 8), 0);
    EXPECT_TRUE(SyslogHas(mark, "UPDTMSysDoPatch(<digits>): NEED RE-PARTITION!!"));
    // "AllLib.tgz" has the largest balance and gives the two units.
    EXPECT_EQ(MsysUnits(), (std::vector<uint32_t>{2, 10, 6, 8, 4, 2, 1, 1}));
    EXPECT_EQ(ReadFlash(1), Flashed(kernel, 10));
    // Every other partition came back from "b@ckup", the donor cut to its new size.
    EXPECT_EQ(ReadFlash(3), m_oldFlash[3].substr(0, 8 * U));
    // The donor is missing from this list because it shrank. Its old data, 3 * U + 7 bytes, still
    // fits the eight units left.
    for (int i : {0, 2, 4, 5, 6, 7}) {
        EXPECT_EQ(ReadFlash(i), m_oldFlash[static_cast<size_t>(i)]) << i;
    }
    EXPECT_EQ(ProgressWrites('P'), (std::vector<int>{30, 35, 40, 45, 50, 55, 60, 65}));

    CallCountsReset();
    // m_records was filled before the repartition and describes the old layout. Reading the
    // partition information again at this point would describe the new one.
    ASSERT_EQ(UPDTMSysRollBack(m_records.data(), 8), 0);
    EXPECT_EQ(MsysUnits(), (std::vector<uint32_t>{2, 8, 6, 10, 4, 2, 1, 1}));
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(ReadFlash(i), m_oldFlash[static_cast<size_t>(i)]) << i;
    }
    EXPECT_EQ(ProgressWrites('P'), (std::vector<int>{30, 35, 40, 45, 50, 55, 60, 65}));
}

TEST_F(MsysFlash, GroupRepartitionNeedsEveryImage)
{
    // With gfGroup set, a repartition takes every partition from the package and does not turn to
    // the backup. Nine units into eight force the repartition, and RedBoot, the first in the
    // layout, is the first image found missing.
    gfGroup = 1;
    Package({{"zImage", Bytes(9 * U, 23)}});
    ASSERT_EQ(UPDTMSysInitPatchInfo(m_records.data(), 8), 0);
    size_t mark = SyslogMark();
    EXPECT_EQ(UPDTMSysDoPatch(m_records.data(), 8), -1);
    EXPECT_TRUE(SyslogHas(mark, "UPDTMSysDoPatch(<digits>): NEED RE-PARTITION!!"));
    EXPECT_TRUE(SyslogHas(mark, "UPDTMSysDoPatch(<digits>): failed to update. [RedBoot.msys] does not exist"));
    EXPECT_EQ(FlashState()->nMsysFormats, 0u);
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(ReadFlash(i), m_oldFlash[static_cast<size_t>(i)]) << i;
    }
}

TEST_F(MsysFlash, RollBackWithoutBackupFails)
{
    size_t mark = SyslogMark();
    EXPECT_EQ(UPDTMSysRollBack(m_records.data(), 7), -1);
    EXPECT_TRUE(SyslogHas(mark, "UPDTMSysRollBack(<digits>): parameter error "));
    // Nothing is wiped before every copy is known to be there.
    ASSERT_EQ(UPDTBackupOldPartition(m_records.data(), 8), 0);
    // The last of the eight copies is removed, so the untouched flash below shows that all copies
    // are checked before the format, not one by one during it.
    ASSERT_EQ(unlink("/volume1/upd@te/b@ckup/mtd_FIS Directory"), 0);
    mark = SyslogMark();
    EXPECT_EQ(UPDTMSysRollBack(m_records.data(), 8), -1);
    EXPECT_TRUE(SyslogHas(mark, "UPDTMSysRollBack(<digits>): fail to open /volume1/upd@te/b@ckup/mtd_FIS Directory, "
                                "errno = 2"));
    EXPECT_EQ(FlashState()->nMsysFormats, 0u);
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(ReadFlash(i), m_oldFlash[static_cast<size_t>(i)]) << i;
    }

    // A copy that fails is logged as the documented command.
    WriteFile("/volume1/upd@te/b@ckup/mtd_FIS Directory", std::string(3 * U, 'x'));  // larger than the partition
    // This time every copy can be opened, so the failure comes later, from dd itself: three units
    // do not fit the one unit of mtd7.
    mark = SyslogMark();
    EXPECT_EQ(UPDTMSysRollBack(m_records.data(), 8), -1);
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> UPDTExecute(<digits>): failed to execute cmd=[/bin/dd "
                                "if=\"/volume1/upd@te/b@ckup/mtd_FIS Directory\" of=\"/dev/mtd7\" bs=16384], "
                                "ret = 1"));
}

// Counterpart of the group test: with gfGroup at 0 a missing image is looked for in the backup.
// None was taken here, so the run stops at the first partition, before the format.
TEST_F(MsysFlash, PatchWithoutImageNorBackupWipesNothing)
{
    Package({{"zImage", Bytes(9 * U, 24)}});
    ASSERT_EQ(UPDTMSysInitPatchInfo(m_records.data(), 8), 0);
    size_t mark = SyslogMark();
    EXPECT_EQ(UPDTMSysDoPatch(m_records.data(), 8), -1);
    EXPECT_TRUE(SyslogHas(mark, "UPDTMSysDoPatch(<digits>): fail to open /volume1/upd@te/b@ckup/mtd_RedBoot, "
                                "errno = 2"));
    EXPECT_EQ(FlashState()->nMsysFormats, 0u);
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(ReadFlash(i), m_oldFlash[static_cast<size_t>(i)]) << i;
    }
}
