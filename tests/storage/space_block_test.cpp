// The space block on member disks: the four versions read, version 4
// written, removal, failures.
#include <errno.h>

#include <string>
#include <vector>

#include "orva/storage.h"
#include "sandbox/disk_harness.h"
#include "sandbox/harness.h"
#include "sandbox/raid_harness.h"

using namespace orvatest;

namespace {

// The image leaves 40960 - 20480 = 20480 bytes from the block's start to its end. A count of 163
// uuids, refused below, needs only 11800 of them, so the refusal cannot come from reaching the end
// of the file.
const size_t kDiskSize = 40 * 1024;
const size_t kAt = 20480;

struct Fields {
    std::string uuid = "space-uuid-1";
    std::string description = "pool one";
    uint32_t value = 0x12345678;
};

// Zeroes the whole field before laying the text, so that no filler is left behind the terminator.
// The text has to be shorter than size, or it loses its terminator or runs into the next field.
void PutText(std::string *pImg, size_t off, const std::string &text, size_t size)
{
    pImg->replace(off, size, std::string(size, '\0'));
    pImg->replace(off, text.size(), text);
}

// Big-endian unless fLittle is set: 0x12345678 is laid as 12 34 56 78, or reversed as 78 56 34 12.
// The bytes are shifted out of the value, so the host's own byte order does not matter.
void PutInt(std::string *pImg, size_t off, uint32_t v, bool fLittle = false)
{
    std::string b = {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                     static_cast<char>(v)};
    if (fLittle) {
        b = {b[3], b[2], b[1], b[0]};
    }
    pImg->replace(off, 4, b);
}

// A disk image (filled with 0xA5) holding one pool's block in the version's
// layout, at the offsets of the format's tables.
std::string DiskImage(int version, bool fLittle = false, const Fields &f = Fields())
{
    std::string img(kDiskSize, '\xA5');
    // Length of the block by version, with two uuids of 64 bytes from version 2 on: version 2 ends
    // at 724 + 128 = 852, version 4 at 1368 + 128 = 1496. Only this stretch is zeroed, so a read
    // or write that runs past it meets the filler.
    const size_t ends[] = {0, 720, 724 + 128, 728 + 128, 1368 + 128};
    img.replace(kAt, ends[version], std::string(ends[version], '\0'));
    PutText(&img, kAt + 0, "ORVATECH_SUPER_BLOCK", 64);
    PutInt(&img, kAt + 64, version, fLittle);
    PutInt(&img, kAt + 68, 4, fLittle);
    PutText(&img, kAt + 72, "@storage_pool", 256);
    // Start of the volume group fields, which are laid alike in each version but begin later when
    // more stands before them: 328, 328, 332 and 972 for versions 1 to 4. The uuid count at vg +
    // 392 therefore falls at 720, 724 and 1364 in versions 2, 3 and 4.
    size_t vg = 0;
    if (version == 4) {
        PutText(&img, kAt + 328, f.uuid, 128);
        PutText(&img, kAt + 456, f.description, 512);
        PutInt(&img, kAt + 968, f.value);
        vg = 972;
    } else if (version == 3) {
        PutInt(&img, kAt + 328, f.value);
        vg = 332;
    } else {
        vg = 328;
    }
    PutInt(&img, kAt + vg, 1, fLittle);
    PutText(&img, kAt + vg + 4, "/dev/vg1", 128);
    PutText(&img, kAt + vg + 132, "vg-uuid-1", 256);
    PutInt(&img, kAt + vg + 388, 2, fLittle);
    // Version 1 stops at 328 + 392 = 720, before the count and the uuids. The count is laid
    // big-endian whatever fLittle says; the tests use the little-endian form with version 1 only.
    if (version >= 2) {
        PutInt(&img, kAt + vg + 392, 2);
        PutText(&img, kAt + vg + 396, "11111111:22222222:33333333:44444444", 64);
        PutText(&img, kAt + vg + 460, "55555555:66666666:77777777:88888888", 64);
    }
    return img;
}

std::vector<std::string> Items(const OLIBSZLIST *psl)
{
    std::vector<std::string> v;
    for (int i = 0; i < psl->nItem; i++) {
        v.emplace_back(psl->item[i]);
    }
    return v;
}

// The caller frees the list with OLIBCSzListFree. Each push gets the address of psl, so only the
// pointer as it stands after the last push may be returned.
OLIBSZLIST *List(const std::vector<std::string> &items)
{
    OLIBSZLIST *psl = OLIBCSzListAlloc(128);
    for (const std::string &s : items) {
        OLIBCSzListPush(&psl, s.c_str());
    }
    return psl;
}

void Defaults()
{
    WriteFile("/etc.defaults/orvainfo.conf", "usbportcfg=\"0xe\"\n");
}

// An array record with members, for the walks over a space's arrays.
RAID_INFO *Array(const char *szPath, const std::vector<std::string> &members)
{
    RAID_INFO *pInfo = ORVARaidInfoAlloc();
    snprintf(pInfo->szPath, sizeof(pInfo->szPath), "%s", szPath);
    // ppTail points at the link to fill next, first the head and then each member's pNext. The
    // first member needs no special case and the members keep the order given, which the walks
    // below depend on.
    ORVARAIDDISK **ppTail = &pInfo->pDisks;
    for (const std::string &m : members) {
        ORVARAIDDISK *pDisk = ORVARaidDiskListAlloc();
        snprintf(pDisk->szDevPath, sizeof(pDisk->szDevPath), "%s", m.c_str());
        *ppTail = pDisk;
        ppTail = &pDisk->pNext;
    }
    return pInfo;
}

// The two uuids DiskImage lays in versions 2 to 4; both places have to change together.
const std::vector<std::string> kUuids = {"11111111:22222222:33333333:44444444",
                                         "55555555:66666666:77777777:88888888"};

}  // namespace

