// The rebuild of the space map, its history copy and the meta status file
// from the running arrays (md stand-in), the volume-group listings
// (stand-in vgs answering per call) and the current map.
#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <errno.h>

#include <algorithm>

#include <string>
#include <vector>

#include "orva/lock.h"
#include "sandbox/disk_harness.h"
#include "sandbox/sleep_harness.h"
#include "storage/space_enum_fixture.h"

using namespace orvatest;

namespace {

// The map is input as well as output of a rebuild: records of the map already there can be carried
// over, as the cases with md3 and with the unlisted group show.
const char kMap[] = "/tmp/space/space_mapping.xml";
const char kMeta[] = "/tmp/space/space_meta.status";

// The answer picks the branch of the rebuild: with "yes" it works from the md arrays and volume
// groups, with "no" from the data partition /dev/hda3.
void RaidSupport(bool fYes)
{
    FakeProgram cfg;
    cfg.out = fYes ? "yes\n" : "no\n";
    InstallFakeProgram("/bin/get_key_value", cfg);
}

// vgs answering the group listing, then per group its PVs and LVs.
void Vgs(const std::vector<std::string> &answers, int exitCode = 0)
{
    FakeProgram cfg;
    cfg.exitCode = exitCode;
    for (size_t i = 0; i < answers.size(); i++) {
        // Calls are counted from 1, so answers[0] goes to the first call. The texts must stand in
        // the order in which the rebuild asks: one group takes three answers, two groups would
        // take five.
        cfg.outN[static_cast<unsigned>(i + 1)] = answers[i];
    }
    InstallFakeProgram("/sbin/vgs", cfg);
}

// Every member's examine report names the same array uuid.
void MdadmUuid(const std::string &uuid)
{
    FakeProgram cfg;
    cfg.out = "          Magic : a92b4efc\n        Version : 1.2\n     Array UUID : " + uuid + "\n";
    InstallFakeProgram("/sbin/mdadm", cfg);
}

std::vector<std::string> HistoryCopies()
{
    std::vector<std::string> out;
    // A missing folder gives an empty list, which is what the cases that must write nothing look
    // for.
    if (DIR *d = opendir("/etc/space")) {
        while (dirent *e = readdir(d)) {
            // rfind with position 0 can match only at the start of the name, which makes it a
            // prefix test.
            if (std::string(e->d_name).rfind("space_history", 0) == 0) {
                out.emplace_back(e->d_name);
            }
        }
        closedir(d);
    }
    return out;
}

// The caller frees the list. Null is a valid result for a map without spaces, so the check on the
// return value is what tells an empty map from an unreadable one.
ORVASPACEINFO *ParseMap()
{
    ORVASPACEINFO *pList = nullptr;
    EXPECT_GE(ORVASpaceMapFileParse(kMap, &pList), 0);
    return pList;
}

// md0 and md1, built on the first and second partitions of the same two disks. The rebuild must
// keep them out of the map.
void SystemArrays()
{
    LiveArray(0, {"hda1", "hdb1"}, 1ull << 30, 1);
    LiveArray(1, {"hda2", "hdb2"}, 1ull << 30, 1);
}

}  // namespace

TEST(SpaceMapFileDump, OnlySystemArraysGiveAnEmptyMap)
{
    PortConfig();
    RaidSupport(true);
    // One empty answer with exit code 0 means that there are no volume groups, which is not an
    // error.
    Vgs({""});
    SystemArrays();
    EXPECT_EQ(ORVASpaceMapFileDump(), 0);
    ORVASPACEINFO *pList = ParseMap();
    EXPECT_EQ(pList, nullptr);
    // Even without spaces a real file with its root element must be written, and a history copy
    // with it.
    EXPECT_NE(ReadFile(kMap).find("<spaces"), std::string::npos);
    EXPECT_EQ(HistoryCopies().size(), 1u);
    EXPECT_EQ(ReadFile(kMeta), "");
}

