/*
 * Checks the planning that comes before flash is written: which images a package brings, whether
 * they fit, and how partition borders shift to make room. Most FlashStage tests package files,
 * read the flash directory with Records and let UPDTInitPatchInfo fill gPatchInfo; the PatchAdjust
 * tests write that table by hand and run only ErrUPDTAdjustPartitionSize on it. Rows stand in
 * flash order, so in the normal layout an index is also the mtd number. The plan lives in globals,
 * which SetUp and SetTable reset from the normal tables.
 */
#include <dirent.h>
#include <string.h>

#include "flash_fixture.h"
#include "orva/base.h"

using namespace orvatest;
using namespace novatortest;

namespace {

constexpr uint32_t E = kErase;

// The normal table with the fields of the size adjustment set per row.
struct Row {
    uint32_t start, size;
    int32_t balance;
    int32_t fneedupdate;
};
// The given rows replace only the first entries; with four rows, entries 4 to 7 keep the normal
// table's values. The erase block size is set by hand, because UPDTInitPatchInfo, which otherwise
// fills gEraseBlockSize, is not called in these tests.
void SetTable(const std::vector<Row> &rows)
{
    memcpy(gPatchInfo, gPatchInfoNormal, sizeof(gPatchInfoNormal));
    memcpy(gPartDev, gPartDevNormal, sizeof(gPartDevNormal));
    gnPatchInfo = UPDT_NORMAL_LAYOUT_COUNT;
    gEraseBlockSize = E;
    for (size_t i = 0; i < rows.size(); i++) {
        gPatchInfo[i].start = rows[i].start;
        gPatchInfo[i].size = rows[i].size;
        gPatchInfo[i].balance = rows[i].balance;
        gPatchInfo[i].fneedupdate = rows[i].fneedupdate;
    }
}

bool TempCopiesLeft()
{
    DIR *pDir = opendir("/tmp");
    bool fFound = false;
    while (struct dirent *pEnt = readdir(pDir)) {
        // The boot loader check copies its image to a name starting with /tmp/imgbuff., so the
        // seven-character prefix finds a copy whatever its ending.
        fFound = fFound || strncmp(pEnt->d_name, "imgbuff", 7) == 0;
    }
    closedir(pDir);
    return fFound;
}

}  // namespace

TEST_F(FlashStage, InitMarksThePackagesImages)
{
    Package({{"zImage", Bytes(3 * E + E / 2, 12)}, {"rd.bin", Bytes(2 * E, 13)}});
    std::vector<ORVA_FIS_RECORD> records = Records();
    size_t mark = SyslogMark();
    ASSERT_EQ(UPDTInitPatchInfo(records.data(), 8), 0);
    EXPECT_EQ(gEraseBlockSize, E);

    // Balance is the partition's blocks minus the blocks its data needs, rounded up. zImage has
    // 3.5 blocks of data, needs 4 of 4 and leaves 0; rd.bin, the package's file for rd.gz, needs 2
    // of 4 and leaves 2.
    struct Expect {
        uint32_t start, datalen, size;
        int32_t balance, moved, fneedupdate;
    } const expected[8] = {
        {0, E + 100, 2 * E, 2 - 2, 0, 0},                 // RedBoot: not in the package
        {2 * E, 3 * E + E / 2, 4 * E, 4 - 4, 0, 1},       // zImage
        {6 * E, 2 * E, 4 * E, 4 - 2, 0, 1},               // rd.gz
        {10 * E, 3 * E + 7, 4 * E, 4 - 4, 0, 0},          // AllLib.tgz: from its record
        {14 * E, E, 2 * E, 2 - 1, 0, 0},                  // vendor: from its record
        {16 * E, 100, 2 * E, 2 - 1, 0, 0},                // orvacfg
        {18 * E, 64, E, 1 - 1, 0, 0},                     // RedBoot Config
        {19 * E, 8 * 256, E, 1 - 1, 0, 0},                // FIS Directory
    };
    for (int i = 0; i < 8; i++) {
        SCOPED_TRACE(gPatchInfo[i].part);
        EXPECT_EQ(gPatchInfo[i].start, expected[i].start);
        EXPECT_EQ(gPatchInfo[i].datalen, expected[i].datalen);
        EXPECT_EQ(gPatchInfo[i].size, expected[i].size);
        EXPECT_EQ(gPatchInfo[i].balance, expected[i].balance);
        EXPECT_EQ(gPatchInfo[i].moved, expected[i].moved);
        EXPECT_EQ(gPatchInfo[i].fneedupdate, expected[i].fneedupdate);
    }
    // The size runs from the kernel's start to the end of the directory: 0x4C000 + 0x4000 - 0x8000
    // = 0x48000, or 18 blocks. The boot loader's two blocks lie outside it.
    EXPECT_TRUE(SyslogHas(mark, "flashsize = 0x00048000, eraseblock = 0x00004000"));
    EXPECT_TRUE(SyslogHas(mark, "UPDTInitPatchInfo(<digits>): file [vendor] not included in the patch package "));
    EXPECT_TRUE(SyslogHas(mark, "PATCHINFO: part[zImage] file[zImage] start = [0x00008000] size[0x65536] "
                                "datalen=[0x0000E000] nblock[4] balance[0] fneedupdate[1]"));
    EXPECT_TRUE(SyslogHas(mark, "PATCHINFO: part[vendor] file[vendor] start = [0x00038000] size[0x32768] "
                                "datalen=[0x00004000] nblock[0] balance[1] fneedupdate[0]"));
}