// One block object serves all the cases, so each read has to replace what the last one left. The
// uuid list shows it: versions 2, 3 and 4 follow each other and each must give two uuids, not two
// more.
TEST(SpaceBlock, EveryVersionReadsIntoTheSameFields)
{
    Defaults();
    struct Case {
        int version;
        bool fLittle;
    } const cases[] = {{1, false}, {1, true}, {2, false}, {3, false}, {4, false}};
    ORVA_BLOCK *b = ORVASpaceBlockAlloc();
    for (const Case &c : cases) {
        WriteFile("/dev/hdb", DiskImage(c.version, c.fLittle));
        // The image lies on the whole disk while the call names a partition: the block belongs to
        // the disk, so hdb3 has to lead to hdb.
        ASSERT_EQ(ORVASpaceDiskBlockGet("/dev/hdb3", b), 1) << c.version << c.fLittle;
        EXPECT_STREQ(b->szMagic, "ORVATECH_SUPER_BLOCK");
        EXPECT_EQ(b->version, static_cast<uint32_t>(c.version));
        // In the little-endian case the bytes are 04 00 00 00, which a big-endian read would turn
        // into 0x04000000. The byte order has to be found from the block itself, as the caller
        // does not pass it.
        EXPECT_EQ(b->spaceType, 4u) << c.version << c.fLittle;
        EXPECT_STREQ(b->szReference, "@storage_pool");
        EXPECT_STREQ(b->szUuid, c.version == 4 ? "space-uuid-1" : "");
        EXPECT_STREQ(b->szDescription, c.version == 4 ? "pool one" : "");
        EXPECT_EQ(b->opaque, c.version >= 3 ? 0x12345678u : 0u);
        EXPECT_EQ(b->fHasVg, 1u) << c.version << c.fLittle;
        EXPECT_STREQ(b->szVgPath, "/dev/vg1");
        EXPECT_STREQ(b->szVgUuid, "vg-uuid-1");
        EXPECT_EQ(b->designedPVCount, 2u) << c.version << c.fLittle;
        EXPECT_EQ(Items(b->pslRaidUuids), c.version == 1 ? std::vector<std::string>{} : kUuids);
    }
    ORVASpaceBlockFree(b);
}