TEST(SpaceMapFileDump, ArraysAboveMd100GetMadeUpBlocks)
{
    PortConfig();
    RaidSupport(true);
    MdadmUuid("0a0b0c0d:11111111:22222222:33333333");
    SystemArrays();
    // No disk here is given a pool block, as with md5 in the next test. Arrays numbered above 100
    // still get a space, whereas md5 is left out.
    LiveArray(101, {"hdc3", "hdd3"});
    LiveArray(102, {"hde3", "hdf3"});
    // md102 carries group vg2; md101 no group.
    Vgs({"  vg2|vg-uuid-2|1000000|400000|4194304\n", "  /dev/md102\n", ""});
    EXPECT_EQ(ORVASpaceMapFileDump(), 2);
    ORVASPACEINFO *pList = ParseMap();
    // Collected in a std::map, so that the comparison does not depend on the order of the records.
    std::map<std::string, std::string> refs;
    for (ORVASPACEINFO *p = pList; p != nullptr; p = p->pNext) {
        refs[p->szPath] = p->szReference;
    }
    EXPECT_EQ(refs, (std::map<std::string, std::string>{{"/dev/md101", "/volumeX1"}, {"/dev/vg2/lv", "/volume2"}}));
    ORVASpaceInfoFree(pList);
    // Meta records of both spaces (in the arrays' order), no description.
    const std::string meta = ReadFile(kMeta);
    // A record takes three lines, the bracketed path, desc and reuse_space_id, so two records make
    // six line feeds.
    EXPECT_EQ(std::count(meta.begin(), meta.end(), '\n'), 6);
    EXPECT_NE(meta.find("[/dev/md101]\n\t desc=\"\"\n\t reuse_space_id=\"\"\n"), std::string::npos);
    EXPECT_NE(meta.find("[/dev/vg2/lv]\n\t desc=\"\"\n\t reuse_space_id=\"\"\n"), std::string::npos);
}

TEST(SpaceMapFileDump, ArrayWithoutBlockIsLeftOut)
{
    PortConfig();
    RaidSupport(true);
    MdadmUuid("0a0b0c0d:11111111:22222222:33333333");
    Vgs({""});
    LiveArray(5, {"hdc5", "hdd5"});
    for (const char *sz : {"/dev/hdc", "/dev/hdd"}) {
        // The offset of 5 skips "/dev/", so /dev/hdc gets /tmp/imghdc. The image has to exist
        // before it can be attached.
        MakeImage(std::string("/tmp/img") + (sz + 5), 1 << 20);
        LoopAttach(std::string("/tmp/img") + (sz + 5), sz);
    }
    size_t mark = SyslogMark();
    // An array without a block is logged and skipped, and the rebuild still succeeds with 0
    // spaces. Compare the kernel error below, which fails the whole rebuild.
    EXPECT_EQ(ORVASpaceMapFileDump(), 0);
    EXPECT_TRUE(SyslogHas(mark, "space_array_spaces_add:<digits> Failed to get orva block: /dev/md5"));
    EXPECT_EQ(ParseMap(), nullptr);
}

TEST(SpaceMapFileDump, FailedEnumerationsWriteNothing)
{
    PortConfig();
    RaidSupport(true);
    WriteMap(MapArraySpace("md2", "/volume1"));
    WriteFile(kMeta, "[/dev/md2]\n");
    // Kept as text to compare byte for byte, since even a rewrite with the same spaces would count
    // as a change here.
    const std::string map = ReadFile(kMap);
    LiveArray(2, {"hdb3", "hdc3"});

    // The output is as empty as on a system without groups. Only the exit code 5 tells the two
    // apart, and the rebuild must heed it, or pools would drop out of the map.
    Vgs({""}, 5);
    EXPECT_EQ(ORVASpaceMapFileDump(), -1);

    EXPECT_EQ(ReadFile(kMap), map);
    EXPECT_EQ(ReadFile(kMeta), "[/dev/md2]\n");
    EXPECT_TRUE(HistoryCopies().empty());
}

