// Moving a share to another volume with the share set: the old share
// forbidden while its data is copied into the new volume's "@tmp", the new
// record committed, the copy moved into place; a failed copy or move loses
// nothing.
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "share/ea_test_util.h"
#include "orva/copy.h"
#include "orva/error.h"
#include "orva/share_set.h"
#include "sandbox/sleep_harness.h"
#include "share_set_data_util.h"
#include "shareset/share_set_test_util.h"
#include "storage/space_enum_fixture.h"

using namespace sharesettest;
using orvatest::FileExists;
using orvatest::ReadFile;

namespace {

constexpr char kDuring[] = "/tmp/during.conf";

bool LoopDevicesUsable()
{
    const int fd = open("/dev/loop-control", O_RDWR | O_CLOEXEC);
    if (fd >= 0) {
        close(fd);
        return true;
    }
    return errno == ENOENT;  // the harness makes the node when it is missing
}

// "/volume1" and "/volume2" as ext4 file systems of their own, so that a
// rename between them fails with EXDEV as on the appliance.
void ExtVolumes()
{
    for (const char *szVol : {"/volume1", "/volume2"}) {
        orvatest::Unmount(szVol);
        const std::string image = std::string("/tmp/") + (szVol + 1) + ".img";
        orvatest::MakeExtImage(image, 32u << 20);
        const std::string dev = orvatest::LoopAttach(image);
        ASSERT_FALSE(dev.empty());
        orvatest::MountDevice(dev, szVol, "ext4");
    }
}

// "x" on "/volume1" with media indexing, its data laid; the ACL tool keeps
// the smb.conf of its first call (during the copy).
World LayMoveWorld()
{
    World w = LayWorld(Section("x", "/volume1/x", "\tmediaindex=yes\n"), "supportmediaservice=\"yes\"\n");
    LayData("/volume1/x");
    orvatest::FakeProgram acl;
    acl.script = std::string("[ -e ") + kDuring + " ] || cp /usr/orva/etc/smb.conf " + kDuring + "\n";
    orvatest::InstallFakeProgram(kAclTool, acl);
    sharetest::OpenAndDump();
    orvatest::SleepSwitch(true);  // the second the forbidden mode waits
    return w;
}

}  // namespace

TEST(ShareSetMove, AcrossVolumesThroughTheForbiddenMode)
{
    if (!LoopDevicesUsable()) {
        GTEST_SKIP() << "loop devices (/dev/loop-control) are not available";
    }
    const World w = LayMoveWorld();
    ExtVolumes();
    if (HasFatalFailure()) {
        return;
    }
    LayData("/volume1/x");
    ASSERT_EQ(rename("/volume1/x", "/volume2/probe"), -1);
    ASSERT_EQ(errno, EXDEV);
    const auto data = Tree("/volume1/x");

    const ino_t cache = InodeOf("/tmp/.db.orvashare.2661");
    ORVASHARE rec = Record("x", "/volume2/x", ORVA_SHARE_MEDIAINDEX);
    ASSERT_EQ(ORVAShareSet("x", &rec, nullptr), 0) << std::hex << OLIBCErrGet();
    // The copy's own look-ups found the cache current: nobody rebuilt it
    // under the change's handle.
    EXPECT_EQ(InodeOf("/tmp/.db.orvashare.2661"), cache);

    // During the copy the old share refused everybody.
    const std::string during = ReadFile(kDuring);
    EXPECT_NE(during.find("[x]\n"), std::string::npos) << during;
    EXPECT_NE(during.find("\tforbidden=nobody,nobody\n\tinvalid users=nobody,@users,nobody\n"), std::string::npos)
        << during;
    EXPECT_NE(during.find("\tpath=/volume1/x\n"), std::string::npos) << during;

    EXPECT_EQ(Tree("/volume2/x"), data);
    EXPECT_EQ(orvatest::FileMode("/volume2/x"), 0777u);
    EXPECT_FALSE(FileExists("/volume1/x"));
    EXPECT_FALSE(FileExists("/volume2/@tmp/x"));
    EXPECT_EQ(Stored("x"), "x /volume2/x \"\" status=0x20 key=32");
    const std::string conf = ReadFile(sharetest::kSmbConf);
    EXPECT_EQ(conf.find("forbidden"), std::string::npos) << conf;
    if (sharetest::TestparmAvailable()) {
        const auto shares = sharetest::Testparm(sharetest::kSmbConf);
        ASSERT_EQ(shares.count("x"), 1u);
        EXPECT_EQ(shares.at("x").path, "/volume2/x");
    }
    // The media indexer learns of the folder at its new place (beside the
    // move's own rename notice).
    const std::vector<std::string> add = {"/usr/orva/bin/orvaindex", "-A", "/volume2/x"};
    bool fAdded = false;
    for (size_t n = 1; n <= 3 && !fAdded; n++) {
        for (const orvatest::FakeCall &call : eatest::WaitForCalls("/usr/orva/bin/orvaindex", n)) {
            fAdded = fAdded || call.argv == add;
        }
    }
    EXPECT_TRUE(fAdded);
    if (!sharetest::TestparmAvailable()) {
        GTEST_SKIP() << "testparm (Debian package samba-common-bin) is missing: smb.conf not read back";
    }
}

