// Deleting a space: its layers, its logical volume or its group, arrays and
// blocks, then the map rebuilt. Two spaces are laid: pool vg1 on md2
// (disks hdc, hdd; volumes volume_1 and volume_2) and the volume /volume3
// on md3 (disks hde, hdf). The tools are recorders: mdadm, the LVM tools and
// dmsetup append what changes to one journal, so that the order shows.
#include <dirent.h>
#include <errno.h>
#include <limits.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "sandbox/disk_harness.h"
#include "storage/fcache_fixture.h"
#include "storage/space_enum_fixture.h"
#include "storage/vspace_fixture.h"

using namespace orvatest;

namespace {

using Lines = std::vector<std::string>;

constexpr char kMap[] = "/tmp/space/space_mapping.xml";
constexpr char kStatus[] = "/tmp/vspace_layer.status";
// The same uuid stands in the map text, in the blocks on hdc and hdd and in the mdadm answers for
// those disks. All of them have to agree for the array to be recognised as one and the same.
constexpr char kPoolUuid[] = "0a0b0c0d:11111111:22222222:33333333";

// A member disk carrying a version-4 space block at byte 20480 (fields laid
// out by hand).
std::string BlockDisk(uint32_t type, const std::string &reference, const std::string &raidUuid,
                      const std::string &vgPath = "")
{
    std::string img(40 * 1024, '\0');
    const size_t at = 20480;
    // Lays the characters without a terminator and depends on the zero-filled image to end each
    // text.
    auto text = [&](size_t off, const std::string &s) { img.replace(at + off, s.size(), s); };
    auto be32 = [&](size_t off, uint32_t v) {
        img.replace(at + off, 4, {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                                  static_cast<char>(v)});
    };
    text(0, "ORVATECH_SUPER_BLOCK");
    be32(64, 4);
    be32(68, type);
    text(72, reference);
    // A block without a group leaves these fields zero, as for the volume on md3. With a group,
    // 972 holds the flag, 976 the path, 1104 the uuid and 1360 the count of physical volumes.
    if (!vgPath.empty()) {
        be32(972, 1);
        text(976, vgPath);
        text(1104, "vg-uuid-1");
        be32(1360, 1);
    }
    be32(1364, 1);
    text(1368, raidUuid);
    return img;
}

std::string PoolArea()
{
    // The text must not be longer than cb: the difference is unsigned and would wrap to a huge
    // length.
    auto pad = [](const std::string &s, size_t cb) { return s + std::string(cb - s.size(), '\0'); };
    // The length 8 has to be given, as the literal begins with a zero byte and would otherwise be
    // taken as empty.
    std::string bytes = pad("ORVATECH_POOL_META_SUPER_BLOCK", 64) + std::string("\x00\x00\x00\x01\x00\x00\x00\x02", 8);
    for (const auto &[key, value] : std::vector<std::pair<std::string, std::string>>{{"volume_1", "first volume"},
                                                                                      {"volume_2", "second volume"}}) {
        bytes += pad(key, 1024) + pad(value, 1024);
    }
    return bytes;
}

const char kPoolMap[] =
    "<space path=\"/dev/vg1\" reference=\"@storage_pool\" ><device><lvm path=\"/dev/vg1\" uuid=\"vg-uuid-1\" "
    "designed_pv_counts=\"1\" status=\"normal\" total_size=\"8589934592\" free_size=\"4294967296\" "
    "pe_size=\"4194304\"><raids><raid path=\"/dev/md2\" uuid=\"0a0b0c0d:11111111:22222222:33333333\" "
    "level=\"raid5\" version=\"1.2\"></raid></raids></lvm></device><reference><volumes>"
    "<volume path=\"/volume1\" dev_path=\"/dev/vg1/volume_1\"></volume>"
    "<volume path=\"/volume2\" dev_path=\"/dev/vg1/volume_2\"></volume></volumes></reference></space>\n";

// The journal of what the tools changed, in order.
Lines Journal()
{
    return LogLines(kFcLog);
}

// The cases fill this by position, so the order of the fields matters: {0, 0, 1} makes dmsetup
// fail and {0, 1, 0} vgremove.
struct ToolExits {
    int stop = 0;      // mdadm -S
    int vgremove = 0;
    int dmsetup = 0;
};

// A recorder whose exit status is its script's.
void ScriptTool(const std::string &path, const std::string &script)
{
    FakeProgram cfg;
    cfg.script = script;
    InstallFakeProgram(path, cfg);
    // Its folder of answers is named after the real path (/sbin is
    // /usr/sbin on a merged /usr).
    char szReal[PATH_MAX];
    // For /sbin/mdadm on a merged /usr this gives /usr/sbin/mdadm, and after the loop the folder
    // name _usr_sbin_mdadm.
    std::string dir = std::string(realpath(path.substr(0, path.rfind('/')).c_str(), szReal)) +
                      path.substr(path.rfind('/'));
    for (char &c : dir) {
        c = c == '/' ? '_' : c;
    }
    unlink(("/.sandbox/fakebin/" + dir + "/exit").c_str());
}

void Tools(const ToolExits &exits = ToolExits())
{
    const std::string journal = std::string(" >> ") + kFcLog + "\n";
    // Queries with -E only choose a uuid and go on to the printf; they change nothing and so are
    // not journalled. The other calls are written down and exit before it. The patterns for hdc3
    // and hdg3 have to stand before the general -E one, which answers for md3.
    ScriptTool("/sbin/mdadm", "case \"$*\" in\n"
                   "-E*hdc3*|-E*hdd3*) u=" + std::string(kPoolUuid) + " ;;\n"
                   "-E*hdg3*|-E*hdh3*) u=u-md4 ;;\n"
                   "-E*) u=u-md3 ;;\n"
                   "-S*) echo \"mdadm $*\"" + journal + "exit " + std::to_string(exits.stop) + " ;;\n"
                   "*) echo \"mdadm $*\"" + journal + "exit 0 ;;\n"
                   "esac\n"
                   "printf '          Magic : a92b4efc\\n        Version : 1.2\\n     Array UUID : %s\\n' \"$u\"\n");
    for (const char *tool : {"/sbin/lvremove", "/sbin/pvremove"}) {
        FakeProgram cfg;
        // The marker file makes the fake vgs stop listing volume_1, so the rebuilt map sees the
        // state after the removal.
        cfg.script = std::string("echo \"") + (strrchr(tool, '/') + 1) + " $*\"" + journal +
                     (strstr(tool, "lvremove") ? "touch /tmp/lvremoved\n" : "");
        InstallFakeProgram(tool, cfg);
    }
    // The marker is made only when the tool is to succeed. A failing vgremove leaves the group
    // listed, as a real one would still be there.
    ScriptTool("/sbin/vgremove", "echo \"vgremove $*\"" + journal + "[ " + std::to_string(exits.vgremove) +
                                     " = 0 ] && touch /tmp/vgremoved\nexit " + std::to_string(exits.vgremove) + "\n");
    // Only the first two arguments are journalled. The table of a create comes on standard input
    // and is checked separately.
    ScriptTool("/sbin/dmsetup", "echo \"dmsetup $1 $2\"" + journal + "exit " + std::to_string(exits.dmsetup) + "\n");
    InstallFakeProgram("/sbin/pvs");
    InstallFakeProgram("/sbin/lvm");
    FakeProgram lvs;
    lvs.script = "case \"$*\" in *volume_1*) echo '  LvUuid-1' ;; *volume_2*) echo '  LvUuid-2' ;; esac\n";
    InstallFakeProgram("/sbin/lvs", lvs);
    // The live groups as vgs lists them, after what the tools removed.
    FakeProgram vgs;
    vgs.script = "case \"$*\" in\n"
                 "*pv_name*) echo '  /dev/md2' ;;\n"
                 "*lv_name*) echo '  orva_vg_reserved_area|LvUuid-0|12582912'\n"
                 "  [ -e /tmp/lvremoved ] || echo '  volume_1|LvUuid-1|2147483648'\n"
                 "  echo '  volume_2|LvUuid-2|1073741824' ;;\n"
                 "*) [ -e /tmp/vgremoved ] || echo '  vg1|vg-uuid-1|8589934592|4294967296|4194304' ;;\n"
                 "esac\n";
    InstallFakeProgram("/sbin/vgs", vgs);
    FakeProgram getKey;
    getKey.out = "yes\n";
    InstallFakeProgram("/bin/get_key_value", getKey);
    FakeProcFile("/proc/partitions", "major minor  #blocks  name\n");
}

// Blocks, arrays, pool metadata and map have to describe the same two spaces, since deletion reads
// the map and the rebuild reads the devices.
void TwoSpaces()
{
    PortConfig();
    LiveArray(2, {"hdc3", "hdd3"});
    LiveArray(3, {"hde3", "hdf3"});
    WriteFile("/dev/hdc", BlockDisk(4, "@storage_pool", kPoolUuid, "/dev/vg1"));
    WriteFile("/dev/hdd", BlockDisk(4, "@storage_pool", kPoolUuid, "/dev/vg1"));
    WriteFile("/dev/hde", BlockDisk(1, "/volume3", "u-md3"));
    WriteFile("/dev/hdf", BlockDisk(1, "/volume3", "u-md3"));
    WriteFile("/dev/vg1/orva_vg_reserved_area", PoolArea());
    WriteMap(std::string(kPoolMap) + MapArraySpace("md3", "/volume3"));
}

bool HasBlock(const std::string &disk)
{
    // Looks at the 20 characters of the magic only, which is what decides whether a disk has a
    // block. The disk file has to reach at least byte 20480.
    return ReadFile(disk).compare(20480, 20, "ORVATECH_SUPER_BLOCK") == 0;
}

// The tests use the number of history copies to tell whether the map was rebuilt: 1 after a
// rebuild, 0 when it was not reached. A missing folder counts as none.
size_t HistoryCopies()
{
    size_t n = 0;
    if (DIR *d = opendir("/etc/space")) {
        while (dirent *e = readdir(d)) {
            n += std::string(e->d_name).rfind("space_history", 0) == 0;
        }
        closedir(d);
    }
    return n;
}

}  // namespace

