// USB and eSATA device tables, the kernel's USB device list and the USB name
// map: fixtures in place of the hot-plug tables, a tmpfs over "/proc/bus",
// loop-backed disks and a node with no device behind it.
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>

#include <set>
#include <string>
#include <vector>

#include "orva/storage.h"
#include "sandbox/disk_harness.h"
#include "sandbox/harness.h"
#include "sandbox/usb_harness.h"

using namespace orvatest;

namespace {

void MakeDisk(const std::string &devPath)
{
    std::string image = "/tmp/" + devPath.substr(5) + ".img";
    MakeImage(image, 1 << 20);
    ASSERT_FALSE(LoopAttach(image, devPath).empty());
}

// Lists with a buffer of exactly the size asked for; the names in order.
std::vector<std::string> Enum(int mask)
{
    int cbNeeded = -1;
    int n = ORVAUSBDevEnum(mask, nullptr, 0, &cbNeeded);
    EXPECT_GE(n, 0);
    if (n <= 0) {
        return {};
    }
    char **rgsz = static_cast<char **>(malloc(static_cast<size_t>(cbNeeded)));
    int cbFilled = -1;
    EXPECT_EQ(ORVAUSBDevEnum(mask, rgsz, cbNeeded, &cbFilled), n);
    EXPECT_EQ(cbFilled, cbNeeded);
    std::vector<std::string> names;
    const char *pBegin = reinterpret_cast<const char *>(rgsz);
    for (int i = 0; i < n; i++) {
        // Every name lies inside the buffer, behind the pointer slots.
        EXPECT_GE(rgsz[i], pBegin + n * sizeof(char *));
        EXPECT_LE(rgsz[i] + strlen(rgsz[i]) + 1, pBegin + cbNeeded);
        names.push_back(rgsz[i]);
    }
    free(rgsz);
    return names;
}

void LayDeviceTables()
{
    MakeDisk("/dev/sdb");
    MakeDisk("/dev/hdc");
    MakeBlockNode("/dev/sdc", kUnregisteredMajor, 0);  // listed, but does not open
    WriteFile("/tmp/usbtab",
              "sdb=1-1/1/3\n"
              "x=1-2/1/9\n"
              "sdc=1-3/1/4\n"
              "lp0=1-4/1/5\n"
              "ipcam0 1-5/1/6\n"
              "usb1=1-6/1/7\n");  // no node: not listed
    WriteFile("/tmp/satatab", "hdc\nhdd\n");  // hdd has no node
}

}  // namespace

TEST(UsbDevEnum, ClassesByMask)
{
    LayDeviceTables();
    struct Case {
        int mask;
        std::vector<std::string> names;
    } cases[] = {
        {0x2, {"sdb"}},
        {0x4, {"lp0"}},
        {0x8, {"ipcam0"}},
        {0x10, {"hdc"}},
        {0x6, {"sdb", "lp0"}},
        {0x1E, {"sdb", "lp0", "ipcam0", "hdc"}},
        {0x1F, {"sdb", "lp0", "ipcam0", "hdc"}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Enum(c.mask), c.names) << "mask " << c.mask;
    }
}

TEST(UsbDevEnum, SizesAndShortBuffer)
{
    LayDeviceTables();
    int cbNeeded = -1;
    ASSERT_EQ(ORVAUSBDevEnum(0x6, nullptr, 0, &cbNeeded), 2);
    // "sdb" and "lp0": length, NUL and a pointer slot each.
    EXPECT_EQ(cbNeeded, static_cast<int>(2 * (3 + 1 + sizeof(char *))));

    std::vector<char *> buf(cbNeeded / sizeof(char *) + 1);
    OLIBCErrSet(0);
    size_t mark = SyslogMark();
    int cbOut = -1;
    EXPECT_EQ(ORVAUSBDevEnum(0x6, buf.data(), cbNeeded - 1, &cbOut), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0100u);
    EXPECT_TRUE(SyslogHas(mark, "usb_dev_enum:<digits> not enough memory"));
}