// An array the kernel cannot answer for (not "no array") fails the rebuild:
// a map without its space would lose the volume.
TEST(SpaceMapFileDump, ArrayKernelErrorWritesNothing)
{
    PortConfig();
    RaidSupport(true);
    Vgs({""});
    WriteMap(MapArraySpace("md2", "/volume1"));
    WriteFile(kMeta, "[/dev/md2]\n");
    const std::string map = ReadFile(kMap);
    MdArray broken;
    // The array's node is there and sysfs shows a member in sync, so the array exists. Just the
    // kernel's information about it fails with EIO.
    broken.infoErr = EIO;
    MdNode("/dev/md2", broken, kMdMajor, 2);
    SysMdMember("md2", "hdb3", "in_sync\n", "0\n");

    OLIBCErrSet(0);
    EXPECT_EQ(ORVASpaceMapFileDump(), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x8000u);
    EXPECT_EQ(ReadFile(kMap), map);
    EXPECT_EQ(ReadFile(kMeta), "[/dev/md2]\n");
    // The failure must come before the first write, so the history folder is as untouched as the
    // map and the meta file.
    EXPECT_TRUE(HistoryCopies().empty());
}

TEST(SpaceMapFileDump, ModelWithoutRaid)
{
    PortConfig();
    RaidSupport(false);
    // Without RAID the partition itself is the volume, so it needs a real ext filesystem to be
    // found. The result is 1, the number of spaces.
    MakeExtImage("/tmp/data.img", 8 << 20);
    LoopAttach("/tmp/data.img", "/dev/hda3");
    EXPECT_EQ(ORVASpaceMapFileDump(), 1);
    ORVASPACEINFO *pList = ParseMap();
    ASSERT_NE(pList, nullptr);
    EXPECT_STREQ(pList->szPath, "/dev/hda3");
    EXPECT_STREQ(pList->szReference, "/volume1");
    EXPECT_EQ(pList->spaceType, static_cast<uint32_t>(ORVA_SPACE_TYPE_VOLUME));
    EXPECT_EQ(pList->pNext, nullptr);
    ORVASpaceInfoFree(pList);
}

TEST(SpaceMapFileDump, ModelWithoutRaidAndWithoutExt)
{
    PortConfig();
    RaidSupport(false);
    // First there is no data partition at all, then one without an ext filesystem. Both give an
    // empty map and not an error.
    EXPECT_EQ(ORVASpaceMapFileDump(), 0);
    EXPECT_EQ(ParseMap(), nullptr);
    MakeImage("/tmp/data.img", 8 << 20);
    LoopAttach("/tmp/data.img", "/dev/hda3");
    EXPECT_EQ(ORVASpaceMapFileDump(), 0);
    EXPECT_EQ(ParseMap(), nullptr);
}

TEST(SpaceMapFileDump, ArrayWithoutMembersKeepsItsMapRecord)
{
    PortConfig();
    RaidSupport(true);
    Vgs({""});
    // md3 exists as an array without members and md4 not at all. The old record is kept for the
    // first and dropped for the second, so old records alone do not bring a space back.
    WriteMap(MapArraySpace("md3", "/volume3") + MapArraySpace("md4", "/volume4"));
    LiveArray(3, {});
    // Without members the array has no sysfs members folder of its own.
    SysBlockMd("md3");
    EXPECT_EQ(ORVASpaceMapFileDump(), 1);
    ORVASPACEINFO *pList = ParseMap();
    ASSERT_NE(pList, nullptr);
    EXPECT_STREQ(pList->szPath, "/dev/md3");
    EXPECT_STREQ(pList->szReference, "/volume3");
    EXPECT_EQ(pList->pNext, nullptr);
    ORVASpaceInfoFree(pList);
}