TEST(SpaceDelete, VolumeInsideAPool)
{
    Tools();
    TwoSpaces();
    // The line of the other volume, which has to come through the deletion unchanged.
    const std::string otherLine =
        "LvUuid-2=\"SPACE:/dev/vg1/volume_2,SNAPSHOT_ORG:/dev/mapper/vol2-origin,REFERENCE:/volume2\"\n";
    WriteFile(kStatus, otherLine);
    const std::string disks = ReadFile("/dev/hdc") + ReadFile("/dev/hde");

    EXPECT_EQ(ORVASpaceDelete("/dev/vg1/volume_1"), 0);

    // The volume shares its group and array with volume_2, so only the logical volume may go. No
    // array is stopped, and the blocks on the pool's disks stay.
    EXPECT_EQ(Journal(), (Lines{"lvremove -f /dev/vg1/volume_1"}));
    OLIBSZHASH *pshMeta = OLIBCSzHashAlloc(1024);
    ASSERT_EQ(ORVASpacePoolMetaEnum("/dev/vg1", &pshMeta), 0);
    // The pool keeps its own record of volumes in the reserved area. The entry of volume_1 has to
    // leave it too, or the pool would still name a volume that is gone.
    EXPECT_EQ(HashPairs(pshMeta), (std::map<std::string, std::string>{{"volume_2", "second volume"}}));
    OLIBCSzHashFree(pshMeta);
    EXPECT_EQ(ReadFile(kStatus), otherLine);
    EXPECT_TRUE(ReadFile("/dev/hdc") + ReadFile("/dev/hde") == disks);
    const std::string map = ReadFile(kMap);
    EXPECT_EQ(map.find("/dev/vg1/volume_1"), std::string::npos) << map;
    EXPECT_NE(map.find("<volume path=\"/volume2\" dev_path=\"/dev/vg1/volume_2\">"), std::string::npos) << map;
    EXPECT_NE(map.find("<space path=\"/dev/md3\" reference=\"/volume3\""), std::string::npos) << map;
    EXPECT_EQ(HistoryCopies(), 1u);
}