TEST(SpaceBlock, WrittenBackInVersion4)
{
    Defaults();
    ORVA_BLOCK *b = ORVASpaceBlockAlloc();
    OLIBSZLIST *psl = List({"/dev/hdb3"});
    // A version-4 block gives its own image again.
    WriteFile("/dev/hdb", DiskImage(4));
    ASSERT_EQ(ORVASpaceDiskBlockGet("/dev/hdb", b), 1);
    ASSERT_EQ(ORVASpaceDiskBlockSet(psl, b), 0);
    // Compares the whole disk, filler included, so a byte changed before or after the block fails
    // too. EXPECT_TRUE keeps 40 KiB of binary out of the failure message.
    EXPECT_TRUE(ReadFile("/dev/hdb") == DiskImage(4));

    // A version-2 block is written in the version-4 layout, without uuid,
    // description and value, over the old bytes.
    WriteFile("/dev/hdb", DiskImage(2));
    ASSERT_EQ(ORVASpaceDiskBlockGet("/dev/hdb3", b), 1);
    ASSERT_EQ(ORVASpaceDiskBlockSet(psl, b), 0);
    Fields none;
    none.uuid = "";
    none.description = "";
    none.value = 0;
    // The version-2 block took 852 bytes and the new one takes 1496, so 644 bytes of filler behind
    // the old block are overwritten as well. From kAt + 1496 on the old bytes must remain.
    std::string expected = DiskImage(2);
    expected.replace(kAt, 1368 + 128, DiskImage(4, false, none).substr(kAt, 1368 + 128));
    EXPECT_TRUE(ReadFile("/dev/hdb") == expected);
    ASSERT_EQ(ORVASpaceDiskBlockGet("/dev/hdb3", b), 1);
    EXPECT_EQ(b->version, 4u);
    EXPECT_EQ(Items(b->pslRaidUuids), kUuids);
    OLIBCSzListFree(psl);
    ORVASpaceBlockFree(b);
}

