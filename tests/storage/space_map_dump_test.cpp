// The rebuild of the space map, its history copy and the meta status file
// from the running arrays (md stand-in), the volume-group listings
// (stand-in vgs answering per call) and the current map.
#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <errno.h>

#include <algorithm>

#include <string>
#include <vector>

#include "orva/lock.h"
#include "sandbox/disk_harness.h"
#include "storage/space_enum_fixture.h"

using namespace orvatest;

namespace {

const char kMap[] = "/tmp/space/space_mapping.xml";
const char kMeta[] = "/tmp/space/space_meta.status";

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
    if (DIR *d = opendir("/etc/space")) {
        while (dirent *e = readdir(d)) {
            if (std::string(e->d_name).rfind("space_history", 0) == 0) {
                out.emplace_back(e->d_name);
            }
        }
        closedir(d);
    }
    return out;
}

ORVASPACEINFO *ParseMap()
{
    ORVASPACEINFO *pList = nullptr;
    EXPECT_GE(ORVASpaceMapFileParse(kMap, &pList), 0);
    return pList;
}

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
    Vgs({""});
    SystemArrays();
    EXPECT_EQ(ORVASpaceMapFileDump(), 0);
    ORVASPACEINFO *pList = ParseMap();
    EXPECT_EQ(pList, nullptr);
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
    LiveArray(101, {"hdc3", "hdd3"});
    LiveArray(102, {"hde3", "hdf3"});
    // md102 carries group vg2; md101 no group.
    Vgs({"  vg2|vg-uuid-2|1000000|400000|4194304\n", "  /dev/md102\n", ""});
    EXPECT_EQ(ORVASpaceMapFileDump(), 2);
    ORVASPACEINFO *pList = ParseMap();
    std::map<std::string, std::string> refs;
    for (ORVASPACEINFO *p = pList; p != nullptr; p = p->pNext) {
        refs[p->szPath] = p->szReference;
    }
    EXPECT_EQ(refs, (std::map<std::string, std::string>{{"/dev/md101", "/volumeX1"}, {"/dev/vg2/lv", "/volume2"}}));
    ORVASpaceInfoFree(pList);
    // Meta records of both spaces (in the arrays' order), no description.
    const std::string meta = ReadFile(kMeta);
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
        MakeImage(std::string("/tmp/img") + (sz + 5), 1 << 20);
        LoopAttach(std::string("/tmp/img") + (sz + 5), sz);
    }
    size_t mark = SyslogMark();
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
    const std::string map = ReadFile(kMap);
    LiveArray(2, {"hdb3", "hdc3"});

    Vgs({""}, 5);
    EXPECT_EQ(ORVASpaceMapFileDump(), -1);

    EXPECT_EQ(ReadFile(kMap), map);
    EXPECT_EQ(ReadFile(kMeta), "[/dev/md2]\n");
    EXPECT_TRUE(HistoryCopies().empty());
}

TEST(SpaceMapFileDump, ModelWithoutRaid)
{
    PortConfig();
    RaidSupport(false);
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
    int rgfd[2];
    ASSERT_EQ(pipe(rgfd), 0);
    pid_t pid = fork();
    if (pid == 0) {
        close(rgfd[0]);
        char ch = OLIBCFileLock(ORVA_LOCK_SPACE | ORVA_LOCK_EX, 0) == 0 ? 'y' : 'n';
        (void)!write(rgfd[1], &ch, 1);
        pause();
        _exit(0);
    }
    close(rgfd[1]);
    char ch = 0;
    ASSERT_EQ(read(rgfd[0], &ch, 1), 1);
    ASSERT_EQ(ch, 'y');
    auto start = std::chrono::steady_clock::now();
    OLIBCErrSet(0);
    EXPECT_EQ(ORVASpaceMapFileDump(), -1);
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    close(rgfd[0]);
    EXPECT_GE(secs, 49.0);
    EXPECT_EQ(OLIBCErrGet(), 0x0400u);
    EXPECT_EQ(ReadFile(kMap), map);
    EXPECT_FALSE(FileExists(kMeta));
    EXPECT_TRUE(HistoryCopies().empty());
}