TEST(SpaceDelete, WholePoolWithASnapshotOrigin)
{
    Tools();
    TwoSpaces();
    const std::string otherLine = "u-md3=\"SPACE:/dev/md3,SNAPSHOT_ORG:/dev/mapper/vol3-origin,REFERENCE:/volume3\"\n";
    WriteFile(kStatus,
              "LvUuid-1=\"SPACE:/dev/vg1/volume_1,SNAPSHOT_ORG:/dev/mapper/vol1-origin,REFERENCE:/volume1\"\n" +
                  otherLine);
    const std::string hde = ReadFile("/dev/hde");
    const std::string hdf = ReadFile("/dev/hdf");

    EXPECT_EQ(ORVASpaceDelete("/dev/vg1"), 0);

    // The order runs from the top down: the snapshot origin holds the volume open, the group uses
    // the physical volume, and that lies on the array. Any lower step taken first would find its
    // device in use.
    EXPECT_EQ(Journal(), (Lines{"dmsetup remove vol1-origin", "vgremove -f /dev/vg1", "pvremove -ff -y /dev/md2",
                                "mdadm -S /dev/md2"}));
    EXPECT_EQ(ReadFile(kStatus), otherLine);
    EXPECT_FALSE(HasBlock("/dev/hdc"));
    EXPECT_FALSE(HasBlock("/dev/hdd"));
    // The disks of the other space must be byte for byte the same, not merely still carry a block.
    EXPECT_TRUE(ReadFile("/dev/hde") == hde);
    EXPECT_TRUE(ReadFile("/dev/hdf") == hdf);
    const std::string map = ReadFile(kMap);
    EXPECT_EQ(map.find("/dev/vg1"), std::string::npos) << map;
    EXPECT_NE(map.find("<space path=\"/dev/md3\" reference=\"/volume3\""), std::string::npos) << map;
    EXPECT_EQ(HistoryCopies(), 1u);
}

