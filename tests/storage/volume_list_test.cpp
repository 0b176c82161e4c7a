// The internal volume list over the real space enumeration, and the
// look-up of the volume holding a path.
#include <errno.h>
#include <sys/mount.h>

#include <map>
#include <string>
#include <vector>

#include "storage/volume_list_fixture.h"

using namespace orvatest;

namespace {

constexpr uint64_t kMiB = 1048576;

// The expected order goes by volume number, not by text or map order: /volumeX2 falls between 1
// and 3, and /volume10 comes last although as text it would follow /volume1.
const std::vector<std::string> kAllMounts = {"/volume1", "/volumeX2", "/volume3", "/volume4", "/volume5",
                                             "/volume6", "/volume7",  "/volume8", "/volume10"};

}  // namespace

TEST(MountVolInfoEnum, SpacesSortedWithTheirState)
{
    LayInternalVolumes();
    ORVAVOLINFOLIST *pList = ORVAMountVolInfoEnum(0);
    ASSERT_NE(pList, nullptr);
    EXPECT_EQ(MountPoints(pList), kAllMounts);

    struct Expected {
        int32_t number;
        uint32_t kind;
        uint32_t mounted;
        uint32_t writable;
        int32_t fsType;
    };
    // Fields are number, kind, mounted, writable, fsType. Kind is 1 for a plain /volume path and 2
    // for /volumeX; a crashed array, an abnormal group or the build task clears writable even
    // though the mount itself is read-write.
    const std::map<std::string, Expected> expected = {
        {"/volume1", {1, 1, 1, 1, ORVA_FS_EXT3}},
        {"/volumeX2", {2, 2, 1, 1, ORVA_FS_EXT3}},  // degraded only: still writable
        {"/volume3", {3, 1, 1, 1, ORVA_FS_EXT3}},
        {"/volume4", {4, 1, 1, 0, ORVA_FS_EXT3}},   // crashed array
        {"/volume5", {5, 1, 1, 0, ORVA_FS_EXT3}},   // volume group not normal
        {"/volume6", {6, 1, 1, 0, ORVA_FS_EXT3}},   // build task 3
        {"/volume7", {7, 1, 1, 0, ORVA_FS_EXT3}},   // read-only mount
        {"/volume8", {8, 1, 0, 0, -1}},             // not mounted
        {"/volume10", {10, 1, 1, 1, ORVA_FS_EXT3}},
    };
    for (const ORVAVOLINFOLIST *p = pList; p != nullptr; p = p->pNext) {
        SCOPED_TRACE(p->szMountPoint);
        // at() throws for a mount point that is not in the table, so an unexpected volume cannot
        // pass unnoticed.
        const Expected &e = expected.at(p->szMountPoint);
        EXPECT_EQ(p->number, e.number);
        EXPECT_EQ(p->kind, e.kind);
        EXPECT_EQ(p->mounted, e.mounted);
        EXPECT_EQ(p->writable, e.writable);
        EXPECT_EQ(p->fsType, e.fsType);
        if (p->mounted == 0) {
            EXPECT_EQ(p->ullTotal, 0u);
            EXPECT_EQ(p->ullAvail, 0u);
        }
    }
    // The layer's device where the space has one, else the space's path;
    // members "hd..." are inside the unit.
    EXPECT_STREQ(pList->szDevice, "/dev/mapper/cachedev_0");
    // LayInternalVolumes mounts /volume1 with size=8m and nothing is written there, so total and
    // free space both come to 8 MiB.
    EXPECT_EQ(pList->ullTotal, 8 * kMiB);
    EXPECT_EQ(pList->ullAvail, 8 * kMiB);
    EXPECT_EQ(pList->diskContainer, 2u);
    EXPECT_STREQ(pList->pNext->pNext->szDevice, "/dev/md1");
    ORVAVolInfoListFree(pList);
}

TEST(MountVolInfoEnum, FirstOnlyAndNoVolume)
{
    LayInternalVolumes();
    ORVAVOLINFOLIST *pList = ORVAMountVolInfoEnum(1);
    EXPECT_EQ(MountPoints(pList), std::vector<std::string>{"/volume3"});  // the map's first space
    ORVAVolInfoListFree(pList);

    // No volume space at all: NULL, and nothing recorded as an error.
    ORVASPACEINFO *pSpaces = nullptr;
    // Writing a map that holds just this iSCSI space replaces the nine volumes laid above, so the
    // enumeration by volume type finds none.
    ORVASPACEINFO *s = HandSpace("/dev/md1", ORVA_SPACE_TYPE_ISCSI);
    snprintf(s->szReference, sizeof(s->szReference), "iqn.2000-01.com.example:target-1");
    ORVARaidListPush(&s->pRaidList, VolMapArray(1));
    ORVASpaceInfoPush(&pSpaces, s);
    ASSERT_EQ(ORVASpaceMapFileWrite(pSpaces), 0);
    ORVASpaceInfoFree(pSpaces);
    // A preset code tells an untouched error from one reset to 0.
    OLIBCErrSet(0x1234);
    EXPECT_EQ(ORVAMountVolInfoEnum(0), nullptr);
    EXPECT_EQ(OLIBCErrGet(), 0x1234u);
    EXPECT_EQ(ORVAVolInfoListFree(nullptr), nullptr);
}

