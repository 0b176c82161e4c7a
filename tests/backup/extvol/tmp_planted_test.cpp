// The external volumes' readers of fixed "/tmp" names: the GUID table and
// the list of disks being prepared count only as root's own file.
#include <string.h>

#include <functional>
#include <string>

#include "orva/extvol.h"
#include "orva/storage.h"
#include "sandbox/disk_harness.h"
#include "sandbox/harness.h"
#include "sandbox/planted_harness.h"
#include "sandbox/usb_harness.h"
#include "share_fixture.h"

using namespace orvatest;

namespace {

// The writable flag of "/volumeUSB1" in the list of USB volumes: -1 when
// the volume is not listed.
int UsbVolumeWritable()
{
    ORVAVOLINFOLIST *pList = ORVAMountVolAllEnum(0, 4);
    int writable = -1;
    for (const ORVAVOLINFOLIST *p = pList; p != nullptr; p = p->pNext) {
        if (strcmp(p->szMountPoint, "/volumeUSB1") == 0) {
            writable = static_cast<int>(p->writable);
        }
    }
    ORVAVolInfoListFree(pList);
    return writable;
}

}  // namespace

// A link (also to "/dev/zero"), a hard link, another user's file or a FIFO
// there counts as no file, and no call waits on it.
TEST(ExtVolPlanted, ReadersTakeOnlyRootsOwnFile)
{
    MakeImage("/tmp/sdb.img", 64 << 20);
    ASSERT_FALSE(LoopAttach("/tmp/sdb.img", "/dev/sdb").empty());
    MountTmpfs("/volumeUSB1");
    WriteFile("/tmp/usbtab", "sdb=x/1/3\n");
    UsbDeviceList("T:  Bus=01 Lev=01 Prnt=01 Port=03 Cnt=01 Dev#=  3 Spd=480  MxCh= 0\n"
                  "I:* If#= 0 Alt= 0 #EPs= 2 Cls=08(stor.) Sub=06 Prot=50 Driver=usb-storage\n");
    WriteFile("/usr/orva/etc/usbno_guid.map", "1=GUID-B\n");
    sharefixture::LayShares({});
    sharefixture::LayShareMap({{"GUID-B|", {"kept", "/volumeUSB1/kept"}}});
    const struct {
        const char *szPath;
        std::string content;  // what a reader of root's own file believes
        std::function<int()> call;
        int believed, refused;
    } rows[] = {
        {"/tmp/usbguidtab", "sdb=GUID-B\n",
         [] {
             ORVAEXTVOLINFO info;
             return ORVADiskUSBDevGetVolInfo("sdb", &info) == 0 && strcmp(info.szShareName, "kept") == 0 ? 1 : 0;
         },
         1, 0},
        {"/tmp/usbguidtab", "sdb=GUID-B\n",
         [] {
             ORVAVOLPARTSINFO info;
             return ORVAVolumePartsInfoGetByDev("sdb", &info, 1) == 0 && info.count == 1 &&
                            strcmp(info.rgPart[0].szShareName, "kept") == 0
                        ? 1
                        : 0;
         },
         1, 0},
        // A disk whose state cannot be read is being prepared.
        {"/tmp/usbdiskapplying", "sdb=done\n", UsbVolumeWritable, 1, 0},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.szPath);
        // The mount table is bound over the caller's own "/proc/self/mounts":
        // the child that makes the call lays it too.
        const auto call = [&row] {
            FakeProcMounts("/dev/sdb /volumeUSB1 vfat rw 0 0\n");
            return row.call();
        };
        WriteFile(row.szPath, row.content, 0644);
        EXPECT_EQ(call(), row.believed);
        for (Plant plant : ReadPlants()) {
            SCOPED_TRACE(PlantName(plant));
            unlink(row.szPath);
            Planted planted(row.szPath, plant, row.content);
            int ret = -2;
            EXPECT_TRUE(ReturnsWithin(5, call, &ret));
            EXPECT_EQ(ret, row.refused);
            EXPECT_TRUE(planted.Kept());
        }
        unlink(row.szPath);
    }
}