// Three outcomes are told apart: 1 for a block read, 0 for a disk without one, -1 for a block that
// is there but cannot be used. Version 0 counts as no block, while an unknown version 7 is an
// error.
TEST(SpaceBlock, ReadsWithoutBlockAndDamagedBlocks)
{
    Defaults();
    ORVA_BLOCK *b = ORVASpaceBlockAlloc();
    struct Case {
        const char *szWhat;
        std::string image;
        int expected;
        std::string log;
    } cases[] = {
        {"zeros", std::string(kDiskSize, '\0'), 0, ""},
        {"other magic", DiskImage(4), 0, ""},
        {"version 0", DiskImage(4), 0, ""},
        {"version 7", DiskImage(4), -1, "space_disk_block_get:<digits> bad orvablock version 7 of /dev/hdb"},
        {"ends in the magic", DiskImage(4).substr(0, 20500), -1,
         "space_disk_block_get:<digits> Failed to orva-block string: ret = 20(total should be 64), errno=<any>"},
        {"count 163", DiskImage(4), -1, "space_disk_block_get:<digits> failed to read RAID Count from disk orvablock"},
        {"huge count", DiskImage(4), -1, "space_disk_block_get:<digits> failed to read RAID Count from disk orvablock"},
        {"count 172 in version 3", DiskImage(3), 1, ""},
        {"count 173 in version 3", DiskImage(3), -1,
         "space_disk_block_get:<digits> failed to read RAID Count from disk orvablock"},
    };
    // Changes the underscore after the first eight letters of the magic. The image cut at 20500
    // keeps exactly the 20 characters of the magic, so that one gets past the magic and fails
    // because the 64-byte field is short.
    cases[1].image[kAt + 8] = 'X';
    PutInt(&cases[2].image, kAt + 64, 0);
    PutInt(&cases[3].image, kAt + 64, 7);
    // 163 uuids in version 4 would end at 1368 + 163 * 64 = 11800, and 173 in version 3 at 728 +
    // 173 * 64 = 11800 as well. 172 in version 3 end at 11736 and are accepted, so the limit is on
    // where the block ends, not on the count alone.
    PutInt(&cases[5].image, kAt + 1364, 163);
    // As a signed 32-bit number this is -16, which would pass a signed check against an upper
    // limit.
    PutInt(&cases[6].image, kAt + 1364, 0xFFFFFFF0u);
    cases[7].image = std::string(kDiskSize * 2, '\0');
    cases[7].image.replace(0, kDiskSize, DiskImage(3));
    cases[8].image = cases[7].image;
    PutInt(&cases[7].image, kAt + 724, 172);
    PutInt(&cases[8].image, kAt + 724, 173);
    for (const Case &c : cases) {
        WriteFile("/dev/hdb", c.image);
        // Puts old content into the block, so that the empty reference expected for result 0 shows
        // that the call itself reset it.
        snprintf(b->szReference, sizeof(b->szReference), "stale");
        size_t mark = SyslogMark();
        EXPECT_EQ(ORVASpaceDiskBlockGet("/dev/hdb3", b), c.expected) << c.szWhat;
        if (!c.log.empty()) {
            EXPECT_TRUE(SyslogHas(mark, c.log)) << c.szWhat;
        }
        // Without a block on the disk the caller gets a fresh one: version 4, no texts and no
        // uuids, ready to be filled and written.
        if (c.expected == 0) {
            EXPECT_EQ(b->version, 4u) << c.szWhat;
            EXPECT_STREQ(b->szMagic, "") << c.szWhat;
            EXPECT_STREQ(b->szReference, "") << c.szWhat;
            EXPECT_EQ(b->pslRaidUuids->nItem, 0) << c.szWhat;
        }
    }

    // The boot device and unknown names are refused both ways.
    WriteFile("/dev/orvaboot", DiskImage(4));
    WriteFile("/dev/xyz", DiskImage(4));
    for (const char *szPath : {"/dev/orvaboot", "/dev/xyz"}) {
        size_t mark = SyslogMark();
        EXPECT_EQ(ORVASpaceDiskBlockGet(szPath, b), -1) << szPath;
        OLIBSZLIST *psl = List({szPath});
        EXPECT_EQ(ORVASpaceDiskBlockSet(psl, b), -1) << szPath;
        OLIBCSzListFree(psl);
        EXPECT_TRUE(SyslogHas(mark, std::string("space_block_disk_path:<digits> bad paramters: disk path: ") + szPath));
        // Both disks carry a valid block, so the refusal rests on the name alone, and the refused
        // write must not have changed a byte.
        EXPECT_TRUE(ReadFile(szPath) == DiskImage(4)) << szPath;
    }
    EXPECT_EQ(ORVASpaceDiskBlockGet(nullptr, b), -1);
    EXPECT_EQ(ORVASpaceDiskBlockGet("/dev/hdb", nullptr), -1);
    ORVASpaceBlockFree(b);
}