TEST(SpaceDelete, UnknownPathRunsNothing)
{
    Tools();
    TwoSpaces();
    const std::string map = ReadFile(kMap);
    // A path the map does not know counts as already deleted: success, with no tool run and no
    // history copy made.
    EXPECT_EQ(ORVASpaceDelete("/dev/md9"), 0);
    EXPECT_TRUE(Journal().empty());
    EXPECT_EQ(ReadFile(kMap), map);
    EXPECT_EQ(HistoryCopies(), 0u);
    EXPECT_EQ(ORVASpaceDelete(nullptr), -1);
}

TEST(SpaceDelete, FailuresStopBeforeTheRebuild)
{
    struct Case {
        const char *szName;
        const char *szPath;
        ToolExits exits;
        std::string status;
        Lines journal;
    } cases[] = {
        {"a layer not deleted", "/dev/md3", {0, 0, 1},
         "u-md3=\"SPACE:/dev/md3,SNAPSHOT_ORG:/dev/mapper/vol3-origin,REFERENCE:/volume3\"\n",
         {"dmsetup remove vol3-origin"}},
        {"vgremove failing", "/dev/vg1", {0, 1, 0}, "", {"vgremove -f /dev/vg1", "pvremove -ff -y /dev/md2"}},
        {"mdadm -S failing", "/dev/md3", {1, 0, 0}, "", {"mdadm -S /dev/md3"}},
    };
    // The cases share one sandbox, so tools, disks, map, status file and journal are laid anew
    // each time. No case gets as far as a successful lvremove or vgremove, so no marker is left
    // for the next.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.szName);
        Tools(c.exits);
        TwoSpaces();
        unlink(kStatus);
        if (!c.status.empty()) {
            WriteFile(kStatus, c.status);
        }
        unlink(kFcLog);
        const std::string map = ReadFile(kMap);
        const std::string disks = ReadFile("/dev/hdc") + ReadFile("/dev/hde");
        EXPECT_EQ(ORVASpaceDelete(c.szPath), -1);
        // The journal shows where each case stopped. After a failed vgremove the pvremove is still
        // tried, but the array is not stopped.
        EXPECT_EQ(Journal(), c.journal);
        EXPECT_EQ(ReadFile(kMap), map);
        // The blocks have to survive a deletion that failed earlier, as they describe a space that
        // still exists.
        EXPECT_TRUE(ReadFile("/dev/hdc") + ReadFile("/dev/hde") == disks);
        EXPECT_EQ(HistoryCopies(), 0u);
    }
}

