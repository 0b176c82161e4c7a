// The list of all volumes: USB disks (loop-backed, real tmpfs mounts, a
// mount table of their own, a USB device list) in front of an internal volume
// from the real space enumeration; the eSATA step.
#include <errno.h>
#include <sys/mount.h>

#include <set>
#include <string>
#include <vector>

#include "orva/extvol.h"
#include "sandbox/usb_harness.h"
#include "share_fixture.h"
#include "storage/volume_list_fixture.h"

using namespace orvatest;

namespace {

constexpr uint64_t kMiB = 1048576;

void MakeDisk(const std::string &devPath)
{
    MakeImage("/tmp/" + devPath.substr(5) + ".img", 64 * kMiB);
    ASSERT_FALSE(LoopAttach("/tmp/" + devPath.substr(5) + ".img", devPath).empty());
}

// One internal volume "/volume1" on md1.
void LayInternalVolume()
{
    PortConfig();
    VolArray(1, 2, 2);
    ORVASPACEINFO *pList = nullptr;
    VolSpace(&pList, 1, "/volume1");
    ASSERT_EQ(ORVASpaceTmpFolderCreate(), 0);
    ASSERT_EQ(ORVASpaceMapFileWrite(pList), 0);
    ORVASpaceInfoFree(pList);
    MountTmpfs("/volume1");
}

std::string DeviceLine(int devNum)
{
    return "T:  Bus=01 Lev=01 Prnt=01 Port=0" + std::to_string(devNum) + " Cnt=01 Dev#=  " + std::to_string(devNum) +
           " Spd=480  MxCh= 0\n"
           "I:* If#= 0 Alt= 0 #EPs= 2 Cls=08(stor.) Sub=06 Prot=50 Driver=usb-storage\n";
}

// USB disks, in the order the device table lists them:
//   sde  its USB description fails (not in the device list), mounted /volumeUSB4
//   sdb  whole disk at /volumeUSB1 (11 MiB, 2 MiB used)
//   sdd  a prepared backup disk mounted at /volumeUSB3
//   sdc  partitions 1 and 2 at /volumeUSB2/usbshare2-1 and -2
const char kTable[] =
    "tmpfs /volume1 tmpfs rw 0 0\n"
    "/dev/sde /volumeUSB4 vfat rw 0 0\n"
    "/dev/sdd1 /volumeUSB3 vfat rw 0 0\n"
    "/dev/sdc1 /volumeUSB2/usbshare2-1 vfat rw 0 0\n"
    "/dev/sdc2 /volumeUSB2/usbshare2-2 vfat rw 0 0\n";
const char kSdbLine[] = "/dev/sdb /volumeUSB1 vfat rw 0 0\n";

void LayUsbDisks()
{
    WriteFile("/tmp/usbtab", "sde=x/1/6\nsdb=x/1/3\nsdd=x/1/5\nsdc=x/1/4\n");
    UsbDeviceList(DeviceLine(3) + DeviceLine(4) + DeviceLine(5));
    WriteFile("/tmp/usbguidtab", "sdb=GUID-B\nsdc=GUID-C\nsdd=GUID-D\nsde=GUID-E\n");
    WriteFile("/usr/orva/etc/usbno_guid.map", "1=GUID-B\n2=GUID-C\n3=GUID-D\n4=GUID-E\n");
    WriteFile("/tmp/usbdiskapplying", "sdc=ready\n");
    MakeDisk("/dev/sdb");
    MakeDisk("/dev/sdc");
    MakeDisk("/dev/sde");
    MakeBackupDisk("/dev/sdd", 0x07, 16065, BackupMarkerSector());
    MountTmpfs("/volumeUSB1", 0, "size=10485761");
    WriteFile("/volumeUSB1/data", std::string(kMiB + 1, 'x'));
    MountTmpfs("/volumeUSB2/usbshare2-1", 0, "size=4m");
    MountTmpfs("/volumeUSB2/usbshare2-2", 0, "size=6m");
    MountTmpfs("/volumeUSB3");
    MountTmpfs("/volumeUSB4");
}

// Frees a list when an assertion ends the test early.
struct ListHolder {
    ORVAVOLINFOLIST *p;
    ~ListHolder() { ORVAVolInfoListFree(p); }
};

const ORVAVOLINFOLIST *Find(const ORVAVOLINFOLIST *p, const std::string &mountPoint)
{
    for (; p != nullptr && mountPoint != p->szMountPoint; p = p->pNext) {
    }
    return p;
}

const std::vector<std::string> kAll = {"/volumeUSB2/usbshare2-2", "/volumeUSB2/usbshare2-1", "/volumeUSB1", "/volume1"};

}  // namespace