TEST(UsbDevEnum, BadArgumentsAndMissingTables)
{
    int cbNeeded = 0;
    char *rgsz[4];
    struct Case {
        int mask;
        char **buf;
        int cb;
        int *pcb;
    } bad[] = {
        {0x1, nullptr, 0, &cbNeeded},   // no bit of 0x1E
        {0x20, nullptr, 0, &cbNeeded},
        {0x2, nullptr, 8, &cbNeeded},   // a size without a buffer
        {0x2, rgsz, sizeof(rgsz), nullptr},
    };
    for (const Case &c : bad) {
        OLIBCErrSet(0);
        EXPECT_EQ(ORVAUSBDevEnum(c.mask, c.buf, c.cb, c.pcb), -1) << c.mask;
        EXPECT_EQ(OLIBCErrGet(), 0x0D00u) << c.mask;
    }
    // No tables: nothing attached, no error.
    cbNeeded = -1;
    EXPECT_EQ(ORVAUSBDevEnum(0x1E, nullptr, 0, &cbNeeded), 0);
    EXPECT_EQ(cbNeeded, 0);
}

namespace {

const char kDeviceList[] =
    "\n"
    "T:  Bus=01 Lev=00 Prnt=00 Port=00 Cnt=00 Dev#=  1 Spd=480  MxCh= 4\n"
    "D:  Ver= 2.00 Cls=09(hub  ) Sub=00 Prot=01 MxPS=64 #Cfgs=  1\n"
    "P:  Vendor=1d6b ProdID=0002 Rev= 3.10\n"
    "S:  Manufacturer=Stand-in Host Controller\n"
    "S:  Product=Stand-in Root Hub=2\n"
    "S:  SerialNumber=0000:00:1d.0\n"
    "C:* #Ifs= 1 Cfg#= 1 Atr=e0 MxPwr=  0mA\n"
    "I:* If#= 0 Alt= 0 #EPs= 1 Cls=09(hub  ) Sub=00 Prot=00 Driver=hub\n"
    "E:  Ad=81(I) Atr=03(Int.) MxPS=   4 Ivl=256ms\n"
    "\n"
    "T:  Bus=02 Lev=01 Prnt=01 Port=05 Cnt=01 Dev#=  3 Spd=12   MxCh= 0\n"
    "P:  Vendor=0aaa ProdID=0bbb Rev= 1.00\n"
    "S:  Product=Same Number Other Bus\n"
    "S:  \n"
    "C:* #Ifs= 1 Cfg#= 1 Atr=80 MxPwr=100mA\n"
    "I:* If#= 0 Alt= 0 #EPs= 1 Cls=03(HID  ) Sub=01 Prot=01 Driver=usbhid\n"
    "\n"
    "T:  Bus=01 Lev=01 Prnt=01 Port=02 Cnt=01 Dev#=  3 Spd=480  MxCh= 0\n"
    "D:  Ver= 2.00 Cls=00(>ifc ) Sub=00 Prot=00 MxPS=64 #Cfgs=  1\n"
    "P:  Vendor=0abc ProdID=12Ef Rev= 1.00\n"
    "S:  Manufacturer=Device Maker\n"
    "S:  Product=Device Stick\n"
    "S:  SerialNumber=SN0001\n"
    "C:* #Ifs= 2 Cfg#= 1 Atr=80 MxPwr=200mA\n"
    "I:* If#= 0 Alt= 0 #EPs= 2 Cls=0e(video) Sub=1a Prot=50 Driver=usb-storage\n"
    "E:  Ad=81(I) Atr=02(Bulk) MxPS= 512 Ivl=0ms\n"
    "I:  If#= 1 Alt= 0 #EPs= 1 Cls=03(HID  ) Sub=01 Prot=01 Driver=usbhid\n"
    "\n"
    "T:  Bus=03 Lev=01 Prnt=01 Port=01 Cnt=01 Dev#=  4\n"
    "P:  Vendor=0def ProdID=0001 Rev= 1.00\n"
    "S:  Product=Printer Text\n"
    "C:  #Ifs= 1 Cfg#= 1 Atr=c0 MxPwr=  2mA\n";

// Vendor and product lines are typed in other cases than the code writes.
const char kUsbMap[] =
    "# stand-in name list\n"
    "0ABC  Mapped Vendor \n"
    "\t0001  Not This Product\n"
    "\t12EF  Mapped Product\n"
    "0def  Printer Vendor\n"
    "\t0002  Not This One\n"
    "0fff  Next Vendor\n"
    "\t0001  Must Not Be Taken\n";

void LayUsbDevices()
{
    UsbDeviceList(kDeviceList);
    WriteFile("/usr/orva/etc.defaults/usb.map", kUsbMap);
    WriteFile("/tmp/usbtab",
              "usb1=1/1/1\n"
              "sdb=x/1/3\n"
              "lp0=x/3/4\n"
              "sdd=x/1/9\n"
              "sde=nothing\n");
}

}  // namespace