TEST(SpaceBlock, SpacesArraysAndTheirDisks)
{
    Defaults();
    WriteFile("/dev/hdb", std::string(kDiskSize, '\0'));
    WriteFile("/dev/hdc", DiskImage(4));
    WriteFile("/dev/sdc", DiskImage(2));
    ORVA_BLOCK *b = ORVASpaceBlockAlloc();

    // A member whose open fails is passed over.
    RAID_INFO *pArray = Array("/dev/md2", {"/dev/hdc3", "/dev/hdb3"});
    // With the open of hdc failing, only hdb is left and it has no block, hence 0 and not -1. Once
    // the fault is cleared the same array gives 1 from hdc.
    int id = FaultAdd(FK_OP_OPEN, "/dev/hdc", 1, EIO);
    size_t mark = SyslogMark();
    EXPECT_EQ(ORVASpaceRaidBlockGet(pArray, b), 0);
    EXPECT_EQ(FaultHits(id), 1u);
    FaultClearAll();
    EXPECT_TRUE(SyslogHas(mark, "space_raid_block_get:<digits> Failed to get ORVA-block of '/dev/hdc3'"));
    EXPECT_EQ(ORVASpaceRaidBlockGet(pArray, b), 1);
    EXPECT_EQ(ORVASpaceRaidBlockGet(nullptr, b), -1);
    ORVARaidInfoFree(pArray);

    // A space on one disk; a space of two arrays, the block on the second.
    ORVASPACEINFO *pDisk = ORVASpaceInfoAlloc();
    pDisk->devType = 3;
    snprintf(pDisk->szPath, sizeof(pDisk->szPath), "/dev/sdc1");
    EXPECT_EQ(ORVASpaceBlockGet(pDisk, b), 1);
    EXPECT_EQ(b->version, 2u);
    ORVASPACEINFO *pPool = ORVASpaceInfoAlloc();
    pPool->devType = 1;
    ORVARaidListPush(&pPool->pRaidList, Array("/dev/md2", {"/dev/hdb3", "/dev/hdb5"}));
    ORVARaidListPush(&pPool->pRaidList, Array("/dev/md3", {"/dev/hdc3"}));
    EXPECT_EQ(ORVASpaceBlockGet(pPool, b), 1);
    // hdb is empty, so the search has to go on to the second array. Version 4 shows that the block
    // came from hdc and replaced the version-2 one read from sdc just before.
    EXPECT_EQ(b->version, 4u);
    EXPECT_EQ(ORVASpaceBlockGet(nullptr, b), -1);

    OLIBSZLIST *psl = OLIBCSzListAlloc(128);
    EXPECT_EQ(ORVASpaceDiskEnum(pPool, &psl), 2);
    EXPECT_EQ(Items(psl), (std::vector<std::string>{"/dev/hdb", "/dev/hdc"}));
    // The list still holds hdb and hdc from the call before. The result is the length of the list
    // after adding sdc, 2 + 1 = 3, not the number of disks added.
    EXPECT_EQ(ORVASpaceDiskEnum(pDisk, &psl), 3);
    EXPECT_EQ(ORVASpaceDiskEnum(nullptr, &psl), -1);
    EXPECT_EQ(ORVASpaceDiskEnum(pPool, nullptr), -1);
    OLIBCSzListFree(psl);
    ORVASpaceInfoFree(pDisk);
    ORVASpaceInfoFree(pPool);
    ORVASpaceBlockFree(b);
}