TEST(MountVolInfoEnum, ReferenceThatIsNoVolumePathFailsTheWholeList)
{
    // The extra space goes to the end of the map, so nine good records exist by the time /volumeZ
    // fails to parse.
    LayInternalVolumes({{11, "/volumeZ"}});
    size_t mark = SyslogMark();
    OLIBCErrSet(0);
    EXPECT_EQ(ORVAMountVolInfoEnum(0), nullptr);  // the records built before it are freed (LSan)
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_TRUE(SyslogHas(mark, "volume_mount_vol_info_enum:<digits> Failed to parse volume path: /volumeZ"));
}

TEST(MountVolInfoEnum, AllocationFailureOfARecordGivesNull)
{
    LayInternalVolumes();
    // Fail, one by one, the allocations made after the space enumeration:
    // the records and their file-system look-ups. A first call makes the
    // allocations done once per process.
    ORVAVolInfoListFree(ORVAMountVolInfoEnum(0));
    // The enumeration alone gives the count to skip. cAll covers the whole call, so allocations
    // cSpaces + 1 to cAll belong to building the list.
    unsigned cSpaces = MallocCalls([] {
        ORVASPACEINFO *pSpaces = nullptr;
        ORVASpaceInfoEnumByType(ORVA_SPACE_TYPE_VOLUME, &pSpaces);
        ORVASpaceInfoFree(pSpaces);
    });
    unsigned cAll = MallocCalls([] { ORVAVolInfoListFree(ORVAMountVolInfoEnum(0)); });
    // Nine volumes need nine records; the look-ups must add more, otherwise the branch for a
    // failed look-up would not be reached.
    ASSERT_GT(cAll, cSpaces + 9);
    int cOwnFailures = 0;
    for (unsigned nth = cSpaces + 1; nth <= cAll; nth++) {
        size_t mark = SyslogMark();
        int id = FaultAdd(FK_OP_MALLOC, "", nth, ENOMEM);
        OLIBCErrSet(0);
        ORVAVOLINFOLIST *pList = ORVAMountVolInfoEnum(0);
        // Read the hits before FaultClearAll; the fault has to be gone before the checks, since
        // MountPoints allocates too.
        bool fHit = FaultHits(id) != 0;
        FaultClearAll();
        if (!fHit) {
            EXPECT_EQ(MountPoints(pList), kAllMounts) << nth;
        } else if (SyslogHas(mark, "volume_mount_vol_info_enum:<digits> Failed to calloc, errno=<any>")) {
            // Never the records built before it.
            cOwnFailures++;
            EXPECT_EQ(pList, nullptr) << nth;
            EXPECT_EQ(OLIBCErrGet(), 0x0200u) << nth;
        } else {
            // A failed look-up lists its volume as not mounted.
            EXPECT_EQ(MountPoints(pList), kAllMounts) << nth;
        }
        ORVAVolInfoListFree(pList);
    }
    // Each of the nine records fails once across the loop, which shows that the loop reached every
    // record's own allocation.
    EXPECT_EQ(cOwnFailures, 9);
}