TEST(MountVolAllEnum, UsbVolumesInFrontOfTheInternalOnes)
{
    // Share records from the map for the whole disk and a partition: the
    // leak check at exit sees them freed.
    sharefixture::LayShares({});
    sharefixture::LayShareMap({{"GUID-B|", {"kept", "/volumeUSB1/kept"}}, {"GUID-C|1", {"one", "/volumeUSB2/one"}}});
    LayInternalVolume();
    LayUsbDisks();
    FakeProcMounts(std::string(kTable) + kSdbLine);

    ListHolder all{ORVAMountVolAllEnum(0, 5)};
    const ORVAVOLINFOLIST *pAll = all.p;
    EXPECT_EQ(MountPoints(pAll), kAll);  // no backup disk, no undescribed disk
    struct Expected {
        const char *szMountPoint;
        int32_t number;
        uint64_t ullTotal;
        uint64_t ullAvail;
    } expected[] = {
        {"/volumeUSB2/usbshare2-2", 2, 6 * kMiB, 6 * kMiB},
        {"/volumeUSB2/usbshare2-1", 2, 4 * kMiB, 4 * kMiB},
        {"/volumeUSB1", 1, 11 * kMiB, 9 * kMiB},
    };
    for (const Expected &e : expected) {
        SCOPED_TRACE(e.szMountPoint);
        const ORVAVOLINFOLIST *p = Find(pAll, e.szMountPoint);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->number, e.number);
        EXPECT_EQ(p->kind, 4u);
        EXPECT_EQ(p->ullTotal, e.ullTotal);
        EXPECT_EQ(p->ullAvail, e.ullAvail);
        EXPECT_EQ(p->mounted, 1u);
        EXPECT_EQ(p->diskContainer, 0u);
        EXPECT_EQ(p->fsType, 0);
        EXPECT_STREQ(p->szDevice, "");
    }
    EXPECT_EQ(Find(pAll, "/volumeUSB2/usbshare2-1")->writable, 1u);

    // Mask 0 is the internal volumes only; with the first-only flag a volume
    // already found ends the enumeration.
    ORVAVOLINFOLIST *pList = ORVAMountVolAllEnum(0, 0);
    EXPECT_EQ(MountPoints(pList), std::vector<std::string>{"/volume1"});
    ORVAVolInfoListFree(pList);
    pList = ORVAMountVolAllEnum(1, 5);
    EXPECT_EQ(MountPoints(pList), std::vector<std::string>{"/volume1"});
    ORVAVolInfoListFree(pList);

    // USB only, first only: the step ends after the first disk with a record,
    // and inside a partitioned disk after its first record.
    pList = ORVAMountVolAllEnum(1, 4);
    EXPECT_EQ(MountPoints(pList), std::vector<std::string>{"/volumeUSB1"});
    ORVAVolInfoListFree(pList);
    FakeProcMounts(kTable);
    pList = ORVAMountVolAllEnum(1, 4);
    EXPECT_EQ(MountPoints(pList), std::vector<std::string>{"/volumeUSB2/usbshare2-1"});
    ORVAVolInfoListFree(pList);
}

