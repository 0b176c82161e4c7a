// Putting a service on another volume: its data moves (or is copied to an
// external disk) and its link follows.
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "orva/error.h"
#include "svcdata_fixture.h"

using namespace orvatest;
using namespace svcdatatest;

namespace {

constexpr char kOld[] = "/volume1/@database/mysql";
constexpr char kLink[] = "/var/services/mysql";

// The service's data on "/volume1", linked.
void LayData(size_t cbBig = 3000)
{
    WriteFile(std::string(kOld) + "/ibdata1", std::string(cbBig, 'i'));
    WriteFile(std::string(kOld) + "/shop/orders.frm", "orders");
    Link(kLink, kOld);
}

void ExpectDataAt(const std::string &folder, size_t cbBig = 3000)
{
    EXPECT_EQ(ReadFile(folder + "/ibdata1"), std::string(cbBig, 'i')) << folder;
    EXPECT_EQ(ReadFile(folder + "/shop/orders.frm"), "orders") << folder;
}

}  // namespace

TEST(ServiceSetMove, DatabaseToAnotherVolume)
{
    LayWorld();
    LayData();
    ASSERT_EQ(ORVAServiceSet(ORVA_SERVICE_MYSQL, "/volume2"), 0);
    EXPECT_TRUE(IsDir("/volume2/@database"));
    ExpectDataAt("/volume2/@database/mysql");
    EXPECT_FALSE(IsDir(kOld));
    EXPECT_EQ(LinkOf(kLink), "/volume2/@database/mysql");

    // Already there: nothing moves, the link stays.
    ASSERT_EQ(ORVAServiceSet(ORVA_SERVICE_MYSQL, "/volume2"), 0);
    ExpectDataAt("/volume2/@database/mysql");
    EXPECT_EQ(LinkOf(kLink), "/volume2/@database/mysql");
}

TEST(ServiceSetMove, DataLargerThanTheFreeSpace)
{
    Layout layout;
    layout.vol2Options = "size=64k";
    LayWorld(layout);
    // One byte more than the 16 free pages of "/volume2".
    LayData(16 * kPage - 6 + 1);
    const size_t mark = SyslogMark();
    OLIBCErrSet(0);
    EXPECT_EQ(ORVAServiceSet(ORVA_SERVICE_MYSQL, "/volume2"), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x2500u);
    EXPECT_TRUE(
        SyslogHas(mark, "service_volume_change:<digits> Failed to get check free space. [Volume /volume2] "));
    ExpectDataAt(kOld, 16 * kPage - 6 + 1);
    EXPECT_EQ(ORVAServiceDirIsEmpty("/volume2/@database/mysql"), 1);
    EXPECT_EQ(LinkOf(kLink), kOld);
}

TEST(ServiceSetMove, ToUsbOnlyOnceTheWholeCopyIsThere)
{
    Layout layout;
    layout.fUsb = true;
    LayWorld(layout);
    LayData();
    // The copy of one file fails: the source stays whole, no partial copy.
    const int id = FaultAdd(FK_OP_WRITE, "/volumeUSB1/usbshare/*/orders.frm", 1, EIO, 0);
    EXPECT_EQ(ORVAServiceSet(ORVA_SERVICE_MYSQL, "/volumeUSB1/usbshare"), -1);
    EXPECT_GT(FaultHits(id), 0u);
    FaultClearAll();
    ExpectDataAt(kOld);
    EXPECT_FALSE(FileExists("/volumeUSB1/usbshare/@database/mysql/ibdata1"));
    EXPECT_FALSE(IsDir("/volumeUSB1/usbshare/@database/@tmp/mysql"));
    EXPECT_EQ(LinkOf(kLink), kOld);

    ASSERT_EQ(ORVAServiceSet(ORVA_SERVICE_MYSQL, "/volumeUSB1/usbshare"), 0);
    ExpectDataAt("/volumeUSB1/usbshare/@database/mysql");
    EXPECT_FALSE(IsDir(kOld));
    EXPECT_EQ(LinkOf(kLink), "/volumeUSB1/usbshare/@database/mysql");
}

TEST(ServiceSetMove, NoSourceFolder)
{
    LayWorld();
    // Not linked: the folder is made and linked.
    ASSERT_EQ(ORVAServiceSet(ORVA_SERVICE_MYSQL, "/volume2"), 0);
    EXPECT_EQ(OwnerOf("/volume2/@database"), (Owner{1024, 100, 0755}));
    EXPECT_EQ(OwnerOf("/volume2/@database/mysql"), (Owner{1024, 100, 0755}));
    EXPECT_EQ(LinkOf(kLink), "/volume2/@database/mysql");

    // Linked on "/volume2" with nothing under the record's folder there:
    // the change only makes the folder on the new volume.
    ORVASERVICEINFO info;
    ASSERT_EQ(ORVAServiceSettingGet(ORVA_SERVICE_MYSQL, &info), 1);
    rmdir("/volume2/@database/mysql");
    EXPECT_EQ(ORVAServiceVolumeChange(&info, "/volume1"), 0);
    EXPECT_TRUE(IsDir("/volume1/@database/mysql"));
}

TEST(ServiceVolumeChange, Refusals)
{
    LayWorld();
    LayData();
    ORVASERVICEINFO info;
    ASSERT_EQ(ORVAServiceSettingGet(ORVA_SERVICE_MYSQL, &info), 1);
    struct Case {
        const char *szVol;
        const char *szLine;
    } cases[] = {
        {nullptr, "service_volume_change:<digits> Invaild Argument (((void *)0) != szNewVolume)=[0]"},
        {"", "service_volume_change:<digits> Invaild Argument (0 != *szNewVolume)=[0]"},
        {"/srv", "service_volume_change:<digits> Failed to check volume type: newpath = /srv [0x0D00 <any>]"},
    };
    for (const Case &c : cases) {
        const size_t mark = SyslogMark();
        EXPECT_EQ(ORVAServiceVolumeChange(&info, c.szVol), -1);
        EXPECT_TRUE(SyslogHas(mark, c.szLine)) << c.szLine;
    }
    ExpectDataAt(kOld);
    EXPECT_EQ(ORVAServiceVolumeChange(nullptr, "/volume2"), -1);

    // A shared folder moves with its share: nothing to do here.
    ORVASERVICEINFO photo;
    ASSERT_GE(ORVAServiceSettingGet(ORVA_SERVICE_PHOTO, &photo), 0);
    EXPECT_EQ(ORVAServiceVolumeChange(&photo, "/volume2"), 0);
}
