// The snapshot-origin layer: its row in the layer table, the device-mapper
// devices ("/sbin/dmsetup" is a recording stand-in that makes and removes
// "/dev/mapper/<name>") and the switches over every volume.
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "orva/storage.h"
#include "sandbox/disk_harness.h"
#include "sandbox/harness.h"
#include "sandbox/raid_harness.h"
#include "storage/space_enum_fixture.h"
#include "storage/vspace_fixture.h"

using namespace orvatest;

namespace {

using Args = std::vector<std::string>;

// Here $1 is the operation and $2 the device name. Create makes a real block node, so code that
// looks for the device finds one; reload, suspend and resume match no branch and do nothing.
const char kScript[] =
    "case \"$1\" in\n"
    "create) mkdir -p /dev/mapper && mknod \"/dev/mapper/$2\" b 253 0 ;;\n"
    "remove) rm -f \"/dev/mapper/$2\" ;;\n"
    "esac\n";

// Takes the configuration by value and replaces its script, so callers set just the exit codes.
// Installing again also starts a new call record, which the tests with several phases rely on when
// they count calls.
void Dmsetup(FakeProgram cfg = FakeProgram())
{
    cfg.script = kScript;
    InstallFakeProgram("/sbin/dmsetup", cfg);
}

// The operation and name of each call.
std::vector<Args> DmCalls()
{
    std::vector<Args> v;
    for (const FakeCall &c : FakeProgramCalls("/sbin/dmsetup")) {
        // Skips argv[0], the program itself.
        v.emplace_back(c.argv.begin() + 1, c.argv.end());
    }
    return v;
}

// Support is read from the defaults file and the switch from the one in /etc; creating a layer
// needs "yes" in both.
void Settings(const char *szSupport, const char *szEnable)
{
    WriteFile("/etc.defaults/orvainfo.conf", std::string("supportsnapshot=\"") + szSupport + "\"\n");
    WriteFile("/etc/orvainfo.conf", std::string("enable_snapshot_origin=\"") + szEnable + "\"\n");
}

// "/dev/md2", 1 GiB: 2097152 sectors.
void Md2()
{
    MdArray array;
    array.cbSize = 1ull << 30;
    MdNode("/dev/md2", array, kMdMajor, 2);
}

ORVASPACEINFO *Volume1()
{
    return MakeSpace("/dev/md2", "/volume1", ORVA_SPACE_TYPE_VOLUME, 3);
}

std::string Status()
{
    return FileExists("/tmp/vspace_layer.status") ? ReadFile("/tmp/vspace_layer.status") : "";
}

std::string Key()
{
    // Zeroed first, so a key that yields nothing reads as "".
    char sz[16] = {};
    OLIBCFileGetKeyValue("/etc/orvainfo.conf", "enable_snapshot_origin", sz, sizeof(sz), 0);
    return sz;
}

}  // namespace

// Follows one layer through its life: the mount path /volume1 gives the name vol1-origin, and the
// resulting device must show up alike in the status line, the space record and szOut. The delete
// has to undo all of these.
TEST(SnapshotOriginLayer, CreateThenDeleteOnABareVolume)
{
    Settings("yes", "yes");
    Md2();
    Dmsetup();
    ORVASPACEINFO *pSpace = Volume1();
    char szOut[128] = {};
    ASSERT_EQ(ORVAVirtualSpaceCreate(pSpace, VSPACE_LAYER_TYPE_SNAPSHOT_ORG, nullptr, szOut, sizeof(szOut)), 0);
    std::vector<FakeCall> calls = FakeProgramCalls("/sbin/dmsetup");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(Args(calls[0].argv.begin() + 1, calls[0].argv.end()), (Args{"create", "vol1-origin"}));
    // The table goes in on stdin, not as an argument. It maps from sector 0 over the full length
    // of the volume: 1 GiB / 512 = 2097152 sectors.
    EXPECT_EQ(calls[0].stdinData, "0 2097152 snapshot-origin /dev/md2\n");
    EXPECT_EQ(Status(), "/dev/md2=\"SPACE:/dev/md2,SNAPSHOT_ORG:/dev/mapper/vol1-origin,REFERENCE:/volume1\"\n");
    EXPECT_STREQ(pSpace->szSnapOriginDev, "/dev/mapper/vol1-origin");
    EXPECT_STREQ(pSpace->szTopLayerDev, "/dev/mapper/vol1-origin");
    EXPECT_STREQ(szOut, "/dev/mapper/vol1-origin");

    ASSERT_EQ(ORVAVirtualSpaceDelete(pSpace, VSPACE_LAYER_TYPE_SNAPSHOT_ORG, szOut, sizeof(szOut)), 0);
    EXPECT_EQ(DmCalls(), (std::vector<Args>{{"create", "vol1-origin"}, {"remove", "vol1-origin"}}));
    // No layer is left, so the volume's entry is dropped instead of keeping only SPACE and
    // REFERENCE.
    EXPECT_EQ(Status(), "");
    EXPECT_STREQ(szOut, "/dev/md2");
    EXPECT_STREQ(pSpace->szSnapOriginDev, "");
    ORVASpaceInfoFree(pSpace);
}