TEST(SpaceMapFileDump, LockHeldElsewhere)
{
    PortConfig();
    RaidSupport(true);
    Vgs({""});
    SystemArrays();
    WriteMap(MapArraySpace("md2", "/volume1"));
    const std::string map = ReadFile(kMap);
    // The pipe makes the test wait until the child reports its lock. Without it the rebuild might
    // take the lock first and succeed.
    int rgfd[2];
    ASSERT_EQ(pipe(rgfd), 0);
    pid_t pid = fork();
    if (pid == 0) {
        close(rgfd[0]);
        char ch = OLIBCFileLock(ORVA_LOCK_SPACE | ORVA_LOCK_EX, 0) == 0 ? 'y' : 'n';
        (void)!write(rgfd[1], &ch, 1);
        // The child must stay alive holding the lock until the SIGKILL below.
        pause();
        _exit(0);
    }
    // With the parent's copy of the write end closed, the read below returns 0 if the child dies
    // early, instead of blocking for good.
    close(rgfd[1]);
    char ch = 0;
    ASSERT_EQ(read(rgfd[0], &ch, 1), 1);
    ASSERT_EQ(ch, 'y');
    // The lock counts its time in retries: skipping their sleeps keeps the
    // count and spares the case the fifty seconds.
    SleepSwitch(true, true);
    OLIBCErrSet(0);
    EXPECT_EQ(ORVASpaceMapFileDump(), -1);
    const uint64_t waitedMs = SkippedMs();
    SleepSwitch(false);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    close(rgfd[0]);
    // Fifty seconds with one second of room on either side, counted from the skipped sleeps and
    // not from the clock.
    EXPECT_GE(waitedMs, 49000u);
    EXPECT_LE(waitedMs, 51000u);
    EXPECT_EQ(OLIBCErrGet(), 0x0400u);
    EXPECT_EQ(ReadFile(kMap), map);
    // No meta file was put there beforehand, so here it must still be missing rather than
    // unchanged.
    EXPECT_FALSE(FileExists(kMeta));
    EXPECT_TRUE(HistoryCopies().empty());
}

namespace {

// Replaces as many bytes as it writes, so the image keeps its size and later offsets stay right.
void PutText(std::string *pImg, size_t off, const std::string &text) { pImg->replace(off, text.size(), text); }

void PutBe32(std::string *pImg, size_t off, uint32_t v)
{
    // Highest byte first: the value 4 becomes the bytes 00 00 00 04. Each cast keeps the low eight
    // bits of the shifted value.
    pImg->replace(off, 4, {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                           static_cast<char>(v)});
}

// A member disk carrying the version-4 block of pool vg1 (two arrays) at
// byte 20480, fields laid out by hand.
std::string PoolBlockDisk()
{
    const size_t at = 20480;
    // 40960 zero bytes. The last text starts at 20480 + 1432 = 21912, so the block fits, and the
    // zeros left around the fields end the texts.
    std::string img(40 * 1024, '\0');
    PutText(&img, at, "ORVATECH_SUPER_BLOCK");
    PutBe32(&img, at + 64, 4);
    PutBe32(&img, at + 68, 4);
    PutText(&img, at + 72, "@storage_pool");
    PutText(&img, at + 328, "pool-uuid-1");
    PutText(&img, at + 456, "first pool");
    PutBe32(&img, at + 972, 1);
    PutText(&img, at + 976, "/dev/vg1");
    PutText(&img, at + 1104, "vg-uuid-1");
    PutBe32(&img, at + 1360, 2);
    PutBe32(&img, at + 1364, 2);
    PutText(&img, at + 1368, "0a0b0c0d:11111111:22222222:33333333");
    PutText(&img, at + 1432, "44444444:55555555:66666666:77777777");
    return img;
}

// The pool's metadata area: header (magic in 64 bytes, version 1, three
// slots), then key and value in 1024 bytes each.
std::string PoolArea()
{
    // The text must not be longer than cb: the unsigned difference would wrap and the string
    // constructor would throw.
    auto pad = [](const std::string &s, size_t cb) { return s + std::string(cb - s.size(), '\0'); };
    // The length 8 is needed because the literal starts with a zero byte and would otherwise be
    // taken as an empty string.
    std::string bytes = pad("ORVATECH_POOL_META_SUPER_BLOCK", 64) + std::string("\x00\x00\x00\x01\x00\x00\x00\x03", 8);
    for (const auto &[key, value] : std::vector<std::pair<std::string, std::string>>{
             {"volume_1", "first volume"}, {"iscsi_0", "iqn.example:target-0"}, {"volume_2", "second volume"}}) {
        // A pair takes 2048 bytes after the 72 of the header, so the second pair starts at 72 +
        // 2048 = 2120.
        bytes += pad(key, 1024) + pad(value, 1024);
    }
    return bytes;
}

std::vector<std::string> MetaRecords(const std::string &meta)
{
    std::vector<std::string> out;
    for (size_t at = 0; at < meta.size();) {
        size_t next = meta.find("\n[", at);
        // The match is on the line feed, so one more is the next record's bracket. The line feed
        // stays with the record before, and since a record's own bracket lies at its start, the
        // search always moves on.
        next = next == std::string::npos ? meta.size() : next + 1;
        out.push_back(meta.substr(at, next - at));
        at = next;
    }
    return out;
}

}  // namespace