TEST(UsbDevGetInfo, FindsTheDeviceByBusAndNumber)
{
    LayUsbDevices();
    size_t mark = SyslogMark();
    ORVAUSBDEVINFO info;
    memset(&info, 0xA5, sizeof(info));
    ASSERT_EQ(ORVAUSBDevGetInfo("sdb", &info), 0);
    EXPECT_EQ(info.devClass, 2u);
    EXPECT_EQ(info.bus, 1);
    EXPECT_EQ(info.level, 1);
    EXPECT_EQ(info.devNum, 3);
    EXPECT_EQ(info.speed, 480);
    EXPECT_EQ(info.ifClass, 0x0e);
    EXPECT_EQ(info.ifSubClass, 0x1a);
    EXPECT_EQ(info.port, 2);
    EXPECT_EQ(info.vendorId, 0xabcu);
    EXPECT_EQ(info.productId, 0x12efu);
    EXPECT_EQ(info.nInterfaces, 2);
    EXPECT_STREQ(info.szDriver, "usb-storage");
    EXPECT_STREQ(info.szManufacturer, "Mapped Vendor");
    EXPECT_STREQ(info.szProduct, "Mapped Product");
    EXPECT_STREQ(info.szSerial, "SN0001");
    EXPECT_STREQ(info.szIdentity, "0abc:12ef:SN0001");
    // The "S:" line without text of the device before.
    EXPECT_TRUE(SyslogHas(mark, "usb_dev_get_info:<digits> fail to parse the line. [S:  <any>"));
}

TEST(UsbDevGetInfo, LastDeviceAndNameMapRules)
{
    LayUsbDevices();
    ORVAUSBDEVINFO info;
    // The list's last device has no interface line; no speed, no serial.
    ASSERT_EQ(ORVAUSBDevGetInfo("lp0", &info), 0);
    EXPECT_EQ(info.devClass, 4u);
    EXPECT_EQ(info.bus, 3);
    EXPECT_EQ(info.devNum, 4);
    EXPECT_EQ(info.speed, -1);
    EXPECT_EQ(info.nInterfaces, 1);
    EXPECT_STREQ(info.szManufacturer, "Printer Vendor");
    EXPECT_STREQ(info.szProduct, "Printer Text");  // the vendor has no such product
    EXPECT_STREQ(info.szIdentity, "");

    // The root hub's vendor is never looked up: the device's own texts.
    ASSERT_EQ(ORVAUSBDevGetInfo("usb1", &info), 0);
    EXPECT_EQ(info.devClass, 2u);
    EXPECT_STREQ(info.szManufacturer, "Stand-in Host Controller");
    EXPECT_STREQ(info.szProduct, "Stand-in Root Hub=2");  // the whole text after the first "="
    EXPECT_STREQ(info.szDriver, "hub");
    EXPECT_STREQ(info.szIdentity, "1d6b:0002:0000:00:1d.0");

    // Bus 1, number 9 is not in the list.
    EXPECT_EQ(ORVAUSBDevGetInfo("sdd", &info), -1);
}