// Only the first case gets as far as running dmsetup; the others are turned down beforehand, which
// cCalls checks. Missing support and a switched-off key share one error, 0xD100, while the LUN
// gets 0x0300, the code for a row that refuses can-do in the recording-table tests.
TEST(SnapshotOriginLayer, Refusals)
{
    Md2();
    ORVASPACEINFO *pSpace = Volume1();
    // Has the same device as the volume, so the type and the reference are what make the
    // difference.
    ORVASPACEINFO *pLun = MakeSpace("/dev/md2", "iqn.2000-01.com.example:t1", ORVA_SPACE_TYPE_ISCSI, 3);
    struct Case {
        const char *szName;
        const char *szSupport;
        const char *szEnable;
        int dmExit;
        ORVASPACEINFO *pSpace;
        uint32_t err;
        size_t cCalls;
    } cases[] = {
        {"failing dmsetup", "yes", "yes", 1, pSpace, 0x8100, 1},
        {"no support", "no", "yes", 0, pSpace, 0xD100, 0},
        {"not enabled", "yes", "no", 0, pSpace, 0xD100, 0},
        {"a LUN", "yes", "yes", 0, pLun, 0x0300, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.szName);
        Settings(c.szSupport, c.szEnable);
        FakeProgram cfg;
        cfg.exitCode = c.dmExit;
        Dmsetup(cfg);
        char szOut[128] = {};
        EXPECT_EQ(ORVAVirtualSpaceCreate(c.pSpace, VSPACE_LAYER_TYPE_SNAPSHOT_ORG, nullptr, szOut, sizeof(szOut)), -1);
        EXPECT_EQ(OLIBCErrGet(), c.err);
        EXPECT_EQ(FakeProgramCalls("/sbin/dmsetup").size(), c.cCalls);
        EXPECT_EQ(Status(), "");
        // The record must stay empty after a failure; the cases share one space, so a leftover
        // path would also reach the next case.
        EXPECT_STREQ(c.pSpace->szSnapOriginDev, "");
    }
    ORVASpaceInfoFree(pSpace);
    ORVASpaceInfoFree(pLun);
}

// The argument combines layers: 3 is 1 | 2, and one layer without an online resize is enough to
// make the answer 0.
TEST(SnapshotOriginLayer, OnlyItHasAnOnlineResize)
{
    EXPECT_EQ(ORVAVirtualSpaceLayersResizable(2), 1);
    EXPECT_EQ(ORVAVirtualSpaceLayersResizable(1), 0);
    EXPECT_EQ(ORVAVirtualSpaceLayersResizable(3), 0);
}

// A name exists only for "/volume" followed by a number above zero and nothing else: "/volume12"
// gives vol12-origin, while "/volume0" and "/volume3/x" give null. The device is that name under
// /dev/mapper.
TEST(SnapshotOriginDevice, NameTable)
{
    struct Case {
        const char *szReference;
        const char *szName;  // null: none
        const char *szDev;
    } cases[] = {
        {"/volume3", "vol3-origin", "/dev/mapper/vol3-origin"},
        {"/volume12", "vol12-origin", "/dev/mapper/vol12-origin"},
        {"/volume0", nullptr, nullptr},
        {"/volumeX1", nullptr, nullptr},
        {"/volume3/x", nullptr, nullptr},
        {"iqn.2000-01.com.example:target-1", nullptr, nullptr},
        {"", nullptr, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.szReference);
        char *szName = ORVASpaceSnapshotOriginNameGet(c.szReference);
        char *szDev = ORVASpaceSnapshotOriginDevGet(c.szReference);
        if (c.szName == nullptr) {
            EXPECT_EQ(szName, nullptr);
            EXPECT_EQ(szDev, nullptr);
        } else {
            EXPECT_STREQ(szName, c.szName);
            EXPECT_STREQ(szDev, c.szDev);
        }
        // Both getters hand over a string that the caller releases with this function; in the
        // cases without a name it is called with null.
        ORVASpaceSnapshotOriginNameFree(szName);
        ORVASpaceSnapshotOriginNameFree(szDev);
    }
    EXPECT_EQ(ORVASpaceSnapshotOriginNameGet(nullptr), nullptr);
}