// The middle one of three disks fails, once in writing and once in syncing. The disk before it
// must be complete and the one after it untouched, which shows that the disks are written in list
// order and the first failure ends the walk.
TEST(SpaceBlock, WriteStopsAtTheFailingDisk)
{
    Defaults();
    ORVA_BLOCK *b = ORVASpaceBlockAlloc();
    WriteFile("/dev/hdb", DiskImage(4));
    ASSERT_EQ(ORVASpaceDiskBlockGet("/dev/hdb", b), 1);
    OLIBSZLIST *psl = List({"/dev/hdb3", "/dev/hdc3", "/dev/hdd3"});
    for (FkOp op : {FK_OP_WRITE, FK_OP_FSYNC}) {
        const std::string blank(kDiskSize, '\x5A');
        for (const char *szDisk : {"/dev/hdb", "/dev/hdc", "/dev/hdd"}) {
            WriteFile(szDisk, blank);
        }
        FaultAdd(op, "/dev/hdc", op == FK_OP_WRITE ? 3 : 1, EIO);
        size_t mark = SyslogMark();
        EXPECT_EQ(ORVASpaceDiskBlockSet(psl, b), -1) << op;
        FaultClearAll();
        EXPECT_TRUE(SyslogHas(mark, "space_disk_block_set:<digits> failed to write orvablock into /dev/hdc")) << op;
        std::string written = blank;
        written.replace(kAt, 1368 + 128, DiskImage(4).substr(kAt, 1368 + 128));
        EXPECT_TRUE(ReadFile("/dev/hdb") == written) << op;
        EXPECT_TRUE(ReadFile("/dev/hdd") == blank) << op;
    }
    // More uuids than fit before the first partition: nothing is written.
    WriteFile("/dev/hdb", std::string(kDiskSize, '\0'));
    // The block already holds two uuids, so 161 more make 163, the count that reading refuses too.
    // The check has to come before the first write, or a disk would get a block that can no longer
    // be read.
    for (int i = 0; i < 161; i++) {
        OLIBCSzListPush(&b->pslRaidUuids, ("uuid" + std::to_string(i)).c_str());
    }
    EXPECT_EQ(ORVASpaceDiskBlockSet(psl, b), -1);
    EXPECT_TRUE(ReadFile("/dev/hdb") == std::string(kDiskSize, '\0'));
    OLIBCSzListFree(psl);
    ORVASpaceBlockFree(b);
}

TEST(SpaceBlock, RemovalLeavesHighArrayWholeDisksAlone)
{
    Defaults();
    // hdc is a whole-disk member of md101; of hdd only a partition is.
    SysMdMember("md101", "hdc", "in_sync\n", "0\n");
    SysMdMember("md101", "hdd3", "in_sync\n", "1\n");
    for (const char *szDisk : {"/dev/hdb", "/dev/hdc", "/dev/hdd"}) {
        WriteFile(szDisk, DiskImage(4));
    }
    ORVASPACEINFO *pSpace = ORVASpaceInfoAlloc();
    pSpace->devType = 2;
    snprintf(pSpace->szPath, sizeof(pSpace->szPath), "/dev/md2");
    ORVARaidListPush(&pSpace->pRaidList, Array("/dev/md2", {"/dev/hdb3", "/dev/hdc3", "/dev/hdd3"}));
    // Skipping hdc does not count as a failure. hdd3 is a member of md101 as well, but only as a
    // partition, so hdd loses its block like hdb.
    ASSERT_EQ(ORVASpaceBlockRemove(pSpace), 0);
    ORVA_BLOCK *b = ORVASpaceBlockAlloc();
    EXPECT_EQ(ORVASpaceDiskBlockGet("/dev/hdb", b), 0);
    EXPECT_EQ(ORVASpaceDiskBlockGet("/dev/hdd", b), 0);
    EXPECT_TRUE(ReadFile("/dev/hdc") == DiskImage(4));

    // Writing leaves it alone too.
    WriteFile("/dev/hdb", DiskImage(2));
    ASSERT_EQ(ORVASpaceDiskBlockGet("/dev/hdb", b), 1);
    ASSERT_EQ(ORVASpaceBlockSet(pSpace, b), 0);
    EXPECT_TRUE(ReadFile("/dev/hdc") == DiskImage(4));
    // hdd had no block after the removal, so finding one here proves that the write reached it. It
    // is version 4 although b was read from a version-2 disk.
    EXPECT_EQ(ORVASpaceDiskBlockGet("/dev/hdd", b), 1);
    EXPECT_EQ(b->version, 4u);
    EXPECT_EQ(ORVASpaceBlockRemove(nullptr), -1);
    EXPECT_EQ(ORVASpaceBlockSet(pSpace, nullptr), -1);
    ORVASpaceBlockFree(b);
    ORVASpaceInfoFree(pSpace);
}