TEST(UsbDevGetInfo, WantedDeviceLastInTheList)
{
    LayUsbDevices();
    // Bus 1, number 3 last and without interface lines, after a device of
    // another bus with the same number.
    UsbDeviceList("T:  Bus=01 Lev=00 Prnt=00 Port=00 Cnt=00 Dev#=  1 Spd=480  MxCh= 4\n"
                  "P:  Vendor=1d6b ProdID=0002 Rev= 3.10\n"
                  "I:* If#= 0 Alt= 0 #EPs= 1 Cls=09(hub  ) Sub=00 Prot=00 Driver=hub\n"
                  "\n"
                  "T:  Bus=02 Lev=01 Prnt=01 Port=05 Cnt=01 Dev#=  3 Spd=12   MxCh= 0\n"
                  "P:  Vendor=0aaa ProdID=0bbb Rev= 1.00\n"
                  "\n"
                  "T:  Bus=01 Lev=01 Prnt=01 Port=02 Cnt=01 Dev#=  3 Spd=5000 MxCh= 0\n"
                  "P:  Vendor=0abc ProdID=12ef Rev= 1.00\n"
                  "S:  SerialNumber=SN0002\n"
                  "C:* #Ifs= 1 Cfg#= 1 Atr=80 MxPwr=200mA\n");
    ORVAUSBDEVINFO info;
    ASSERT_EQ(ORVAUSBDevGetInfo("sdb", &info), 0);
    EXPECT_EQ(info.bus, 1);
    EXPECT_EQ(info.devNum, 3);
    EXPECT_EQ(info.speed, 5000);
    EXPECT_EQ(info.vendorId, 0xabcu);
    EXPECT_STREQ(info.szProduct, "Mapped Product");
    EXPECT_STREQ(info.szIdentity, "0abc:12ef:SN0002");
}