TEST(SpaceMapFileDump, ArraysSharingAGroupMakeOnePool)
{
    PortConfig();
    RaidSupport(true);
    SystemArrays();
    LiveArray(2, {"hdc3", "hdd3"});
    LiveArray(3, {"hde3", "hdf3"});
    for (const char *sz : {"/dev/hdc", "/dev/hdd", "/dev/hde", "/dev/hdf"}) {
        // The four disks carry the same block, which names the pool and both of its arrays.
        WriteFile(sz, PoolBlockDisk());
    }
    FakeProgram mdadm;
    mdadm.script =
        "case \"$*\" in *hdc3*|*hdd3*) u=0a0b0c0d:11111111:22222222:33333333 ;; "
        "*) u=44444444:55555555:66666666:77777777 ;; esac\n"
        "printf '          Magic : a92b4efc\\n        Version : 1.2\\n     Array UUID : %s\\n' \"$u\"\n";
    InstallFakeProgram("/sbin/mdadm", mdadm);
    // Group, then its arrays, then its logical volumes. The reserved area is listed as a volume
    // too, but must not turn up as a space below.
    Vgs({"  vg1|vg-uuid-1|8589934592|4294967296|4194304\n", "  /dev/md2\n  /dev/md3\n",
         "  orva_vg_reserved_area|LvUuid-0|12582912\n  volume_1|LvUuid-1|2147483648\n"
         "  iscsi_0|LvUuid-2|1073741824\n  volume_2|LvUuid-3|1073741824\n"});
    // The rebuild takes from here what vgs does not tell: the descriptions of the two volumes and
    // the iSCSI name that becomes the reference of iscsi_0.
    WriteFile("/dev/vg1/orva_vg_reserved_area", PoolArea());

    EXPECT_EQ(ORVASpaceMapFileDump(), 1);

    // md3 before md2: the array list keeps its first record (md0) first and
    // puts each later one right after it, so the arrays come as md3, md2.
    EXPECT_EQ(ReadFile(kMap), ReadFile(ORVA_SOURCE_DIR "/tests/storage/data/space_map_pool_two_arrays.xml"));
    // The pool's own record comes after those of its "volume_*" keys
    // (whose order is the key table's).
    std::vector<std::string> meta = MetaRecords(ReadFile(kMeta));
    // Three and not four: the pool and its two volumes have a record, iscsi_0 has none.
    ASSERT_EQ(meta.size(), 3u);
    EXPECT_EQ(meta[2], "[/dev/vg1]\n\t desc=\"first pool\"\n\t reuse_space_id=\"pool-uuid-1\"\n");
    // Sorts just the first two, whose order is open. The pool's record was checked in last place
    // before that.
    std::sort(meta.begin(), meta.begin() + 2);
    EXPECT_EQ(meta[0], "[/dev/vg1/volume_1]\n\t desc=\"first volume\"\n\t reuse_space_id=\"\"\n");
    EXPECT_EQ(meta[1], "[/dev/vg1/volume_2]\n\t desc=\"second volume\"\n\t reuse_space_id=\"\"\n");

    // Read back: the pool's logical volumes, then the pool (its reference
    // read as its group path), with both arrays and their uuids.
    ORVASPACEINFO *pList = nullptr;
    // The one pool in the file comes back as four records, because its logical volumes are listed
    // as spaces of their own.
    ASSERT_GE(ORVASpaceInfoEnum(nullptr, &pList), 0);
    struct Rec {
        std::string path, reference;
        uint32_t type;
        bool operator==(const Rec &o) const { return path == o.path && reference == o.reference && type == o.type; }
    };
    std::vector<Rec> recs;
    const ORVASPACEINFO *pPool = nullptr;
    for (const ORVASPACEINFO *p = pList; p != nullptr; p = p->pNext) {
        recs.push_back({p->szPath, p->szReference, p->spaceType});
        // Ends up on the last record, which the comparison below shows to be the pool.
        pPool = p;
    }
    EXPECT_TRUE(recs == (std::vector<Rec>{{"/dev/vg1/volume_1", "/volume1", ORVA_SPACE_TYPE_VOLUME},
                                          {"/dev/vg1/volume_2", "/volume2", ORVA_SPACE_TYPE_VOLUME},
                                          {"/dev/vg1/iscsi_0", "iqn.example:target-0", ORVA_SPACE_TYPE_ISCSI},
                                          {"/dev/vg1", "/dev/vg1", ORVA_SPACE_TYPE_POOL}}));
    ASSERT_NE(pPool, nullptr);
    std::vector<std::string> arrays;
    for (const ORVARAIDLIST *p = pPool->pRaidList; p != nullptr; p = p->pNext) {
        arrays.push_back(std::string(p->pInfo->szPath) + " " + p->pInfo->szUuid);
    }
    EXPECT_EQ(arrays, (std::vector<std::string>{"/dev/md3 44444444:55555555:66666666:77777777",
                                                "/dev/md2 0a0b0c0d:11111111:22222222:33333333"}));
    ASSERT_NE(pPool->pVgInfo, nullptr);
    // The sizes are bytes, passed through the map unchanged from the vgs answer: 8 GiB in total
    // and 4 GiB free.
    EXPECT_EQ(pPool->pVgInfo->ullTotalSize, 8589934592ull);
    EXPECT_EQ(pPool->pVgInfo->ullFreeSize, 4294967296ull);
    ORVASpaceInfoFree(pList);

    // This comes last, and after the list is freed, because GTEST_SKIP leaves the test at once.
    // The checks above run without xmllint as well.
    if (access("/usr/bin/xmllint", X_OK) != 0) {
        GTEST_SKIP() << "xmllint (libxml2-utils) is not installed";
    }
    EXPECT_EQ(RunProgram({"/usr/bin/xmllint", "--noout", kMap}), 0);
}