// Three calls that must not reach dmsetup, as the empty call record at the end confirms.
TEST(SnapshotOriginDevice, CreateAndRemoveLeaveOthersAlone)
{
    Dmsetup();
    Md2();
    ORVASPACEINFO *pSpace = Volume1();
    strcpy(pSpace->szSnapOriginDev, "/dev/mapper/vol1-origin");
    // The record already names an origin device, so the create returns 0 without making one,
    // although this test never made the node.
    EXPECT_EQ(ORVASpaceSnapshotOriginCreate(pSpace, "/dev/md2"), 0);
    strcpy(pSpace->szSnapOriginDev, "/dev/mapper/vol7-origin");
    // The space is /volume1 but the record names vol7-origin. The mismatch is refused, and the
    // record is left as it is.
    EXPECT_EQ(ORVASpaceSnapshotOriginRemove(pSpace), -1);
    EXPECT_STREQ(pSpace->szSnapOriginDev, "/dev/mapper/vol7-origin");
    pSpace->szSnapOriginDev[0] = '\0';
    // A path with a blank would split the table line.
    EXPECT_EQ(ORVASpaceSnapshotOriginCreate(pSpace, "/dev/md2 snapshot-origin /dev/sda"), -1);
    EXPECT_STREQ(pSpace->szSnapOriginDev, "");
    EXPECT_TRUE(FakeProgramCalls("/sbin/dmsetup").empty());
    ORVASpaceInfoFree(pSpace);
}

// A resize loads a new table and then switches to it: device-mapper keeps a reloaded table
// inactive until the device is resumed, hence the order reload, suspend, resume.
TEST(SnapshotOriginDevice, Resize)
{
    Md2();
    ORVASPACEINFO *pSpace = Volume1();
    strcpy(pSpace->szSnapOriginDev, "/dev/mapper/vol1-origin");
    FakeProgram failing;
    // The index is the number of the call, counted from 1, so just the first one fails.
    failing.exitN[1] = 1;
    Dmsetup(failing);
    EXPECT_EQ(ORVASpaceSnapshotOriginResize(pSpace, "/dev/md2"), -1);
    // The sequence ends at the failed reload; the device is not suspended and goes on with its old
    // table.
    EXPECT_EQ(DmCalls(), (std::vector<Args>{{"reload", "vol1-origin"}}));

    Dmsetup();
    EXPECT_EQ(ORVASpaceSnapshotOriginResize(pSpace, "/dev/md2"), 0);
    std::vector<FakeCall> calls = FakeProgramCalls("/sbin/dmsetup");
    EXPECT_EQ(DmCalls(), (std::vector<Args>{{"reload", "vol1-origin"}, {"suspend", "vol1-origin"},
                                            {"resume", "vol1-origin"}}));
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].stdinData, "0 2097152 snapshot-origin /dev/md2\n");
    ORVASpaceInfoFree(pSpace);
}

// A marker file in /tmp records that leftover nodes were cleared. It is written only after rm
// succeeds, so a failed run is repeated by the next call, even though the result is 0 both times.
TEST(SnapshotOriginDevice, InitClearsOnce)
{
    FakeProgram failing;
    failing.exitCode = 1;
    InstallFakeProgram("/bin/rm", failing);
    EXPECT_EQ(ORVASpaceSnapshotOriginInit(0), 0);
    EXPECT_FALSE(FileExists("/tmp/snap-origin-module-init"));

    InstallFakeProgram("/bin/rm");
    EXPECT_EQ(ORVASpaceSnapshotOriginInit(0), 0);
    std::vector<FakeCall> calls = FakeProgramCalls("/bin/rm");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(Args(calls[0].argv.begin() + 1, calls[0].argv.end()), (Args{"-rf", "/dev/mapper/vol*-origin"}));
    EXPECT_TRUE(FileExists("/tmp/snap-origin-module-init"));
    EXPECT_EQ(ORVASpaceSnapshotOriginInit(0), 0);
    // Still one call: the marker made the last init skip the removal.
    EXPECT_EQ(FakeProgramCalls("/bin/rm").size(), 1u);
}

