// Port kinds of disks and the disks on a kind of port.
#include <string>
#include <vector>

#include "orva/storage.h"
#include "sandbox/disk_harness.h"
#include "sandbox/harness.h"

using namespace orvatest;

namespace {

// Checks which port kind a disk name maps to and which existing disks are listed for a kind. The
// tests write the usbportcfg mask to the defaults file, or leave it out, and create disk images
// for the listing to find. The mask is read again until a read succeeds and is then kept for the
// process, so a test that expects a missing mask counts on no earlier test having loaded one in
// the same process.
const char kDefaults[] = "/etc.defaults/orvainfo.conf";

std::vector<std::string> Items(const OLIBSZLIST *psl)
{
    std::vector<std::string> out;
    for (int i = 0; i < psl->nItem; i++) {
        out.push_back(psl->item[i]);
    }
    return out;
}

// Keeps the pointer itself because the push and the listing take its address and so can replace
// it. The destructor frees whatever it holds at the end, also after a failed ASSERT.
struct ListGuard {
    OLIBSZLIST *psl = OLIBCSzListAlloc(512);
    ~ListGuard() { OLIBCSzListFree(psl); }
};

}  // namespace

TEST(ExternalDiskPortCheck, ByNamePrefix)
{
    // 0x6 sets bits 1 and 2, for sdb and sdc, yet sdq is expected as kind 4 too: the name prefix
    // decides, not the mask.
    WriteFile(kDefaults, "unique=\"orvatech_powerpc_x1\"\nusbportcfg=\"0x6\"\n");
    struct Case {
        const char *szPath;
        int kind;
    } const cases[] = {
        {"/dev/sdb1", 4}, {"sdc", 4},        {"/dev/sdq", 4},           {"/dev/hda1", 1}, {"hdb", 1},
        {"/dev/md0", 0},  {"/dev/loop3", 0}, {"/dev/orvaboot", 5},      {"/dev/orvaboot2", 5},
        {"orvaboot1", 5}, {"/dev/vg1/volume_1", 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ORVAExternalDiskPortCheck(c.szPath), c.kind) << c.szPath;
    }
    size_t mark = SyslogMark();
    EXPECT_EQ(ORVAExternalDiskPortCheck(nullptr), 0);
    EXPECT_TRUE(SyslogHas(mark, "external_disk_port_check:<digits> device path should not be NULL"));
}

TEST(ExternalDiskPortCheck, WithoutTheUsbPortMask)
{
    WriteFile(kDefaults, "unique=\"orvatech_powerpc_x1\"\n");
    size_t mark = SyslogMark();
    EXPECT_EQ(ORVAExternalDiskPortCheck("/dev/sdb1"), 0);
    EXPECT_EQ(ORVAExternalDiskPortCheck("/dev/hda"), 0);
    // This name is answered without the mask, so the two expected log lines come from sdb1 and
    // hda.
    EXPECT_EQ(ORVAExternalDiskPortCheck("/dev/orvaboot"), 5);
    std::vector<std::string> lines = SyslogTextsSince(mark);
    ASSERT_EQ(lines.size(), 2u);  // logged on every call that needs it
    for (const std::string &line : lines) {
        EXPECT_TRUE(TextMatches("external_usb_port_mask:<digits> Get usbportcfg key from "
                                "/etc.defaults/orvainfo.conf Error",
                                line))
            << line;
    }
    // Once it can be read it is kept for the process.
    WriteFile(kDefaults, "usbportcfg=\"0x2\"\n");
    EXPECT_EQ(ORVAExternalDiskPortCheck("/dev/sdb1"), 4);
    WriteFile(kDefaults, "");
    EXPECT_EQ(ORVAExternalDiskPortCheck("/dev/sdb1"), 4);
}

TEST(ExternalDiskPortEnum, ExistingDisksOfTheMask)
{
    WriteFile(kDefaults, "usbportcfg=\"0x16\"\n");  // b, c, e
    MakeImage("/dev/sdb", 4096);
    MakeImage("/dev/sdd", 4096);  // not in the mask
    MakeImage("/dev/sde", 4096);
    MakeImage("/dev/hda", 4096);
    MakeImage("/dev/hdb", 4096);  // internal disks: only hda is looked for
    ListGuard list;
    // Pushed first but expected last: the listing adds to the caller's list and leaves it sorted.
    // sdc is in the mask as well but has no image, so it is left out.
    ASSERT_GE(OLIBCSzListPush(&list.psl, "sdz"), 0);
    ASSERT_EQ(ORVAExternalDiskPortEnum(4, &list.psl), 0);
    EXPECT_EQ(Items(list.psl), (std::vector<std::string>{"sdb", "sde", "sdz"}));
    EXPECT_EQ(list.psl->sortMode, 1);

    ListGuard internal;
    ASSERT_EQ(ORVAExternalDiskPortEnum(1, &internal.psl), 0);
    EXPECT_EQ(Items(internal.psl), (std::vector<std::string>{"hda"}));
}

TEST(ExternalDiskPortEnum, EmptyMaskAndFailures)
{
    // A mask of 0 is a valid answer, unlike a missing key: the listing succeeds and adds nothing,
    // although sda exists.
    WriteFile(kDefaults, "usbportcfg=\"0\"\n");
    MakeImage("/dev/sda", 4096);
    ListGuard list;
    ASSERT_EQ(ORVAExternalDiskPortEnum(4, &list.psl), 0);
    EXPECT_EQ(list.psl->nItem, 0);

    size_t mark = SyslogMark();
    EXPECT_EQ(ORVAExternalDiskPortEnum(2, &list.psl), -1);
    EXPECT_TRUE(SyslogHas(mark, "external_disk_port_enum:<digits> disk port type doesn't exist"));
    EXPECT_EQ(ORVAExternalDiskPortEnum(4, nullptr), -1);
    EXPECT_TRUE(SyslogHas(mark, "external_disk_port_enum:<digits> device name list can not be NULL"));
}

TEST(ExternalDiskPortEnum, WithoutTheUsbPortMask)
{
    // Kind 1 fails without the mask too, although the mask does not choose its disk: 0x16 has no
    // bit 0, yet hda is listed above.
    ListGuard list;
    size_t mark = SyslogMark();
    EXPECT_EQ(ORVAExternalDiskPortEnum(1, &list.psl), -1);
    EXPECT_TRUE(SyslogHas(mark, "external_usb_port_mask:<digits> Get usbportcfg key from "
                                "/etc.defaults/orvainfo.conf Error"));
}