// A copy that fails half-way, or a move into place that fails, loses
// nothing: the source stays byte for byte and the record keeps its path
// (the share stays forbidden until the next successful change).
TEST(ShareSetMove, FailedMoveLosesNothing)
{
    struct Case {
        const char *szWhat;
        FkOp op;
        const char *szPattern;
        uint32_t err;
        bool fStagedKept;
        bool fCancel;  // the caller's copy options cancel
    } cases[] = {
        {"write in the copy", FK_OP_WRITE, "/volume2/@tmp/x/sub/*", 0x3B00, false, false},
        {"rename into place", FK_OP_RENAME, "/volume2/@tmp/x", 0x3A00, true, false},
        {"cancelled", FK_OP_WRITE, "", 0x3B00, false, true},
    };
    const World w = LayMoveWorld();
    const auto data = Tree("/volume1/x");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.szWhat);
        ORVASHARE rec = Record("x", "/volume2/x", ORVA_SHARE_MEDIAINDEX);
        const size_t mark = orvatest::SyslogMark();
        if (!c.fCancel) {
            orvatest::FaultAdd(c.op, c.szPattern, 1, EIO);
        }
        ORVACOPYOPT opt = {};
        opt.pfnCancel = [] { return 1; };
        OLIBCErrSet(0);
        EXPECT_EQ(ORVAShareSet("x", &rec, c.fCancel ? &opt : nullptr), -1);
        orvatest::FaultClearAll();
        EXPECT_EQ(OLIBCErrGet(), c.err);
        EXPECT_EQ(Tree("/volume1/x"), data);
        EXPECT_FALSE(FileExists("/volume2/x"));
        EXPECT_EQ(Stored("x"), "x /volume1/x \"\" status=0x28 key=32");
        EXPECT_EQ(FileExists("/volume2/@tmp/x"), c.fStagedKept);
        if (c.fStagedKept) {
            EXPECT_EQ(Tree("/volume2/@tmp/x"), data);
            EXPECT_TRUE(
                orvatest::SyslogHas(mark,
                                    "share_set_modify:<digits> Share [x]: the copied data stays at [/volume2/@tmp/x]"));
        }
        EXPECT_NE(ReadFile(sharetest::kSmbConf).find("\tpath=/volume1/x\n"), std::string::npos);
        system("rm -rf /volume2/@tmp/x");
    }
    // The next successful change ends the forbidden mode.
    ORVASHARE rec = Record("x", "/volume2/x", ORVA_SHARE_MEDIAINDEX);
    ASSERT_EQ(ORVAShareSet("x", &rec, nullptr), 0) << std::hex << OLIBCErrGet();
    EXPECT_EQ(Tree("/volume2/x"), data);
    EXPECT_EQ(Stored("x"), "x /volume2/x \"\" status=0x20 key=32");
    EXPECT_EQ(ReadFile(sharetest::kSmbConf).find("forbidden"), std::string::npos);
}