TEST(SnapshotOriginDevice, ListFillTakesOnlyBlockNodes)
{
    MkdirP("/dev/mapper");
    MakeBlockNode("/dev/mapper/vol1-origin", 253, 1);
    // A plain file under the right name must not be taken for a device.
    WriteFile("/dev/mapper/vol2-origin", "");
    MakeBlockNode("/dev/mapper/vol3-origin", 253, 3);
    ORVASPACEINFO *pList = MakeSpace("/dev/md2", "/volume1", ORVA_SPACE_TYPE_VOLUME, 3);
    pList->pNext = MakeSpace("/dev/md3", "/volume2", ORVA_SPACE_TYPE_VOLUME, 3);
    // A matching block node exists for /volume3, but this space is of the iSCSI type, so its
    // record stays empty.
    pList->pNext->pNext = MakeSpace("/dev/md4", "/volume3", ORVA_SPACE_TYPE_ISCSI, 3);
    EXPECT_EQ(ORVASpaceSnapshotOriginListFill(pList), 0);
    EXPECT_STREQ(pList->szSnapOriginDev, "/dev/mapper/vol1-origin");
    EXPECT_STREQ(pList->pNext->szSnapOriginDev, "");
    EXPECT_STREQ(pList->pNext->pNext->szSnapOriginDev, "");
    EXPECT_EQ(ORVASpaceSnapshotOriginListFill(nullptr), -1);
    ORVASpaceInfoFree(pList);
}

// Runs the switch through its states in one sandbox, so each phase starts from the devices, status
// and key that the one before it left.
TEST(SnapshotOriginSwitch, EnableAndDisable)
{
    Settings("yes", "no");
    // No volume: nothing to do, and the key stays on.
    EXPECT_EQ(ORVASpaceSnapshotOriginEnable(), 0);
    EXPECT_EQ(Key(), "yes");

    LiveArray(2, {"hdb5", "hdc5"});
    LiveArray(3, {"hdb6", "hdc6"});
    WriteMap(MapArraySpace("md2", "/volume1") + MapArraySpace("md3", "/volume2"));
    FakeProgram failing;
    failing.exitCode = 1;
    Dmsetup(failing);
    EXPECT_EQ(ORVASpaceSnapshotOriginEnable(), -1);
    // Not one volume got its layer, so the call fails and the key goes back to "no".
    EXPECT_EQ(Key(), "no");
    EXPECT_EQ(Status(), "");

    FakeProgram oneFails;
    oneFails.exitN[1] = 1;
    Dmsetup(oneFails);
    // One volume out of two is enough for success and for keeping the key on; the failure on vol1
    // does not stop the attempt on vol2.
    EXPECT_EQ(ORVASpaceSnapshotOriginEnable(), 0);
    EXPECT_EQ(Key(), "yes");
    EXPECT_EQ(DmCalls(), (std::vector<Args>{{"create", "vol1-origin"}, {"create", "vol2-origin"}}));
    EXPECT_NE(Status().find("SNAPSHOT_ORG:/dev/mapper/vol2-origin"), std::string::npos);

    Dmsetup();
    // vol2 still has its layer from the phase before, so this call creates vol1 alone, and the
    // disable then finds two devices to remove.
    EXPECT_EQ(ORVASpaceSnapshotOriginEnable(), 0);
    EXPECT_EQ(ORVASpaceSnapshotOriginDisable(), 0);
    EXPECT_EQ(DmCalls(), (std::vector<Args>{{"create", "vol1-origin"}, {"remove", "vol1-origin"},
                                            {"remove", "vol2-origin"}}));
    EXPECT_EQ(Status(), "");
    // Disabling takes the devices and status entries away but leaves the key alone.
    EXPECT_EQ(Key(), "yes");
}