TEST_F(FlashStage, UnchangedBootLoaderIsSkipped)
{
    // The image has E + 100 bytes but the partition 2 * E. cksum counts the length too, so the two
    // can match only once the copy is padded to the partition's size.
    Package({{"RedBoot.msys", m_old[0].data}});
    std::vector<ORVA_FIS_RECORD> records = Records();
    size_t mark = SyslogMark();
    ASSERT_EQ(UPDTInitPatchInfo(records.data(), 8), 0);
    EXPECT_EQ(gPatchInfo[0].fneedupdate, 0);
    EXPECT_TRUE(SyslogHas(mark, "Skipping RedBoot.msys due to the checksum matches"));
    EXPECT_FALSE(TempCopiesLeft());

    // One byte more is another boot loader.
    Package({{"RedBoot.msys", m_old[0].data + "x"}});
    // This call starts from the table the first one filled, so flag and length must be worked out
    // afresh.
    ASSERT_EQ(UPDTInitPatchInfo(records.data(), 8), 0);
    EXPECT_EQ(gPatchInfo[0].fneedupdate, 1);
    EXPECT_EQ(gPatchInfo[0].datalen, E + 101);
    EXPECT_FALSE(TempCopiesLeft());
}

TEST_F(FlashStage, BootLoaderWithoutChecksumIsLeftAlone)
{
    Package({{"RedBoot.msys", Bytes(E, 40)}});
    std::vector<ORVA_FIS_RECORD> records = Records();
    // A checksum tool that fails, or prints nothing usable, gives no checksum.
    for (const char *szOut : {"", "123\n"}) {
        // The packaged image differs from the flash, so a working cksum would mark it for update.
        // The first pass prints nothing and exits with 1; the second exits with 0 but prints one
        // number alone.
        FakeProgram cksum;
        cksum.out = szOut;
        cksum.exitCode = *szOut == '\0' ? 1 : 0;
        InstallFakeProgram("/usr/bin/cksum", cksum);
        size_t mark = SyslogMark();
        ASSERT_EQ(UPDTInitPatchInfo(records.data(), 8), 0);
        EXPECT_EQ(gPatchInfo[0].fneedupdate, 0);
        EXPECT_TRUE(SyslogHas(mark, "Fail to get checksum of /dev/mtd0"));
        // The line is the same as for a real match; only the failure line before it tells the two
        // cases apart.
        EXPECT_TRUE(SyslogHas(mark, "Skipping RedBoot.msys due to the checksum matches"));
    }
}

TEST_F(FlashStage, BootLoaderThatCannotBeCopiedIsRewritten)
{
    Package({{"RedBoot.msys", Bytes(E, 41)}});
    std::vector<ORVA_FIS_RECORD> records = Records();
    FakeProgram cp;
    cp.exitCode = 1;
    InstallFakeProgram("/bin/cp", cp);
    size_t mark = SyslogMark();
    ASSERT_EQ(UPDTInitPatchInfo(records.data(), 8), 0);
    // A failed copy counts as a difference, the opposite of a failed checksum, which leaves the
    // boot loader as it is.
    EXPECT_EQ(gPatchInfo[0].fneedupdate, 1);
    EXPECT_TRUE(SyslogHas(mark, "updt_compare_checksum:<digits> fail to copy Image (RedBoot.msys) to a temp file. "
                                "WEXITSTATUS()=1"));
    std::vector<FakeCall> calls = FakeProgramCalls("/bin/cp");
    // A single call shows that a failed copy is not tried again.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].argv[1], "RedBoot.msys");
    EXPECT_EQ(calls[0].argv[2].compare(0, 13, "/tmp/imgbuff."), 0);
    EXPECT_FALSE(TempCopiesLeft());
}