// Before data moves, the arrays of the new path's space that take the
// write-bio switch (RAID 5 and 6) get "0"; a switch that cannot be written
// is only logged.
TEST(ShareSetWriteBio, Raid5And6ArraysOnlyAndFailuresOnlyLogged)
{
    const World w = LayWorld(Section("x", "/volume1/x"));
    orvatest::MkdirP("/volume1/x");
    sharetest::OpenAndDump();
    struct Case {
        int md;
        int mdLevel;
        const char *szMapLevel;
        const char *szExpected;
    };
    int n = 0;
    std::string path = "/volume1/x";
    for (const Case &c : {Case{3, 5, "raid5", "0\n"}, Case{4, 6, "raid6", "0\n"}, Case{5, 1, "raid1", "1\n"}}) {
        SCOPED_TRACE(c.szMapLevel);
        // "/volume1" on this array alone.
        const std::string file = "/sys/block/md" + std::to_string(c.md) + "/md/writebio";
        orvatest::PortConfig();
        orvatest::LiveArray(c.md, {"hdb" + std::to_string(c.md), "hdc" + std::to_string(c.md)}, 1ull << 30, c.mdLevel);
        orvatest::WriteMap(orvatest::MapArraySpace("md" + std::to_string(c.md), "/volume1", c.szMapLevel));
        orvatest::WriteFile(file, "1\n", 0644);
        path = "/volume1/x" + std::to_string(n++);
        ORVASHARE rec = Record("x", path.c_str());
        ASSERT_EQ(ORVAShareSet("x", &rec, nullptr), 0) << std::hex << OLIBCErrGet();
        EXPECT_EQ(ReadFile(file), c.szExpected);
        if (c.md == 3) {
            // A kernel without the switch: the change goes on.
            ASSERT_EQ(unlink(file.c_str()), 0);
            const size_t mark = orvatest::SyslogMark();
            ORVASHARE again = Record("x", "/volume1/y");
            ASSERT_EQ(ORVAShareSet("x", &again, nullptr), 0) << std::hex << OLIBCErrGet();
            EXPECT_TRUE(orvatest::SyslogHas(
                mark, "share_set_modify:<digits> Failed to Check and Set write bio of share[/volume1/y]"));
            EXPECT_EQ(Stored("x"), "x /volume1/y \"\" status=0x0 key=32");
            ORVASHARE back = Record("x", path.c_str());
            ASSERT_EQ(ORVAShareSet("x", &back, nullptr), 0) << std::hex << OLIBCErrGet();
        }
    }
}

TEST(ShareSetWriteBio, VolumeWithoutSpaceOnlyLogged)
{
    // An external disk's volume has no storage space.
    const World w = LayWorld(Section("usb", "/volumeUSB1/docs"));
    orvatest::MkdirP("/volumeUSB1/docs");
    sharetest::OpenAndDump();
    const size_t mark = orvatest::SyslogMark();
    ORVASHARE rec = Record("usb", "/volumeUSB1/docs2");
    ASSERT_EQ(ORVAShareSet("usb", &rec, nullptr), 0) << std::hex << OLIBCErrGet();
    EXPECT_TRUE(
        orvatest::SyslogHas(mark,
                            "share_set_write_bio_disable:<digits> Failed to get space info of path[/volumeUSB1]"));
    EXPECT_TRUE(
        orvatest::SyslogHas(mark,
                            "share_set_modify:<digits> Failed to Check and Set write bio of share[/volumeUSB1/docs2]"));
    EXPECT_EQ(Stored("usb"), "usb /volumeUSB1/docs2 \"\" status=0x0 key=32");
    EXPECT_TRUE(FileExists("/volumeUSB1/docs2"));
}