// A disk that keeps its block would bring the space back: reported, after
// every other step ran.
TEST(SpaceDelete, BlockNotErasedIsReported)
{
    Tools();
    TwoSpaces();
    FaultAdd(FK_OP_WRITE, "/dev/hde", 1, EIO, 0);
    size_t mark = SyslogMark();
    EXPECT_EQ(ORVASpaceDelete("/dev/md3"), -1);
    FaultClearAll();
    EXPECT_TRUE(SyslogHas(mark, "space_delete:<digits> failed to remove orva block on space '/dev/md3'"));
    // The array is stopped before the blocks are erased, so it is already gone when the write to
    // hde fails. The history copy below shows that the rebuild ran all the same.
    EXPECT_EQ(Journal(), (Lines{"mdadm -S /dev/md3"}));
    EXPECT_TRUE(HasBlock("/dev/hde"));
    EXPECT_EQ(HistoryCopies(), 1u);
}

// The path comes from the flash-cache library: only an SSD cache's space
// is deleted through it.
TEST(SpaceSsdCacheDelete, RefusesAnyOtherSpace)
{
    Tools();
    TwoSpaces();
    const std::string map = ReadFile(kMap);
    size_t mark = SyslogMark();
    EXPECT_EQ(ORVASpaceSsdCacheDelete("/dev/md3"), -1);
    EXPECT_EQ(ORVASpaceSsdCacheDelete("/dev/vg1/volume_1"), -1);
    EXPECT_TRUE(SyslogHas(
        mark, "space_ssd_cache_delete:<digits> space /dev/md3 is not an SSD cache (type 1), not deleted"));
    // Both refusals come before the first step: no tool has run, and the map and the block are as
    // before.
    EXPECT_TRUE(Journal().empty());
    EXPECT_EQ(ReadFile(kMap), map);
    EXPECT_TRUE(HasBlock("/dev/hde"));
    // An unknown path gives 0 here as in ORVASpaceDelete; only a space that is found and has
    // another type is refused.
    EXPECT_EQ(ORVASpaceSsdCacheDelete("/dev/md9"), 0);
    EXPECT_EQ(ORVASpaceSsdCacheDelete(nullptr), -1);
}

