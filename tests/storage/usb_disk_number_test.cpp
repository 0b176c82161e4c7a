// Numbers of external disks from the GUID tables and number maps.
#include <string>

#include "orva/storage.h"
#include "sandbox/harness.h"

using namespace orvatest;

namespace {

// The lookup takes two steps: disk name to GUID in a table under /tmp, then GUID to number in a
// map under /usr/orva/etc. Port kind 4 reads the USB pair and 2 the eSATA pair, so a disk laid in
// one pair must stay unknown to the other kind.
void LayNumberTables()
{
    // The quoted GUID of sdb must match the bare guid-b in the map.
    WriteFile("/tmp/usbguidtab", "sdb=\"guid-b\"\nsdc=guid-unmapped\nsdd=\n");
    // x=guid-b stands before 2=guid-b, so sdb gives 2 only when the lookup goes on past a key that
    // is no number.
    WriteFile("/usr/orva/etc/usbno_guid.map", "1=guid-a\nx=guid-b\n2=guid-b\n3=guid-c\n");
    WriteFile("/tmp/esataguidtab", "hdc=guid-s\n");
    WriteFile("/usr/orva/etc/esatano_guid.map", "1=guid-s\n");
}

}  // namespace

TEST(DiskDevGetPostfixNumber, NumbersByPortKind)
{
    LayNumberTables();
    struct Case {
        const char *szDisk;
        int portKind;
        int result;
        int number;
        uint32_t code;  // 0: not looked at
    } cases[] = {
        {"sdb", 4, 0, 2, 0},        // "x" is no number
        {"hdc", 2, 0, 1, 0},
        {"hdc", 4, -1, -1, 0x2000},  // no GUID in the USB table
        {"sdb", 2, -1, -1, 0x2000},
        {"sde", 4, -1, -1, 0x2000},
        {"sdd", 4, -1, -1, 0x2000},  // an empty GUID
        {"sdc", 4, -1, -1, 0},       // not in the map
    };
    for (const Case &c : cases) {
        // No case expects 7, so a -1 afterwards proves that the failing call wrote the output.
        int number = 7;
        OLIBCErrSet(0);
        EXPECT_EQ(ORVADiskDevGetPostfixNumber(c.szDisk, &number, c.portKind), c.result) << c.szDisk;
        EXPECT_EQ(number, c.number) << c.szDisk;
        if (c.code != 0) {
            EXPECT_EQ(OLIBCErrGet(), c.code) << c.szDisk;
        }
    }
}

TEST(DiskDevGetPostfixNumber, UnsupportedPortKindAndArguments)
{
    LayNumberTables();
    int number = 7;
    size_t mark = SyslogMark();
    EXPECT_EQ(ORVADiskDevGetPostfixNumber("sdb", &number, 3), -1);
    EXPECT_EQ(number, -1);
    EXPECT_TRUE(SyslogHas(mark, "disk_dev_get_postfix_number:<digits> DISK_PORT_TYPE unsupported 3"));

    OLIBCErrSet(0);
    EXPECT_EQ(ORVADiskDevGetPostfixNumber(nullptr, &number, 4), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_EQ(ORVADiskDevGetPostfixNumber("sdb", nullptr, 4), -1);
}

TEST(DiskGuidGetPostfixNumber, MapLookups)
{
    int number = 7;
    // This call has to come before LayNumberTables, which would create the map.
    EXPECT_EQ(ORVADiskGuidGetPostfixNumber("guid-a", &number, 4), -1);  // no map
    EXPECT_EQ(number, -1);
    LayNumberTables();
    EXPECT_EQ(ORVADiskGuidGetPostfixNumber("guid-c", &number, 4), 0);
    EXPECT_EQ(number, 3);
    // guid-s is only in the eSATA map: kind 4 fails and overwrites the earlier 3 with -1, kind 2
    // finds 1.
    EXPECT_EQ(ORVADiskGuidGetPostfixNumber("guid-s", &number, 4), -1);
    EXPECT_EQ(number, -1);
    EXPECT_EQ(ORVADiskGuidGetPostfixNumber("guid-s", &number, 2), 0);
    EXPECT_EQ(number, 1);
    size_t mark = SyslogMark();
    EXPECT_EQ(ORVADiskGuidGetPostfixNumber("guid-s", &number, 8), -1);
    EXPECT_TRUE(SyslogHas(mark, "disk_guid_get_postfix_number:<digits> DISK_PORT_TYPE unsupported 8"));
}
