/*
 * Runs the backup, patch and roll-back steps on a flash with one device per partition, whose FIS
 * directory is kept in mtd7, and compares the flash, the directory, the log and the progress with
 * what is expected. The steps share gPatchInfo and the records, so a test packages its images
 * first, then calls UPDTInitPatchInfo, and only then patches; a roll-back also needs a backup made
 * before the patch. Faults injected into erase and unlock drive the retries. The copy and verify
 * helpers and the boot loader script are also called directly.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "call_counter.h"
#include "flash_fixture.h"
#include "orva/base.h"

using namespace orvatest;
using namespace novatortest;

namespace {

// Erase block size in bytes. The logs below confirm 16384: 3 * E + E / 2 appears there as 57344.
constexpr uint32_t E = kErase;

// Gives 0 both for an empty file and for one that cannot be read, so a missing device shows up as
// a size mismatch. Used on /dev/mtd1 to see the partition's size after a move.
uint32_t FileSize(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<uint32_t>(st.st_size) : 0;
}

}  // namespace

// Adds a package of three images to the stage set up by FlashStage and leaves gPatchInfo ready for
// UPDTDoPatch. A test that changes the package and wants the new sizes to count has to call
// UPDTInitPatchInfo again.
class FlashPatch : public FlashStage {
protected:
    void SetUp() override
    {
        FlashStage::SetUp();
        // Each of the three partitions has four blocks. The sizes cover a half-filled last block,
        // three bytes into a block, and an exact fit, and none of them forces a move.
        m_zImage = Bytes(3 * E + E / 2, 12);
        m_rd = Bytes(2 * E + 3, 13);
        m_lib = Bytes(4 * E, 14);
        Package({{"zImage", m_zImage}, {"rd.bin", m_rd}, {"AllLib.tgz", m_lib}});
        m_records = Records();
        // Must follow Package, since the data lengths are taken from the image files at this
        // point.
        ASSERT_EQ(UPDTInitPatchInfo(m_records.data(), 8), 0);
    }
    // The partitions the package does not touch are as they were.
    void ExpectUntouched(std::initializer_list<int> mtds)
    {
        for (int mtd : mtds) {
            EXPECT_EQ(ReadFlash(mtd), m_oldFlash[static_cast<size_t>(mtd)]) << "mtd" << mtd;
        }
    }
    // Kept so that the expected flash contents can be built from the same bytes that were
    // packaged.
    std::string m_zImage, m_rd, m_lib;
    std::vector<ORVA_FIS_RECORD> m_records;
};

TEST_F(FlashPatch, BackupCopiesEveryPartition)
{
    // Left over from an earlier run; the backup removes and recreates its directory, so this file
    // must be gone afterwards.
    WriteFile(std::string(kUpdDir) + "/b@ckup/stale", "old run");
    CallCountsReset();
    size_t mark = SyslogMark();
    ASSERT_EQ(UPDTBackupOldPartition(m_records.data(), 8), 0);
    for (int i = 0; i < 8; i++) {
        // Copies are named after the partition, and names such as "RedBoot Config" contain a
        // space, which is why the dd command quotes its paths.
        EXPECT_EQ(ReadFile(std::string(kUpdDir) + "/b@ckup/mtd_" + m_old[static_cast<size_t>(i)].name),
                  m_oldFlash[static_cast<size_t>(i)])
            << i;
    }
    EXPECT_FALSE(FileExists(std::string(kUpdDir) + "/b@ckup/stale"));
    EXPECT_EQ(ProgressWrites('P'), (std::vector<int>{30, 35, 40, 45, 50, 55, 60, 65}));
    EXPECT_TRUE(SyslogHas(mark, "szCmd=[/bin/rm -rf /volume1/upd@te/b@ckup; /bin/mkdir -p /volume1/upd@te/b@ckup]"));
    EXPECT_TRUE(SyslogHas(mark, "UPDTBackupOldPartition(<digits>): command=[/bin/dd if=\"/dev/mtd6\" "
                                "of=\"/volume1/upd@te/b@ckup/mtd_RedBoot Config\" bs=16384]"));
    // Includes mtd7: making the backup only reads the flash.
    ExpectUntouched({0, 1, 2, 3, 4, 5, 6, 7});
}

TEST_F(FlashPatch, BackupFailures)
{
    size_t mark = SyslogMark();
    EXPECT_EQ(UPDTBackupOldPartition(nullptr, 8), -1);
    EXPECT_EQ(UPDTBackupOldPartition(m_records.data(), 0), -1);
    EXPECT_TRUE(SyslogHas(mark, "UPDTBackupOldPartition(<digits>): parameter error "));

    // Directories cannot be created under /proc, not even by root, so mkdir fails reliably.
    snprintf(gszUpdDir, sizeof(gszUpdDir), "%s", "/proc/no-such-dir");
    mark = SyslogMark();
    EXPECT_EQ(UPDTBackupOldPartition(m_records.data(), 8), -1);
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> UPDTExecute(<digits>): failed to execute "
                                "cmd=[/bin/mkdir -p /proc/no-such-dir/b@ckup], ret = 1"));
}

TEST_F(FlashPatch, CleanWriteOfEveryMarkedPartition)
{
    CallCountsReset();
    size_t mark = SyslogMark();
    ASSERT_EQ(UPDTDoPatch(m_records.data(), 8), 0);
    EXPECT_EQ(ReadFlash(1), Flashed(m_zImage, 4 * E));
    EXPECT_EQ(ReadFlash(2), Flashed(m_rd, 4 * E));
    EXPECT_EQ(ReadFlash(3), Flashed(m_lib, 4 * E));
    // mtd7 is left out because the new data lengths are written into its directory.
    ExpectUntouched({0, 4, 5, 6});

    // Only the data lengths change. Bases and sizes stay as they were, since every image fits its
    // partition.
    std::vector<FisRecord> expected = m_oldRecords;
    expected[1].dataLen = 3 * E + E / 2;
    expected[2].dataLen = 2 * E + 3;
    expected[3].dataLen = 4 * E;
    EXPECT_EQ(ReadFisDirectory("/dev/mtd7"), expected);
    // Stored big-endian: the data length of the kernel's record.
    EXPECT_EQ(ReadFlash(7).substr(256 + 32, 4), std::string("\x00\x00\xE0\x00", 4));

    // 60 to 100 by the bytes written and read back, each partition starting
    // where the ones before it left the count.
    int64_t total = 2 * (int64_t{3 * E + E / 2} + (2 * E + 3) + 4 * E);
    std::vector<int> percents = ProgressWrites('P');
    ASSERT_FALSE(percents.empty());
    EXPECT_EQ(percents.front(), 60);
    EXPECT_EQ(percents.back(), 100);
    // Repeated values are allowed, but the percentage must never fall back.
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    // Bytes count twice, once written and once read back. The kernel accounts for 114688 of
    // 311302, and 114688 * 40 / 311302 is 14 in whole numbers, so rd.gz starts at 74.
    int startRd = static_cast<int>(2 * int64_t{3 * E + E / 2} * 40 / total + 60);
    EXPECT_NE(std::find(percents.begin(), percents.end(), startRd), percents.end());

    EXPECT_TRUE(SyslogHas(mark, "UPDTDoPatch: skip updating [RedBoot]"));
    // Attempts are numbered from 0, so [0/3] is the first try.
    EXPECT_TRUE(SyslogHas(mark, "updt_do_patch:<digits>(UPDTDoPatch) Try to Erase MTD Partition(/dev/mtd1), [0/3]..."));
    EXPECT_TRUE(SyslogHas(mark, "updt_do_patch:<digits>(UPDTDoPatch) Try to Write MTD Partition(/dev/mtd2), [0/3]..."));
    EXPECT_TRUE(SyslogHas(mark, "updt_do_patch:<digits>(UPDTDoPatch) Try to Verify MTD Partition(/dev/mtd3), [0/3]..."));
    EXPECT_TRUE(SyslogHas(mark, "UPDTDoPatch: Finish updating [AllLib.tgz]"));
    EXPECT_FALSE(SyslogHas(mark, "<any>[1/3]..."));
}

TEST_F(FlashPatch, EraseFailingOnceIsRetried)
{
    // The last argument limits how often the fault strikes: 1 fails a single erase, 2 fails two
    // calls, and 0 goes on failing until the fault is cleared.
    int id = FaultAdd(FK_OP_ERASE, "/dev/mtd2", 1, 5, 1);
    size_t mark = SyslogMark();
    ASSERT_EQ(UPDTDoPatch(m_records.data(), 8), 0);
    EXPECT_EQ(FaultHits(id), 1u);
    FaultClearAll();
    EXPECT_TRUE(SyslogHas(mark, "UPDTDoPatch: ORVAMTDErasePartition() fail"));
    EXPECT_TRUE(SyslogHas(mark, "updt_do_patch:<digits>(UPDTDoPatch) Try to Erase MTD Partition(/dev/mtd2), [1/3]..."));
    // The second attempt succeeded, so a third must not have been started.
    EXPECT_FALSE(SyslogHas(mark, "<any>(/dev/mtd2), [2/3]..."));
    EXPECT_EQ(ReadFlash(2), Flashed(m_rd, 4 * E));
}

TEST_F(FlashPatch, ThreeFailedAttemptsLeaveLaterPartitionsUntouched)
{
    int id = FaultAdd(FK_OP_ERASE, "/dev/mtd2", 1, 5, 0);
    size_t mark = SyslogMark();
    EXPECT_EQ(UPDTDoPatch(m_records.data(), 8), -1);
    // One hit per attempt: the run gives up after three.
    EXPECT_EQ(FaultHits(id), 3u);
    FaultClearAll();
    EXPECT_TRUE(SyslogHas(mark, "updt_do_patch:<digits>(UPDTDoPatch) Try to Update [/dev/mtd2] 3 counts failed ..."));
    // Partitions are finished one at a time, directory entry included, so the kernel is fully
    // updated although the run as a whole fails.
    EXPECT_EQ(ReadFlash(1), Flashed(m_zImage, 4 * E));
    // mtd2 is unchanged too, because its erase failed before anything could be written.
    ExpectUntouched({0, 2, 3, 4, 5, 6});
    std::vector<FisRecord> expected = m_oldRecords;
    expected[1].dataLen = 3 * E + E / 2;
    EXPECT_EQ(ReadFisDirectory("/dev/mtd7"), expected);
}

TEST_F(FlashPatch, FailedUnlockIsRetried)
{
    // The unlock belongs to the attempt and is repeated with it: tries 0 and 1 fail, and [2/3]
    // gets through.
    FaultAdd(FK_OP_UNLOCK, "/dev/mtd3", 1, 5, 2);
    size_t mark = SyslogMark();
    ASSERT_EQ(UPDTDoPatch(m_records.data(), 8), 0);
    FaultClearAll();
    EXPECT_TRUE(SyslogHas(mark, "UPDTDoPatch: unlock [/dev/mtd3] fail"));
    EXPECT_TRUE(SyslogHas(mark, "<any>Try to Erase MTD Partition(/dev/mtd3), [2/3]..."));
    EXPECT_EQ(ReadFlash(3), Flashed(m_lib, 4 * E));
}

TEST_F(FlashPatch, ImageChangedAfterTheSetUpFailsEveryAttempt)
{
    // UPDTInitPatchInfo is deliberately not called again, so 57344 bytes are still expected. An
    // image four bytes too long is refused just like one cut to 100 bytes.
    for (const std::string &changed : {m_zImage + "more", m_zImage.substr(0, 100)}) {
        Package({{"zImage", changed}});
        size_t mark = SyslogMark();
        EXPECT_EQ(UPDTDoPatch(m_records.data(), 8), -1);
        std::vector<std::string> lines = SyslogTextsSince(mark);
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string &l) {
                                    return TextMatches("updt_copy_file:<digits>(UPDTCopyFile) read file "
                                                       "[/volume1/upd@te/zImage] only " +
                                                           std::to_string(changed.size()) +
                                                           " bytes, 57344 bytes needed: <any>",
                                                       l);
                                }),
                  3);
        // mtd1 is not listed, as its attempts had already begun; what matters is that the
        // partitions after it were never reached.
        ExpectUntouched({2, 3});
    }
}

TEST_F(FlashPatch, MissingImageOfAMovedPartitionTouchesNoFlash)
{
    // The kernel grows by two blocks; rd.gz must then move, but the package
    // has no image for it.
    unlink((std::string(kUpdDir) + "/rd.bin").c_str());
    // rd.bin was packaged by SetUp and has to be gone before the next UPDTInitPatchInfo, or rd.gz
    // would count as having an image.
    Package({{"zImage", Bytes(6 * E, 30)}, {"AllLib.tgz", Bytes(E, 34)}});
    ASSERT_EQ(UPDTInitPatchInfo(m_records.data(), 8), 0);
    EXPECT_EQ(gPatchInfo[2].fneedupdate, 0);
    size_t mark = SyslogMark();
    EXPECT_EQ(UPDTDoPatch(m_records.data(), 8), -1);
    // UPDTDoPatch marks the partition itself once the resize moves it, since moved contents must
    // be written again.
    EXPECT_EQ(gPatchInfo[2].fneedupdate, 1);
    EXPECT_TRUE(SyslogHas(mark, "UPDTDoPatch(<digits>): NEED RESIZE THE PARTITION"));
    EXPECT_TRUE(SyslogHas(mark, "UPDTDoPatch(<digits>): cannot read [/volume1/upd@te/rd.bin] for partition [rd.gz], "
                                "errno = 2"));
    // The missing image is noticed before the first erase, so the flash and the partition bases
    // are still the old ones and no roll-back is needed.
    EXPECT_FALSE(SyslogHas(mark, "<any>Try to Erase<any>"));
    ExpectUntouched({0, 1, 2, 3, 4, 5, 6, 7});
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(FlashBase(i), m_oldRecords[static_cast<size_t>(i)].flashBase) << i;
    }
}

TEST_F(FlashPatch, RollBackRestoresEveryMarkedPartition)
{
    ASSERT_EQ(UPDTBackupOldPartition(m_records.data(), 8), 0);
    // Fails only at the last image, so that mtd1 and mtd2 already hold new contents for the
    // roll-back to undo.
    FaultAdd(FK_OP_ERASE, "/dev/mtd3", 1, 5, 0);
    ASSERT_EQ(UPDTDoPatch(m_records.data(), 8), -1);
    // The roll-back erases mtd3 as well and would run into the same fault.
    FaultClearAll();
    // Without this check the test would also pass if the patch had written nothing.
    ASSERT_NE(ReadFlash(1), m_oldFlash[1]);

    size_t mark = SyslogMark();
    ASSERT_EQ(UPDTRollBack(m_records.data(), 8), 0);
    ExpectUntouched({0, 1, 2, 3, 4, 5, 6, 7});
    EXPECT_EQ(ReadFisDirectory("/dev/mtd7"), m_oldRecords);
    EXPECT_TRUE(SyslogHas(mark, "UPDTRollBack: skip recoverying [RedBoot]"));
    EXPECT_TRUE(SyslogHas(mark, "updt_roll_back:<digits>(UPDTRollBack) ORVAMTDErasePartition(/dev/mtd3)..."));
    EXPECT_TRUE(SyslogHas(mark, "UPDTRollBack(<digits>): command=[/bin/dd if=\"/volume1/upd@te/b@ckup/mtd_AllLib.tgz\" "
                                "of=\"/dev/mtd3\" bs=131072]"));
}

TEST_F(FlashPatch, RollBackPutsMovedPartitionsBack)
{
    // zImage grows by two blocks, taken one each from rd.gz and AllLib.tgz.
    std::string zImage = Bytes(6 * E, 31);
    // Both donors need one block out of four, the second because E - 1 bytes round up to a whole
    // block. That leaves each of them three spare, and each gives up one.
    std::string rd = Bytes(E, 32);
    std::string lib = Bytes(E - 1, 33);
    Package({{"zImage", zImage}, {"rd.bin", rd}, {"AllLib.tgz", lib}});
    // Repeated because the package changed: the figures from SetUp belong to the old images.
    ASSERT_EQ(UPDTInitPatchInfo(m_records.data(), 8), 0);
    ASSERT_EQ(UPDTBackupOldPartition(m_records.data(), 8), 0);
    ASSERT_EQ(UPDTDoPatch(m_records.data(), 8), 0);

    // The kernel keeps its start and now takes six blocks, so rd.gz begins at 2 + 6 = 8 and
    // AllLib.tgz at 8 + 3 = 11. Its end, block 14, is where it was before, so nothing behind it
    // moves.
    EXPECT_EQ(FlashBase(1), 2 * E);
    EXPECT_EQ(FlashBase(2), 8 * E);
    EXPECT_EQ(FlashBase(3), 11 * E);
    EXPECT_EQ(FileSize("/dev/mtd1"), 6 * E);
    EXPECT_EQ(ReadFlash(1), zImage);
    EXPECT_EQ(ReadFlash(2), Flashed(rd, 3 * E));
    EXPECT_EQ(ReadFlash(3), Flashed(lib, 3 * E));
    std::vector<FisRecord> expected = m_oldRecords;
    expected[1] = {"zImage", 2 * E, 0, 6 * E, 0, 6 * E};
    expected[2] = {"rd.gz", 8 * E, 0, 3 * E, 0, E};
    expected[3] = {"AllLib.tgz", 11 * E, 0, 3 * E, 0, E - 1};
    EXPECT_EQ(ReadFisDirectory("/dev/mtd7"), expected);

    // Bases and sizes have to return along with the contents, so the devices and the directory are
    // both compared below.
    ASSERT_EQ(UPDTRollBack(m_records.data(), 8), 0);
    ExpectUntouched({0, 1, 2, 3, 4, 5, 6, 7});
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(FlashBase(i), m_oldRecords[static_cast<size_t>(i)].flashBase) << i;
    }
    EXPECT_EQ(ReadFisDirectory("/dev/mtd7"), m_oldRecords);
}

TEST_F(FlashPatch, RollBackStopsAtAMissingBackup)
{
    ASSERT_EQ(UPDTBackupOldPartition(m_records.data(), 8), 0);
    ASSERT_EQ(UPDTDoPatch(m_records.data(), 8), 0);
    unlink((std::string(kUpdDir) + "/b@ckup/mtd_rd.gz").c_str());
    size_t mark = SyslogMark();
    EXPECT_EQ(UPDTRollBack(m_records.data(), 8), -1);
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> UPDTExecute(<digits>): failed to execute cmd=[/bin/dd "
                                "if=\"/volume1/upd@te/b@ckup/mtd_rd.gz\" of=\"/dev/mtd2\" bs=131072], ret = 1"));
    // Partitions are restored in order: mtd1 came back, the run stopped at mtd2, and mtd3 still
    // holds the new image.
    ExpectUntouched({1});
    EXPECT_EQ(ReadFlash(3), Flashed(m_lib, 4 * E));
}

TEST_F(FlashStage, VerifyMismatchInTheSecondBlockLogsOffset8192)
{
    std::string image = Bytes(3 * 8192, 50);
    Package({{"img", image}});
    ASSERT_EQ(ORVAMTDErasePartition("/dev/mtd1"), 0);
    // Copied in pieces of 16384 bytes but verified in pieces of 8192, so the two sizes need not
    // agree.
    ASSERT_EQ(UPDTCopyFile("/volume1/upd@te/img", "/dev/mtd1", 3 * 8192, 16384), 0);
    ASSERT_EQ(UPDTVerifyFile("/volume1/upd@te/img", "/dev/mtd1", 3 * 8192, 8192), 0);
    // First and last byte of the second block. Both must log the same offset, because the start of
    // the differing block is reported, not the byte itself.
    for (size_t off : {size_t{8192}, size_t{16383}}) {
        std::string other = image;
        // Flipping one bit guarantees a difference whatever the byte was.
        other[off] = static_cast<char>(other[off] ^ 1);
        Package({{"other", other}});
        size_t mark = SyslogMark();
        EXPECT_EQ(UPDTVerifyFile("/volume1/upd@te/other", "/dev/mtd1", 3 * 8192, 8192), -1);
        EXPECT_TRUE(SyslogHas(mark, "updt_verify_file:<digits>(UPDTVerifyFile) compare file [/volume1/upd@te/other] "
                                    "vs [/dev/mtd1] error at offset 0x8192"));
    }
}

TEST_F(FlashStage, MissingEraseIsCaughtByTheVerify)
{
    std::string first = Bytes(E, 51);
    std::string second = Bytes(E, 52);
    Package({{"first", first}, {"second", second}});
    ASSERT_EQ(ORVAMTDErasePartition("/dev/mtd1"), 0);
    ASSERT_EQ(UPDTCopyFile("/volume1/upd@te/first", "/dev/mtd1", E, 16384), 0);
    // Written again without an erase: the flash keeps only bits both clear.
    ASSERT_EQ(UPDTCopyFile("/volume1/upd@te/second", "/dev/mtd1", E, 16384), 0);
    size_t mark = SyslogMark();
    // The second copy returned 0 although the flash now holds the AND of both images: 0x0f written
    // over 0xf0 leaves 0x00. Reading back is what reveals it.
    EXPECT_EQ(UPDTVerifyFile("/volume1/upd@te/second", "/dev/mtd1", E, 8192), -1);
    EXPECT_TRUE(SyslogHas(mark, "updt_verify_file:<digits>(UPDTVerifyFile) compare file [/volume1/upd@te/second] "
                                "vs [/dev/mtd1] error at offset 0x0"));
}

TEST_F(FlashStage, CopyAndVerifyFailures)
{
    Package({{"img", Bytes(100, 53)}});
    size_t mark = SyslogMark();
    EXPECT_EQ(UPDTCopyFile(nullptr, "/dev/mtd1", 100, 16384), -1);
    EXPECT_EQ(UPDTCopyFile("/volume1/upd@te/img", "/dev/mtd1", 0, 16384), -1);
    EXPECT_EQ(UPDTCopyFile("/volume1/upd@te/img", "/dev/mtd1", 100, 0), -1);
    EXPECT_EQ(UPDTVerifyFile("/volume1/upd@te/img", nullptr, 100, 8192), -1);
    // Null paths, a zero length and a zero buffer size are refused without a log line, unlike the
    // I/O errors that follow.
    EXPECT_TRUE(SyslogTextsSince(mark).empty());

    EXPECT_EQ(UPDTCopyFile("/volume1/upd@te/none", "/dev/mtd1", 100, 16384), -1);
    EXPECT_TRUE(SyslogHas(mark, "updt_copy_file:<digits>(UPDTCopyFile) open [/volume1/upd@te/none] error: (2) No "
                                "such file or directory."));
    // A locked partition refuses the write.
    ASSERT_EQ(ORVAMTDLockPartition("/dev/mtd1"), 0);
    // 30 is EROFS. The source opens and reads normally, so the failure comes from the write to the
    // locked device.
    EXPECT_EQ(UPDTCopyFile("/volume1/upd@te/img", "/dev/mtd1", 100, 16384), -1);
    EXPECT_TRUE(SyslogHas(mark, "updt_copy_file:<digits>(UPDTCopyFile) write file [/dev/mtd1] error: (30) Read-only "
                                "file system."));
}

TEST(BootLoaderScript, AbsentGoesOn)
{
    MkdirP(kUpdDir);
    ASSERT_EQ(chdir(kUpdDir), 0);
    size_t mark = SyslogMark();
    // The script is optional: its absence is logged but counts as success, so an upgrade can go
    // on.
    EXPECT_EQ(ORVARedBootUpdCheckAndApply(), 0);
    EXPECT_TRUE(SyslogHas(mark, "updt_redboot_upd_check_and_apply:<digits> ORVARedBootUpdCheckAndApply(<digits>):No "
                                "uboot_do_upd.sh, skip bootloader update"));
}

TEST(BootLoaderScript, RunsInTheUpgradeDirectoryWhateverItsStatus)
{
    MkdirP(kUpdDir);
    ASSERT_EQ(chdir(kUpdDir), 0);
    // Writes its working directory to a relative path, so both the place and the contents of
    // ran_in show where it ran. The exit status of 1 must not reach the caller.
    WriteFile(std::string(kUpdDir) + "/uboot_do_upd.sh", "pwd > ran_in\nexit 1\n");
    size_t mark = SyslogMark();
    EXPECT_EQ(ORVARedBootUpdCheckAndApply(), 0);
    EXPECT_EQ(ReadFile(std::string(kUpdDir) + "/ran_in"), "/volume1/upd@te\n");
    // Even the failing status leaves no trace in the log.
    EXPECT_TRUE(SyslogTextsSince(mark).empty());
}

TEST_F(FlashStage, RollBackReadsTheBackupNamedAfterTheRecord)
{
    // The flash directory spells a name otherwise than the layout does.
    std::vector<FlashImage> images;
    for (const Old &old : m_old) {
        // Only the letter case of this one name differs; sizes and data are those of the usual
        // stage.
        images.push_back({strcmp(old.name, "AllLib.tgz") == 0 ? "alllib.TGZ" : old.name, old.blocks * E, old.data});
    }
    // Replaces the flash built by FlashStage, so the expected records have to be replaced with it.
    m_oldRecords = FlashLayoutImages(images, E);
    std::string oldLib = ReadFlash(3);
    Package({{"AllLib.tgz", Bytes(2 * E, 60)}});
    std::vector<ORVA_FIS_RECORD> records = Records();
    ASSERT_EQ(UPDTInitPatchInfo(records.data(), 8), 0);
    ASSERT_EQ(UPDTBackupOldPartition(records.data(), 8), 0);
    // The copy takes its name from the record. A roll-back that used the layout's spelling would
    // look for a file that does not exist.
    EXPECT_TRUE(FileExists(std::string(kUpdDir) + "/b@ckup/mtd_alllib.TGZ"));
    // The entry of the layout's name is not in the directory: the partition
    // is written, its entry cannot be, and the run rolls back.
    size_t mark = SyslogMark();
    ASSERT_EQ(UPDTDoPatch(records.data(), 8), -1);
    EXPECT_TRUE(SyslogHas(mark, "UPDTDoPatch: ORVAMTDModifyFISEntry() fail"));
    // The contents are written before the directory entry, so the partition has really changed by
    // the time the entry fails.
    ASSERT_NE(ReadFlash(3), oldLib);
    ASSERT_EQ(UPDTRollBack(records.data(), 8), 0);
    EXPECT_EQ(ReadFlash(3), oldLib);
    EXPECT_EQ(ReadFisDirectory("/dev/mtd7"), m_oldRecords);
}