// An SSD cache below a snapshot origin: the origin goes first, comes back
// on the space's own device, and the cache's SSD space (md4) goes with it.
TEST(SpaceDelete, CacheBelowASnapshotOrigin)
{
    Tools();
    PortConfig();
    WriteFile("/etc.defaults/orvainfo.conf",
              "usbportcfg=\"0x6\"\nsupport_ssd_cache=\"yes\"\nsupportsnapshot=\"yes\"\n");
    WriteFile("/etc/orvainfo.conf", "enable_snapshot_origin=\"yes\"\n");
    LiveArray(3, {"hde3", "hdf3"});
    LiveArray(4, {"hdg3", "hdh3"}, 1ull << 30, 1);
    WriteFile("/dev/hde", BlockDisk(1, "/volume1", "u-md3"));
    WriteFile("/dev/hdf", BlockDisk(1, "/volume1", "u-md3"));
    // The cache's block names the uuid of the array it serves as its reference, u-md3, and its own
    // array's as the raid uuid. The map entry below ties the two together in the same way.
    WriteFile("/dev/hdg", BlockDisk(8, "u-md3", "u-md4"));
    WriteFile("/dev/hdh", BlockDisk(8, "u-md3", "u-md4"));
    WriteMap(MapArraySpace("md3", "/volume1") + MapArraySpace("md4", "@ssd_cache:u-md3", "raid1"));
    // The layers stand from the bottom up: space, cache, origin. The origin lies on the cache, so
    // the cache cannot be taken out while the origin is in place.
    WriteFile(kStatus, "u-md3=\"SPACE:/dev/md3,FCACHE:/dev/mapper/cachedev,SNAPSHOT_ORG:/dev/mapper/vol1-origin,"
                       "REFERENCE:/volume1\"\n");
    InstallFlashCache();
    FcFixture("stat /dev/mapper/cachedev /dev/md4\n");
    ORVASPACEINFO *pSpace = nullptr;
    ASSERT_EQ(ORVASpaceInfoGet("/dev/md3", &pSpace), 1);
    char szOut[128] = {};

    ASSERT_EQ(ORVAVirtualSpaceDelete(pSpace, VSPACE_LAYER_TYPE_FCACHE, szOut, sizeof(szOut)), 0);

    // The generic operations ask for the configuration set before each
    // change of layers.
    EXPECT_EQ(Journal(), (Lines{"ConfigGet key=(null)", "dmsetup remove vol1-origin",
                                "StatGet mode=6 zero=0,0 key=/dev/mapper/cachedev ref=(null)",
                                "Delete dev=/dev/mapper/cachedev stat=/dev/md4", "mdadm -S /dev/md4",
                                "ConfigDelete mode=5 zero=0,0 key=(null) ref=/volume1", "StatFree",
                                "ConfigGet key=(null)", "dmsetup create vol1-origin"}));
    std::vector<FakeCall> dm = FakeProgramCalls("/sbin/dmsetup");
    ASSERT_EQ(dm.size(), 2u);
    // The new origin covers 2097152 sectors of 512 bytes, 1 GiB, and points at /dev/md3 itself.
    // Pointing at cachedev would refer to a device deleted a step before.
    EXPECT_EQ(dm[1].stdinData, "0 2097152 snapshot-origin /dev/md3\n");
    EXPECT_EQ(ReadFile(kStatus), "u-md3=\"SPACE:/dev/md3,SNAPSHOT_ORG:/dev/mapper/vol1-origin,REFERENCE:/volume1\"\n");
    // The caller gets the device that is now on top, the recreated origin under its old name, not
    // the bare array.
    EXPECT_STREQ(szOut, "/dev/mapper/vol1-origin");
    // The cache's disks lose their block with the cache, while the cached volume on hde keeps its
    // own.
    EXPECT_FALSE(HasBlock("/dev/hdg"));
    EXPECT_TRUE(HasBlock("/dev/hde"));
    const std::string map = ReadFile(kMap);
    EXPECT_EQ(map.find("/dev/md4"), std::string::npos) << map;
    ORVASpaceInfoFree(pSpace);
}

// A map that cannot be rebuilt after the removal is reported.
TEST(SpaceDelete, FailedRebuildIsReported)
{
    Tools();
    TwoSpaces();
    // Replaces the vgs that Tools installed, so it has to come after that call.
    FakeProgram vgs;
    vgs.exitCode = 5;
    InstallFakeProgram("/sbin/vgs", vgs);
    const std::string map = ReadFile(kMap);
    size_t mark = SyslogMark();
    EXPECT_EQ(ORVASpaceDelete("/dev/vg1/volume_1"), -1);
    EXPECT_TRUE(SyslogHas(mark, "space_delete:<digits> failed to re-dump files of space"));
    // The removal is not undone: the volume is gone and only the rebuild failed. The old map stays
    // whole on the disk and still names volume_1, which is why the caller has to be told.
    EXPECT_EQ(Journal(), (Lines{"lvremove -f /dev/vg1/volume_1"}));
    EXPECT_EQ(ReadFile(kMap), map);
}