TEST(UsbDevGetInfo, Failures)
{
    LayUsbDevices();
    ORVAUSBDEVINFO info;

    OLIBCErrSet(0);
    size_t mark = SyslogMark();
    EXPECT_EQ(ORVAUSBDevGetInfo("sde", &info), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_TRUE(SyslogHas(mark, "ORVAUSBIGetNumByName(<digits>): format error, szValue = [nothing]"));
    EXPECT_TRUE(SyslogHas(mark, "ORVAUSBDevGetInfo: get devnum & busnum for [sde]"));

    mark = SyslogMark();
    EXPECT_EQ(ORVAUSBDevGetInfo("sdz", &info), -1);
    EXPECT_TRUE(SyslogHas(mark, "ORVAUSBIGetNumByName(<digits>): fail to get the value for key [sdz]"));

    OLIBCErrSet(0);
    EXPECT_EQ(ORVAUSBDevGetInfo(nullptr, &info), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);

    // A card reader without a card: no medium, at once.
    MakeDisk("/dev/sdb");
    mark = SyslogMark();
    FaultAdd(FK_OP_OPEN, "/dev/sdb", 1, ENOMEDIUM);
    EXPECT_EQ(ORVAUSBDevGetInfo("sdb", &info), -1);
    FaultClearAll();
    EXPECT_TRUE(SyslogTextsSince(mark).empty());
    EXPECT_EQ(ORVAUSBDevGetInfo("sdb", &info), 0);

    // No device list.
    OLIBCErrSet(0);
    ASSERT_EQ(umount("/proc/bus"), 0);
    EXPECT_EQ(ORVAUSBDevGetInfo("sdb", &info), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0900u);
}

TEST(UsbIGetNumByName, BusAndDeviceNumber)
{
    WriteFile("/tmp/usbtab", "sdb=x/1/3\nsdc=usb2/12/105\nsdd=1/3\nsde=x/a/3\n");
    int bus = -1, dev = -1;
    ASSERT_EQ(ORVAUSBIGetNumByName("sdb", &bus, &dev), 0);
    EXPECT_EQ(bus, 1);
    EXPECT_EQ(dev, 3);
    ASSERT_EQ(ORVAUSBIGetNumByName("sdc", &bus, &dev), 0);
    EXPECT_EQ(bus, 12);
    EXPECT_EQ(dev, 105);
    EXPECT_EQ(ORVAUSBIGetNumByName("sdd", &bus, &dev), -1);  // one "/" only
    EXPECT_EQ(ORVAUSBIGetNumByName("sde", &bus, &dev), -1);  // not a number
    size_t mark = SyslogMark();
    EXPECT_EQ(ORVAUSBIGetNumByName("sdb", nullptr, &dev), -1);
    EXPECT_TRUE(SyslogHas(mark, "ORVAUSBIGetNumByName(<digits>): parameter error"));
}

TEST(UsbDevLookup, RootHubAndMissingMap)
{
    char szVendor[8] = "keep";
    char szProduct[8] = "keep";
    // No map at all: the root-hub vendor answers without opening it.
    EXPECT_EQ(ORVAUSBDevLookup(0x1d6b, szVendor, sizeof(szVendor), 2, szProduct, sizeof(szProduct)), 0);
    EXPECT_STREQ(szVendor, "keep");
    OLIBCErrSet(0);
    EXPECT_EQ(ORVAUSBDevLookup(0xabc, szVendor, sizeof(szVendor), 2, szProduct, sizeof(szProduct)), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0900u);

    WriteFile("/usr/orva/etc.defaults/usb.map", kUsbMap);
    // Names cut to the buffers; an unknown vendor leaves them.
    EXPECT_EQ(ORVAUSBDevLookup(0xabc, szVendor, sizeof(szVendor), 0x12ef, szProduct, sizeof(szProduct)), 0);
    EXPECT_STREQ(szVendor, "Mapped ");
    EXPECT_STREQ(szProduct, "Mapped ");
    EXPECT_EQ(ORVAUSBDevLookup(0x1234, szVendor, sizeof(szVendor), 1, szProduct, sizeof(szProduct)), -1);
    EXPECT_STREQ(szVendor, "Mapped ");
}

TEST(UsbIsCardReader, RealPathAgainstTheTable)
{
    SysBlockDeviceLink("sdc", "/sys/block/.devices/platform/sdcard/host0/target0");
    SysBlockDeviceLink("sdb", "/sys/block/.devices/platform/usb/host1/target1");
    // Missing table: no reader.
    EXPECT_EQ(ORVAUSBIsCardReader("sdc"), 0);
    WriteFile("/tmp/cardreader", "/block/.devices/platform/sdcard\n");
    EXPECT_EQ(ORVAUSBIsCardReader("sdc"), 1);
    EXPECT_EQ(ORVAUSBIsCardReader("sdb"), 0);
    EXPECT_EQ(ORVAUSBIsCardReader("sdd"), 0);  // no such disk
    EXPECT_EQ(ORVAUSBIsCardReader(nullptr), 0);
    // An empty first line names no device (it would match every disk).
    WriteFile("/tmp/cardreader", "\n/block/.devices/platform/sdcard\n");
    EXPECT_EQ(ORVAUSBIsCardReader("sdc"), 0);
}

TEST(SataDevEnum, FirstTokenLongerThanOneCharacter)
{
    EXPECT_EQ(ORVASataDevEnum(), 0);  // no table
    struct Case {
        const char *szTable;
        int expected;
    } cases[] = {
        {"", 0},
        {"\n\n", 0},
        {"h\n", 0},
        {"h=1\nx y\n", 0},
        {"h\nhdc\n", 1},
        {"hdc=1/2", 1},
    };
    for (const Case &c : cases) {
        WriteFile("/tmp/satatab", c.szTable);
        EXPECT_EQ(ORVASataDevEnum(), c.expected) << c.szTable;
    }
}