TEST(MountVolAllEnum, UsbWritableTable)
{
    LayInternalVolume();
    LayUsbDisks();
    struct Case {
        const char *szName;
        const char *szApplying;  // nullptr: no file
        const char *szSdbLine;
        bool fReadOnly;
        uint32_t writable;
    } cases[] = {
        {"ready", "sdc=fsck\n", kSdbLine, false, 1},  // a file without the disk's key
        {"being checked", "sdb=fsck\n", kSdbLine, false, 0},
        {"being formatted", "sdb=formatting\n", kSdbLine, false, 0},
        {"other state text", "sdb=done\n", kSdbLine, false, 1},
        {"no state file", nullptr, kSdbLine, false, 0},
        {"corrupt mount", "sdc=x\n", "/dev/sdb /volumeUSB1 vfat rw,corrupt 0 0\n", false, 0},
        {"read-only mount", "sdc=x\n", "/dev/sdb /volumeUSB1 vfat ro 0 0\n", true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.szName);
        if (c.szApplying != nullptr) {
            WriteFile("/tmp/usbdiskapplying", c.szApplying);
        } else {
            unlink("/tmp/usbdiskapplying");
        }
        if (c.fReadOnly) {
            ASSERT_EQ(mount(nullptr, "/volumeUSB1", nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
        }
        FakeProcMounts(std::string(kTable) + c.szSdbLine);
        ListHolder list{ORVAMountVolAllEnum(0, 4)};
        const ORVAVOLINFOLIST *p = Find(list.p, "/volumeUSB1");
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->writable, c.writable);
    }
    // A partition of a disk being checked is not writable either.
    WriteFile("/tmp/usbdiskapplying", "sdc=init\n");
    FakeProcMounts(kTable);
    ListHolder parts{ORVAMountVolAllEnum(0, 4)};
    ASSERT_EQ(MountPoints(parts.p), (std::vector<std::string>{"/volumeUSB2/usbshare2-2", "/volumeUSB2/usbshare2-1"}));
    EXPECT_EQ(parts.p->writable, 0u);
    EXPECT_EQ(parts.p->pNext->writable, 0u);
}

TEST(MountVolAllEnum, SataStepAddsNothingOnThisUnit)
{
    LayInternalVolume();
    MakeDisk("/dev/hdc");
    WriteFile("/tmp/satatab", "hdc\n");
    ASSERT_EQ(ORVASataDevEnum(), 1);
    MountTmpfs("/volumeSATA1");
    FakeProcMounts("tmpfs /volume1 tmpfs rw 0 0\n/dev/hdc /volumeSATA1 ext4 rw 0 0\n");
    size_t mark = SyslogMark();
    EXPECT_EQ(ORVAMountVolAllEnum(0, 8), nullptr);
    EXPECT_TRUE(SyslogHas(mark, "external_disk_port_enum:<digits> disk port type doesn't exist"));
    ORVAVOLINFOLIST *pList = ORVAMountVolAllEnum(0, 9);
    EXPECT_EQ(MountPoints(pList), std::vector<std::string>{"/volume1"});
    ORVAVolInfoListFree(pList);
}

TEST(MountVolAllEnum, AllocationFailuresLeakNothing)
{
    LayInternalVolume();
    LayUsbDisks();
    MakeDisk("/dev/hdc");
    WriteFile("/tmp/satatab", "hdc\n");
    FakeProcMounts(std::string(kTable) + kSdbLine);
    const std::set<std::string> known(kAll.begin(), kAll.end());
    // Fail, one by one, the allocations made after the internal list: the
    // USB and eSATA steps. A first call makes the allocations done once per
    // process.
    ORVAVolInfoListFree(ORVAMountVolAllEnum(0, 13));
    unsigned cInternal = MallocCalls([] { ORVAVolInfoListFree(ORVAMountVolInfoEnum(0)); });
    unsigned cAll = MallocCalls([] { ORVAVolInfoListFree(ORVAMountVolAllEnum(0, 13)); });
    ASSERT_GT(cAll, cInternal);
    int cOwnFailures = 0;
    for (unsigned nth = cInternal + 1; nth <= cAll; nth++) {
        size_t mark = SyslogMark();
        FaultAdd(FK_OP_MALLOC, "", nth, ENOMEM);
        ORVAVOLINFOLIST *pList = ORVAMountVolAllEnum(0, 13);
        FaultClearAll();
        // A failure of the enumeration itself drops the whole list.
        if (SyslogHas(mark, "volume_mount_vol_all_enum:<digits> Failed to <any>")) {
            cOwnFailures++;
            EXPECT_EQ(pList, nullptr) << nth;
        }
        // A disk whose description failed for want of memory is left out
        // (as any undescribable disk); nothing else is ever listed.
        for (const std::string &m : MountPoints(pList)) {
            EXPECT_EQ(known.count(m), 1u) << m << " at " << nth;
        }
        ORVAVolInfoListFree(pList);
    }
    EXPECT_GT(cOwnFailures, 0);
}

TEST(MountVolAllEnum, UndescribableUsbDiskDropsTheWholeList)
{
    LayInternalVolume();
    LayUsbDisks();
    BreakProcMounts();
    size_t mark = SyslogMark();
    EXPECT_EQ(ORVAMountVolAllEnum(0, 5), nullptr);  // never the internal volume alone
    EXPECT_TRUE(SyslogHas(mark, "volume_mount_vol_all_enum:<digits> Failed to get USB volume info."));
    // Without the USB step the internal volume is listed, its look-up
    // failed: not mounted.
    ListHolder internal{ORVAMountVolAllEnum(0, 1)};
    ASSERT_EQ(MountPoints(internal.p), std::vector<std::string>{"/volume1"});
    EXPECT_EQ(internal.p->mounted, 0u);
    EXPECT_EQ(internal.p->fsType, -1);
}
