// Removal of logical volumes, volume groups and physical volumes through
// stand-in tools that note each call, in order, in one file.
#include <errno.h>
#include <string.h>
#include <sys/stat.h>

#include "orva/storage.h"
#include "sandbox/disk_harness.h"
#include "sandbox/harness.h"

using namespace orvatest;

namespace {

const char kOrder[] = "/tmp/tool.order";

// A stand-in that appends "<path> <arguments>" to kOrder.
void Tool(const std::string &path, int exitCode = 0, std::map<unsigned, std::string> outN = {})
{
    FakeProgram cfg;
    cfg.exitCode = exitCode;
    cfg.outN = std::move(outN);
    // The shell joins the arguments with single spaces through $*, and >> appends, so calls of
    // different tools land in one file in the order they ran. The line is written even when the
    // tool is set to fail.
    cfg.script = "echo \"" + path + " $*\" >> " + kOrder;
    InstallFakeProgram(path, cfg);
}

std::vector<std::string> Order()
{
    // No file means that no noting tool has run since the last ClearOrder, which gives an empty
    // list rather than an error.
    std::vector<std::string> lines;
    if (!FileExists(kOrder)) {
        return lines;
    }
    std::string text = ReadFile(kOrder);
    for (size_t pos = 0; pos < text.size();) {
        size_t end = text.find('\n', pos);
        // For a last line without a line feed, end is npos; substr then clamps the count to the
        // rest of the text, and the next statement moves pos to the end to stop the loop.
        lines.push_back(text.substr(pos, end - pos));
        pos = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

void ClearOrder() { unlink(kOrder); }

// Every tool this part runs, succeeding.
void AllTools()
{
    for (const char *sz : {"/sbin/lvremove", "/sbin/vgremove", "/sbin/pvremove", "/sbin/lvm", "/sbin/dmsetup",
                           "/bin/rm", "/bin/umount", "/sbin/pvs"}) {
        Tool(sz);
    }
    ClearOrder();
}

}  // namespace

TEST(LvmRemove, SingleToolsAndTheirFailures)
{
    AllTools();
    EXPECT_EQ(ORVALvmLvRemove("/dev/vg1", "volume_1"), 0);
    EXPECT_EQ(ORVALvmPvRemove("/dev/md2"), 0);
    EXPECT_EQ(ORVALvmPvscan(), 0);
    EXPECT_EQ(Order(), (std::vector<std::string>{"/sbin/lvremove -f /dev/vg1/volume_1", "/sbin/pvremove -ff -y /dev/md2",
                                                 "/sbin/lvm pvscan"}));
    // From here the same three calls must turn a non-zero exit code into -1 and a log line naming
    // the target.
    Tool("/sbin/lvremove", 5);
    Tool("/sbin/pvremove", 5);
    Tool("/sbin/lvm", 5);
    // The mark is taken before the calls so that SyslogHas looks only at what they log.
    size_t mark = SyslogMark();
    EXPECT_EQ(ORVALvmLvRemove("/dev/vg1", "volume_1"), -1);
    EXPECT_EQ(ORVALvmPvRemove("/dev/md2"), -1);
    EXPECT_EQ(ORVALvmPvscan(), -1);
    EXPECT_TRUE(SyslogHas(mark, "lvm_lv_remove:<digits> Failed to lvremove /dev/vg1/volume_1"));
    EXPECT_TRUE(SyslogHas(mark, "lvm_pv_remove:<digits> Failed to pvremove '/dev/md2'"));
    EXPECT_TRUE(SyslogHas(mark, "lvm_pvscan:<digits> Failed to '/sbin/lvm pvscan', errno=[<digits>]"));
    EXPECT_EQ(ORVALvmLvRemove(nullptr, "volume_1"), -1);
    EXPECT_EQ(ORVALvmPvRemove(nullptr), -1);
    EXPECT_TRUE(SyslogHas(mark, "lvm_pv_remove:<digits> Bad parameters"));
}

TEST(LvmRemove, VolumeGroupRemoval)
{
    // Each row gives the exit codes of the two tools, then the expected result, the exact calls
    // and the log line, where there is one. A failed vgremove must stop before rm, so the
    // directory of a group that still exists is kept. Paths that are refused run neither tool.
    struct {
        const char *szPath;
        int vgremoveExit, rmExit;
        int ret;
        std::vector<std::string> order;
        const char *szLog;
    } rgCase[] = {
        {"/dev/vg1", 0, 0, 0, {"/sbin/vgremove -f /dev/vg1", "/bin/rm -rf /dev/vg1"}, nullptr},
        {"/dev/vg1", 5, 0, -1, {"/sbin/vgremove -f /dev/vg1"}, "lvm_vg_remove:<digits> Failed to vgremove '/dev/vg1'"},
        {"/dev/vg1", 0, 1, -1, {"/sbin/vgremove -f /dev/vg1", "/bin/rm -rf /dev/vg1"},
         "lvm_vg_remove:<digits> Failed to rm -rf '/dev/vg1'"},
        {"/dev/md2", 0, 0, -1, {}, "lvm_vg_remove:<digits> Bad parameters"},
        {nullptr, 0, 0, -1, {}, "lvm_vg_remove:<digits> Bad parameters"},
        // rm -rf only ever gets the group's own directory.
        {"/dev/vg1/../../etc", 0, 0, -1, {}, "lvm_vg_remove:<digits> Bad parameters"},
    };
    for (const auto &c : rgCase) {
        // A null pointer can't be streamed as a C string, so the failure message uses a printable
        // name instead.
        const char *szName = c.szPath != nullptr ? c.szPath : "(null)";
        Tool("/sbin/vgremove", c.vgremoveExit);
        Tool("/bin/rm", c.rmExit);
        ClearOrder();
        size_t mark = SyslogMark();
        EXPECT_EQ(ORVALvmVgRemove(c.szPath), c.ret) << szName;
        EXPECT_EQ(Order(), c.order) << szName;
        if (c.szLog != nullptr) {
            EXPECT_TRUE(SyslogHas(mark, c.szLog)) << szName;
        }
    }
}

TEST(LvmRemove, DeviceEntriesOfOneGroupOnly)
{
    AllTools();
    // Only entries that start with the group name and a dash belong to vg1. "vg10-volume_1" shares
    // the first three characters but has "0" where the dash should be, and "control" is no volume
    // at all.
    for (const char *sz : {"vg1-volume_1", "vg1-lv", "vg10-volume_1", "vg2-volume_1", "control"}) {
        WriteFile(std::string("/dev/mapper/") + sz, "");
    }
    ORVALvmRemoveDev("/dev/vg1");
    std::vector<std::string> order = Order();
    ASSERT_EQ(order.size(), 3u);
    // Directory entries come back in no fixed order, so the two dmsetup calls are sorted; rm is
    // left out of the sort because it must come last.
    std::sort(order.begin(), order.begin() + 2);
    EXPECT_EQ(order, (std::vector<std::string>{"/sbin/dmsetup remove vg1-lv", "/sbin/dmsetup remove vg1-volume_1",
                                               "/bin/rm -rf /dev/vg1"}));
    // Not a group's path: nothing.
    ClearOrder();
    ORVALvmRemoveDev("/dev/md1");
    EXPECT_EQ(Order(), std::vector<std::string>{});
    // Without "/dev/mapper" the directory still goes.
    ASSERT_EQ(rename("/dev/mapper", "/dev/mapper.old"), 0);
    size_t mark = SyslogMark();
    ORVALvmRemoveDev("/dev/vg10");
    EXPECT_EQ(Order(), std::vector<std::string>{"/bin/rm -rf /dev/vg10"});
    EXPECT_TRUE(SyslogHas(mark, "lvm_remove_dev:<digits> Failed to opendir /dev/mapper, errno=<any>"));
}

TEST(LvmRemove, WholeGroupGoesOnPastFailures)
{
    AllTools();
    WriteFile("/dev/mapper/vg1-volume_1", "");
    OLIBSZLIST *pslPVs = OLIBCSzListAlloc(0);
    // md3 is pushed before md2 so that the expected calls show list order and not name order.
    ASSERT_GE(OLIBCSzListPush(&pslPVs, "/dev/md3"), 0);
    ASSERT_GE(OLIBCSzListPush(&pslPVs, "/dev/md2"), 0);
    EXPECT_EQ(ORVALvmRemove("/dev/vg1", pslPVs), 0);
    // The rm call appears twice: first as part of the group removal straight after vgremove, then
    // again after the device entries are removed.
    const std::vector<std::string> kAll = {"/sbin/vgremove -f /dev/vg1", "/bin/rm -rf /dev/vg1",
                                           "/sbin/pvremove -ff -y /dev/md3", "/sbin/pvremove -ff -y /dev/md2",
                                           "/sbin/dmsetup remove vg1-volume_1", "/bin/rm -rf /dev/vg1"};
    EXPECT_EQ(Order(), kAll);

    // A failed vgremove: the volumes and entries still go, and the caller
    // learns of it.
    Tool("/sbin/vgremove", 5);
    ClearOrder();
    size_t mark = SyslogMark();
    EXPECT_EQ(ORVALvmRemove("/dev/vg1", pslPVs), -1);
    // Only the first rm is missing here, since it depends on vgremove having succeeded; the one
    // that follows dmsetup still runs.
    EXPECT_EQ(Order(), (std::vector<std::string>{"/sbin/vgremove -f /dev/vg1", "/sbin/pvremove -ff -y /dev/md3",
                                                 "/sbin/pvremove -ff -y /dev/md2", "/sbin/dmsetup remove vg1-volume_1",
                                                 "/bin/rm -rf /dev/vg1"}));
    EXPECT_TRUE(SyslogHas(mark, "lvm_remove:<digits> failed to remove VG /dev/vg1"));
    // A failed pvremove.
    Tool("/sbin/vgremove");
    Tool("/sbin/pvremove", 0);
    FakeProgram pvremove;
    // Only the first pvremove call, the one for /dev/md3, fails. The call for /dev/md2 succeeds
    // afterwards, and the result must still be -1, so a later success may not hide an earlier
    // failure.
    pvremove.exitN[1] = 5;
    pvremove.script = std::string("echo \"/sbin/pvremove $*\" >> ") + kOrder;
    InstallFakeProgram("/sbin/pvremove", pvremove);
    ClearOrder();
    EXPECT_EQ(ORVALvmRemove("/dev/vg1", pslPVs), -1);
    EXPECT_EQ(Order(), kAll);
    OLIBCSzListFree(pslPVs);
    EXPECT_EQ(ORVALvmRemove(nullptr, nullptr), -1);
}

TEST(LvmRmLvpath, WithoutALogicalVolumeNothingRuns)
{
    AllTools();
    // The listing names /dev/md10 while the test asks for /dev/md1, so a prefix comparison would
    // wrongly find a volume to remove. The fields are physical volume, group, logical volume and
    // origin, the last one empty.
    Tool("/sbin/pvs", 0, {{1, "  /dev/md10:vg10:volume_1:\n"}});
    ClearOrder();
    // Finding no volume counts as success, with the listing as the only command run; a null path
    // is an error.
    EXPECT_EQ(ORVALvmRmLvpath("/dev/md1"), 0);
    EXPECT_EQ(Order(), std::vector<std::string>{"/sbin/pvs -o pv_name,vg_name,lv_name,origin --noheading --separator :"});
    EXPECT_EQ(ORVALvmRmLvpath(nullptr), -1);
}

TEST(LvmRmLvpath, UnmountsAndRemovesInOrder)
{
    AllTools();
    FakeProgram pvs;
    // This pvs has no script, so its calls are not noted and the expected order below starts with
    // the first change made.
    pvs.out = "  /dev/md2:vg1:volume_1:\n";
    InstallFakeProgram("/sbin/pvs", pvs);
    MkdirP("/tmp/mnt/v1");
    MkdirP("/tmp/mnt/layer");
    // Only devices beginning with the LV path and "s", aufs layers excepted.
    FakeProcMounts("/dev/vg1/volume_1s1 /tmp/mnt/v1 ext4 rw 0 0\n"
                   "/dev/vg1/volume_1s2 /tmp/mnt/layer aufs rw 0 0\n"
                   "/dev/vg1/volume_10 /tmp/mnt/x ext4 rw 0 0\n"
                   "/dev/vg1/volume_1 /tmp/mnt/y ext4 rw 0 0\n");
    EXPECT_EQ(ORVALvmRmLvpath("/dev/md2"), 0);
    // The order runs from the top layer down: a mounted volume can't be removed, a group goes
    // after its volumes, and the physical volume goes last. Of the four mounts only volume_1s1
    // qualifies: volume_1s2 is aufs, while volume_10 and volume_1 have no "s" after the volume
    // path.
    EXPECT_EQ(Order(), (std::vector<std::string>{"/bin/umount -f -k /tmp/mnt/v1", "/sbin/lvremove -f /dev/vg1/volume_1s1",
                                                 "/sbin/lvremove -f /dev/vg1/volume_1", "/sbin/vgremove -f /dev/vg1",
                                                 "/sbin/pvremove -f /dev/md2"}));
    // The mount point of the unmounted volume is deleted too, and without /bin/rm, which doesn't
    // show up in the calls. The excepted layer keeps its directory.
    EXPECT_FALSE(FileExists("/tmp/mnt/v1"));
    EXPECT_TRUE(FileExists("/tmp/mnt/layer"));
}

TEST(LvmRmLvpath, FailuresThatTheCallerLearnsOf)
{
    AllTools();
    FakeProgram pvs;
    pvs.out = "  /dev/md2:vg1:volume_1:\n";
    InstallFakeProgram("/sbin/pvs", pvs);
    FakeProcMounts("");
    // A null szLog marks the failure that doesn't change the result: lvremove is logged and 0 is
    // returned, whereas a failed vgremove or pvremove gives -1.
    struct {
        const char *szTool;
        const char *szLog;
    } rgCase[] = {
        {"/sbin/lvremove", nullptr},  // logged, and the removal goes on
        {"/sbin/vgremove", "lvm_rm_lvpath:<digits> Failed to /sbin/vgremove -f /dev/vg1"},
        {"/sbin/pvremove", "lvm_rm_lvpath:<digits> Failed to /sbin/pvremove -f /dev/md2"},
    };
    for (const auto &c : rgCase) {
        // The order of these steps matters: AllTools resets every tool, then pvs gets its listing
        // back, and only then is the one tool of this case made to fail.
        AllTools();
        InstallFakeProgram("/sbin/pvs", pvs);
        Tool(c.szTool, 5);
        ClearOrder();
        size_t mark = SyslogMark();
        EXPECT_EQ(ORVALvmRmLvpath("/dev/md2"), c.szLog == nullptr ? 0 : -1) << c.szTool;
        // The calls are the same in all three cases, so pvremove is still tried after a failed
        // vgremove.
        EXPECT_EQ(Order(), (std::vector<std::string>{"/sbin/lvremove -f /dev/vg1/volume_1", "/sbin/vgremove -f /dev/vg1",
                                                     "/sbin/pvremove -f /dev/md2"}))
            << c.szTool;
        EXPECT_TRUE(SyslogHas(mark, c.szLog != nullptr ? c.szLog
                                                        : "lvm_rm_lvpath:<digits> Failed to /sbin/lvremove -f /dev/vg1/volume_1"))
            << c.szTool;
    }
    AllTools();
    InstallFakeProgram("/sbin/pvs", pvs);
    BreakProcMounts();
    size_t mark = SyslogMark();
    // Without the mount table it can't be known what has to be unmounted, so the call gives up
    // before any removal.
    EXPECT_EQ(ORVALvmRmLvpath("/dev/md2"), -1);
    EXPECT_TRUE(SyslogHas(mark, "lvm_rm_lvpath:<digits> Failed to open /proc/mounts"));
    EXPECT_EQ(Order(), std::vector<std::string>{});
}

TEST(LvmPVCleanup, OnlyTheUnitsOwnDisksAndBoundedPasses)
{
    // 0xc sets bits 2 and 3, so sdc and sdd are USB disks and hdb isn't.
    WriteFile("/etc.defaults/orvainfo.conf", "usbportcfg=\"0xc\"\n");
    const std::string kPvs = "/sbin/pvs --noheading -o pv_name,vg_name,vg_uuid,pv_count --separator |";
    const std::string kScan = "/sbin/lvm pvscan";
    // The group is removed first, with its two rm calls, and pvremove follows at the end. No
    // dmsetup call is expected because no device entries are created here.
    const std::vector<std::string> kRemoveHdb = {"/sbin/vgremove -f /dev/vg1", "/bin/rm -rf /dev/vg1",
                                                 "/bin/rm -rf /dev/vg1", "/sbin/pvremove -ff -y /dev/hdb1"};
    // Each pass begins with a scan and a listing, so this puts those two calls in front of the
    // removals; pass({}) is a pass that finds nothing to remove.
    auto pass = [&](std::vector<std::string> removals) {
        removals.insert(removals.begin(), {kScan, kPvs});
        return removals;
    };
    auto join = [](std::vector<std::vector<std::string>> passes) {
        std::vector<std::string> all;
        for (auto &p : passes) {
            all.insert(all.end(), p.begin(), p.end());
        }
        return all;
    };
    struct Case {
        const char *szName;
        std::map<unsigned, std::string> pvsOut;
        std::string pvsDefault;
        int pvremoveExit, scanExit, pvsExit;
        int ret;
        std::vector<std::string> order;
    };
    const std::string kHdb = "  /dev/hdb1|vg1|U1|1\n";
    const std::string kSdc = "  /dev/sdc1|vg2|U2|1\n";
    // In the successful removal, listing 1 shows both disks and later listings only sdc, so a
    // second pass confirms that nothing is left and 0 is returned. When pvremove fails, the work
    // ends in that same pass. When it reports success but hdb1 is still listed, a second pass
    // tries again and then gives up with -1 instead of looping forever. A failed scan stops before
    // the listing, and a failed listing stops before any removal.
    Case rgCase[] = {
        {"boot flash only", {}, "  /dev/orvaboot1|vg9|U9|1\n", 0, 0, 0, 0, pass({})},
        {"USB disk never touched", {}, kSdc, 0, 0, 0, 0, pass({})},
        {"internal disk removed", {{1, kHdb + kSdc}}, kSdc, 0, 0, 0, 0, join({pass(kRemoveHdb), pass({})})},
        {"pvremove always fails", {}, kHdb, 5, 0, 0, -1, pass(kRemoveHdb)},
        {"removed but listed again", {}, kHdb, 0, 0, 0, -1, join({pass(kRemoveHdb), pass(kRemoveHdb)})},
        {"failed pvscan", {}, kHdb, 0, 5, 0, -1, {kScan}},
        {"failed listing", {}, "", 0, 0, 5, -1, {kScan, kPvs}},
    };
    for (Case &c : rgCase) {
        AllTools();
        Tool("/sbin/pvremove", c.pvremoveExit);
        Tool("/sbin/lvm", c.scanExit);
        FakeProgram pvs;
        pvs.out = c.pvsDefault;
        pvs.outN = c.pvsOut;
        pvs.exitCode = c.pvsExit;
        pvs.script = "echo \"/sbin/pvs $*\" >> " + std::string(kOrder);
        InstallFakeProgram("/sbin/pvs", pvs);
        ClearOrder();
        EXPECT_EQ(ORVALvmPVCleanup(), c.ret) << c.szName;
        EXPECT_EQ(Order(), c.order) << c.szName;
    }
}