TEST_F(FlashStage, ImageLongerThanThePartitionIsNotPadded)
{
    // Calls the comparison directly on a private copy of the table row, so gPatchInfo plays no
    // part. The image is E + 100 + 2 * E = 3 * E + 100 bytes long, so 2 * E minus its length is
    // negative and there is no gap to fill. The result 1 means different.
    PATCHINFO info = gPatchInfoNormal[0];
    Package({{"RedBoot.msys", m_old[0].data + std::string(2 * E, 'z')}});
    info.datalen = 3 * E + 100;  // beyond the 2-block partition
    EXPECT_EQ(UPDTCompareChecksum(&info, 0), 1);
    EXPECT_FALSE(TempCopiesLeft());
}

TEST_F(FlashStage, EraseBlockSizeZeroFailsBeforeAnyFile)
{
    Package({{"zImage", Bytes(E, 12)}});
    FlashState()->eraseSize = 0;
    std::vector<ORVA_FIS_RECORD> records = Records();
    size_t mark = SyslogMark();
    // Balances are counted in erase blocks, so a block size of zero must end the call before the
    // first PATCHINFO line.
    EXPECT_EQ(UPDTInitPatchInfo(records.data(), 8), -1);
    EXPECT_TRUE(SyslogHas(mark, "UPDTInitPatchInfo(<digits>): gEraseBlockSize == 0"));
    EXPECT_FALSE(SyslogHas(mark, "PATCHINFO: <any>"));
}

TEST_F(FlashStage, ImagesBeyondTheManagedFlashFail)
{
    // Each fits its partition; with the boot loader they pass the 18 blocks
    // from the kernel to the end of the flash directory.
    Package({{"RedBoot.msys", Bytes(2 * E, 20)},
             {"zImage", Bytes(4 * E, 21)},
             {"rd.bin", Bytes(4 * E, 22)},
             {"AllLib.tgz", Bytes(4 * E, 23)},
             {"vendor", Bytes(2 * E, 24)},
             {"orvacfg", Bytes(2 * E, 25)},
             {"RedBoot Config", Bytes(E, 26)}});
    std::vector<ORVA_FIS_RECORD> records = Records();
    size_t mark = SyslogMark();
    // The images need 2 + 4 + 4 + 4 + 2 + 2 + 1 = 19 blocks. The boot loader's two are in the sum
    // although its partition lies outside the 18, while the directory's own block is not.
    EXPECT_EQ(UPDTInitPatchInfo(records.data(), 8), -1);
    EXPECT_TRUE(SyslogHas(mark, "UPDTInitPatchInfo(<digits>): the binary size exceeds flash size limit(total = 19)"));
}

TEST_F(FlashStage, InitFailures)
{
    std::vector<ORVA_FIS_RECORD> records = Records();
    size_t mark = SyslogMark();
    EXPECT_EQ(UPDTInitPatchInfo(nullptr, 8), -1);
    EXPECT_EQ(UPDTInitPatchInfo(records.data(), 0), -1);
    EXPECT_TRUE(SyslogHas(mark, "UPDTInitPatchInfo(<digits>): parameter error "));
    // A directory without the record of the directory itself.
    mark = SyslogMark();
    // A count of 7 hides the last record, the directory's own, so its address and size stay 0 and
    // no flash size comes out.
    EXPECT_EQ(UPDTInitPatchInfo(records.data(), 7), -1);
    EXPECT_TRUE(SyslogHas(mark, "UPDTInitPatchInfo(<digits>): ulAddrMtd7 = 0, ulAddrMtd0 = 8000, ulSizeMtd7 = 0"));
    EXPECT_TRUE(SyslogHas(mark, "UPDTInitPatchInfo(<digits>): flashsize == 0"));
    // A layout partition missing from the directory.
    std::swap(records[2], records[7]);
    mark = SyslogMark();
    // After the swap the directory's record is at index 2 and rd.gz lies beyond the count of 7.
    // The flash size can now be found, so the call gets as far as looking up the partitions and
    // stops at rd.gz.
    EXPECT_EQ(UPDTInitPatchInfo(records.data(), 7), -1);
    EXPECT_TRUE(SyslogHas(mark, "UPDTInitPatchInfo(<digits>): get idx of partition 2 [rd.gz] fail"));
}