TEST(SpaceMapFileDump, ArrayOfAGroupVgsDoesNotListKeepsItsPoolRecord)
{
    PortConfig();
    RaidSupport(true);
    SystemArrays();
    LiveArray(2, {"hdc3", "hdd3"});
    for (const char *sz : {"/dev/hdc", "/dev/hdd"}) {
        WriteFile(sz, PoolBlockDisk());
    }
    MdadmUuid("0a0b0c0d:11111111:22222222:33333333");
    // The old map is the one source left for this pool: its block on the disks names vg1, but vgs
    // no longer lists that group. The pool's record must be carried over and not dropped.
    WriteMap("<space path=\"/dev/vg1\" reference=\"@storage_pool\" ><device><lvm path=\"/dev/vg1\" "
             "uuid=\"vg-uuid-1\" designed_pv_counts=\"2\" status=\"normal\" total_size=\"100\" free_size=\"50\" "
             "pe_size=\"4194304\"><raids><raid path=\"/dev/md2\" uuid=\"u-md2\" level=\"raid5\" version=\"1.2\">"
             "</raid></raids></lvm></device><reference></reference></space>\n");
    Vgs({""});
    EXPECT_EQ(ORVASpaceMapFileDump(), 1);
    const std::string map = ReadFile(kMap);
    EXPECT_NE(map.find("<space path=\"/dev/vg1\" reference=\"@storage_pool\" >"), std::string::npos) << map;
    EXPECT_NE(map.find("<raid path=\"/dev/md2\""), std::string::npos) << map;
}