TEST(MountVolInfoGet, InternalPaths)
{
    LayInternalVolumes();
    ORVAVOLINFOLIST info;
    // The 0xA5 fill makes a field the call forgets to write show up as garbage rather than a
    // plausible 0.
    memset(&info, 0xA5, sizeof(info));
    // The struct's own address serves as a recognisable pNext that a list built by the call would
    // not hold.
    ORVAVOLINFOLIST *pMarker = reinterpret_cast<ORVAVOLINFOLIST *>(&info);
    info.pNext = pMarker;
    ASSERT_EQ(ORVAMountVolInfoGet("/volume1/share/dir", &info), 0);
    EXPECT_STREQ(info.szMountPoint, "/volume1");  // never "/volume10"
    EXPECT_EQ(info.number, 1);
    EXPECT_STREQ(info.szDevice, "/dev/mapper/cachedev_0");
    EXPECT_EQ(info.pNext, pMarker);  // the caller's next is left alone
    ASSERT_EQ(ORVAMountVolInfoGet("/volume10", &info), 0);
    EXPECT_EQ(info.number, 10);
    EXPECT_EQ(ORVAMountVolInfoGet("/volumeX2/a", nullptr), 0);  // existence test

    struct Case {
        const char *szPath;
        uint32_t err;
    } cases[] = {
        {"/volume9", 0x0600}, {"/volume9/share", 0x0600}, {"volume1/share", 0x0D00},
        {"", 0x0D00},         {"/home/x", 0x0D00},        {"/volumeZ", 0x0D00},
    };
    // A well-formed volume path that is not in the list gives 0x0600; text that does not parse as
    // a volume path gives 0x0D00, /volumeZ and the relative volume1/share included.
    for (const Case &c : cases) {
        OLIBCErrSet(0);
        EXPECT_EQ(ORVAMountVolInfoGet(c.szPath, &info), -1) << c.szPath;
        EXPECT_EQ(OLIBCErrGet(), c.err) << c.szPath;
    }
    OLIBCErrSet(0);
    EXPECT_EQ(ORVAMountVolInfoGet(nullptr, &info), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
}

TEST(MountVolInfoGet, ExternalPaths)
{
    // USB1 has a mount inside a mount, USB2 just the outer one, and USB3 is a plain folder. The
    // look-up therefore has to prefer the share folder and fall back to the volume folder.
    MountTmpfs("/volumeUSB1");
    MountTmpfs("/volumeUSB1/usbshare", 0, "size=4m");
    MountTmpfs("/volumeUSB2", MS_RDONLY);
    MkdirP("/volumeUSB3");

    struct Case {
        const char *szPath;
        const char *szMountPoint;
        int32_t number;
        uint32_t kind;
        uint32_t writable;
    } cases[] = {
        {"/volumeUSB1/usbshare/dir", "/volumeUSB1/usbshare", 1, 4, 1},
        {"/volumeUSB1/other/dir", "/volumeUSB1", 1, 4, 1},
        {"/volumeUSB1", "/volumeUSB1", 1, 4, 1},
        {"/volumeUSB2/usbshare/dir", "/volumeUSB2", 2, 4, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.szPath);
        ORVAVOLINFOLIST info;
        memset(&info, 0xA5, sizeof(info));
        ASSERT_EQ(ORVAMountVolInfoGet(c.szPath, &info), 0);
        EXPECT_STREQ(info.szMountPoint, c.szMountPoint);
        EXPECT_EQ(info.number, c.number);
        EXPECT_EQ(info.kind, c.kind);
        EXPECT_EQ(info.writable, c.writable);
        EXPECT_EQ(info.diskContainer, 8u);
        EXPECT_EQ(info.mounted, 1u);
        EXPECT_EQ(info.fsType, ORVA_FS_EXT3);
        EXPECT_STREQ(info.szDevice, "tmpfs");
    }
    ORVAVOLINFOLIST info;
    ASSERT_EQ(ORVAMountVolInfoGet("/volumeUSB1/usbshare", &info), 0);
    // 4 MiB is the size given to the inner mount, so the figures come from there and not from
    // /volumeUSB1.
    EXPECT_EQ(info.ullTotal, 4 * kMiB);

    // Nothing mounted: 0x0600 and the caller's writable cleared.
    info.writable = 1;
    OLIBCErrSet(0);
    EXPECT_EQ(ORVAMountVolInfoGet("/volumeUSB3/usbshare/dir", &info), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0600u);
    EXPECT_EQ(info.writable, 0u);
    OLIBCErrSet(0);
    EXPECT_EQ(ORVAMountVolInfoGet("/volumeSATA1/x", &info), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0600u);

    // An external path is no mere existence test.
    size_t mark = SyslogMark();
    OLIBCErrSet(0);
    EXPECT_EQ(ORVAMountVolInfoGet("/volumeUSB1/usbshare", nullptr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_TRUE(SyslogHas(mark, "volume_mount_vol_info_get:<digits> bad parameters"));

    // A mount table that cannot be read.
    BreakProcMounts();
    // This stays last, since the look-ups above need a readable mount table. The path has three
    // parts, but the message names /volumeUSB1/usbshare: the look-up goes by the first two.
    mark = SyslogMark();
    EXPECT_EQ(ORVAMountVolInfoGet("/volumeUSB1/usbshare/dir", &info), -1);
    EXPECT_TRUE(SyslogHas(mark, "volume_mount_vol_info_get:<digits> Failed to FSInfoGet (/volumeUSB1/usbshare)"));
}