TEST(PatchAdjust, KernelTakesBlocksFromTheLargestBalance)
{
    SetTable({{0, 2 * E, 1, 0},        // RedBoot: never a donor
              {2 * E, 4 * E, -2, 1},   // zImage: 2 blocks short
              {6 * E, 4 * E, 1, 0},    // rd.gz
              {10 * E, 4 * E, 3, 0},   // AllLib.tgz: the donor
              {14 * E, 2 * E, 5, 0},   // vendor: fixed
              {16 * E, 2 * E, 0, 0},
              {18 * E, E, 0, 0},
              {19 * E, E, 0, 0}});
    EXPECT_EQ(UPDTHasNegativeBalance(gPatchInfo, gnPatchInfo), 1);
    // AllLib.tgz gives 2 of its 3 spare blocks, so zImage grows from 4 to 6 blocks and ends at
    // block 8. rd.gz in between keeps its size but moves from block 6 to 8, so it must be written
    // again although the package did not ask for it. AllLib.tgz now starts at 12 and still ends at
    // 14, so vendor and what follows stay in place.
    ASSERT_EQ(ErrUPDTAdjustPartitionSize(gPatchInfo, gnPatchInfo), 0);
    EXPECT_EQ(UPDTHasNegativeBalance(gPatchInfo, gnPatchInfo), 0);
    struct Expect {
        uint32_t start, size;
        int32_t balance, moved, fneedupdate;
    } const expected[8] = {
        {0, 2 * E, 1, 0, 0},      {2 * E, 6 * E, 0, 2, 1},   {8 * E, 4 * E, 1, 0, 1},
        {12 * E, 2 * E, 1, -2, 1}, {14 * E, 2 * E, 5, 0, 0}, {16 * E, 2 * E, 0, 0, 0},
        {18 * E, E, 0, 0, 0},     {19 * E, E, 0, 0, 0},
    };
    for (int i = 0; i < 8; i++) {
        SCOPED_TRACE(gPatchInfo[i].part);
        EXPECT_EQ(gPatchInfo[i].start, expected[i].start);
        EXPECT_EQ(gPatchInfo[i].size, expected[i].size);
        EXPECT_EQ(gPatchInfo[i].balance, expected[i].balance);
        EXPECT_EQ(gPatchInfo[i].moved, expected[i].moved);
        EXPECT_EQ(gPatchInfo[i].fneedupdate, expected[i].fneedupdate);
    }
}

TEST(PatchAdjust, TieGoesToTheFirstInTableOrder)
{
    SetTable({{0, 2 * E, 0, 0}, {2 * E, 4 * E, -1, 1}, {6 * E, 4 * E, 2, 0}, {10 * E, 4 * E, 2, 0}});
    // rd.gz and AllLib.tgz both have 2 to spare. Taking the block from rd.gz, the nearer one,
    // leaves AllLib.tgz at block 10, so it need not be rewritten.
    ASSERT_EQ(ErrUPDTAdjustPartitionSize(gPatchInfo, gnPatchInfo), 0);
    EXPECT_EQ(gPatchInfo[2].moved, -1);
    EXPECT_EQ(gPatchInfo[3].moved, 0);
    EXPECT_EQ(gPatchInfo[3].fneedupdate, 0);
}

TEST(PatchAdjust, FailsWithoutAMovableDonor)
{
    // In the first case the 5 spare blocks of RedBoot and of vendor do not count, so zImage stays
    // one short. In the second AllLib.tgz has 3 to spare, but vendor may not grow. Both must end
    // in the same error.
    struct Case {
        const char *szWhat;
        std::vector<Row> rows;
    } const cases[] = {
        {"spare only in the boot loader and fixed partitions",
         {{0, 2 * E, 5, 0}, {2 * E, 4 * E, -1, 1}, {6 * E, 4 * E, 0, 0}, {10 * E, 4 * E, 0, 0}, {14 * E, 2 * E, 5, 0}}},
        {"a fixed partition too small for its image",
         {{0, 2 * E, 0, 0}, {2 * E, 4 * E, 0, 0}, {6 * E, 4 * E, 0, 0}, {10 * E, 4 * E, 3, 0}, {14 * E, 2 * E, -1, 1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.szWhat);
        SetTable(c.rows);
        size_t mark = SyslogMark();
        EXPECT_EQ(ErrUPDTAdjustPartitionSize(gPatchInfo, gnPatchInfo), -1);
        EXPECT_TRUE(SyslogHas(mark, "ErrUPDTAdjustPartitionSize(<digits>): negative balance"));
    }
}

TEST(PatchLookups, NamesWithoutRegardToCase)
{
    memcpy(gPartDev, gPartDevJunior, sizeof(gPartDevJunior));
    // The small layout has these at mtd4 and mtd5, the normal one at mtd6 and mtd7, so the answers
    // must come from the current gPartDev.
    EXPECT_STREQ(SzUPDTGetDeviceByName("redboot config"), "/dev/mtd4");
    EXPECT_STREQ(SzUPDTGetDeviceByName("FIS DIRECTORY"), "/dev/mtd5");
    size_t mark = SyslogMark();
    EXPECT_EQ(SzUPDTGetDeviceByName("AllLib.tgz"), nullptr);  // not in the small layout
    EXPECT_TRUE(SyslogHas(mark, "SzUPDTGetDeviceByName(<digits>): unknown partition name [AllLib.tgz]"));
    EXPECT_EQ(SzUPDTGetDeviceByName(nullptr), nullptr);
    EXPECT_TRUE(SyslogHas(mark, "SzUPDTGetDeviceByName(<digits>): parameter error"));

    ORVA_FIS_RECORD records[2] = {};
    strcpy(records[0].name, "zImage");
    // A name that fills the field has no terminating zero, so the comparison has to stop at the
    // field's end.
    memcpy(records[1].name, "ABCDEFGHIJKLMNOP", 16);  // all 16 bytes used
    EXPECT_EQ(GetIdxByName("ZIMAGE", records, 2), 0);
    EXPECT_EQ(GetIdxByName("abcdefghijklmnop", records, 2), 1);
    mark = SyslogMark();
    // An empty list is an unknown name here, not a parameter error; UPDTInitPatchInfo treats a
    // count of 0 the other way.
    EXPECT_EQ(GetIdxByName("zImage", records, 0), -1);
    EXPECT_TRUE(SyslogHas(mark, "GetIdxByName(<digits>): unknown partition name [zImage]"));
    EXPECT_EQ(GetIdxByName(nullptr, records, 2), -1);
    EXPECT_TRUE(SyslogHas(mark, "GetIdxByName(<digits>): parameter error"));

    for (const char *szFixed : {"orvacfg", "VENDOR", "redboot config", "FIS Directory"}) {
        EXPECT_EQ(UPDTIsFixedPartition(szFixed), 1) << szFixed;
    }
    // RedBoot is not fixed by this test, yet the size adjustment does not take blocks from it
    // either. That is a separate rule, so this function alone does not tell which partitions may
    // give.
    for (const char *szMovable : {"RedBoot", "zImage", "rd.gz", "AllLib.tgz"}) {
        EXPECT_EQ(UPDTIsFixedPartition(szMovable), 0) << szMovable;
    }
}

TEST_F(FlashStage, LockAllSparesTheConfigurationAndTheDirectory)
{
    ASSERT_EQ(UPDTLockAll(1), 0);
    for (int i = 0; i < 8; i++) {
        // Indexes 0 to 5 are locked; 6 and 7, RedBoot Config and FIS Directory, stay writable.
        EXPECT_EQ(FlashLocked(i), i < 6) << i;
    }
    ASSERT_EQ(UPDTLockAll(0), 0);
    for (int i = 0; i < 8; i++) {
        EXPECT_FALSE(FlashLocked(i)) << i;
    }
    FaultAdd(FK_OP_LOCK, "/dev/mtd2");
    size_t mark = SyslogMark();
    EXPECT_EQ(UPDTLockAll(1), -1);
    FaultClearAll();
    EXPECT_TRUE(SyslogHas(mark, "UPDTLockAll: ORVAMTDLockPartition(/dev/mtd2) fail"));
    // Locking goes in index order and stops at the first failure, so with mtd2 failing mtd3 is
    // never reached.
    EXPECT_FALSE(FlashLocked(3));
}
