// Mounted file systems: records, enumeration, mount points below a path and
// unmounting remote and optical mounts.
#include <string>
#include <vector>

#include "orva/base.h"
#include "sandbox/disk_harness.h"
#include "sandbox/harness.h"

using namespace orvatest;

namespace {

// A stand-in program that prints out and exits with the status.
FakeProgram Prints(const std::string &out, int exitCode = 0)
{
    // Only the output and exit code are set; the other fields of FakeProgram keep their defaults.
    FakeProgram prog;
    prog.out = out;
    prog.exitCode = exitCode;
    return prog;
}

constexpr uint64_t kMiB = 1024 * 1024;

// Holds a string list for one scope. The destructor frees whatever psl points to at that moment,
// so a call that is given &psl may put another list in its place.
struct ListGuard {
    OLIBSZLIST *psl = OLIBCSzListAlloc(512);
    ~ListGuard() { OLIBCSzListFree(psl); }
};

// Copies the strings out, so that a whole list can be compared in one step, order included.
std::vector<std::string> Items(const OLIBSZLIST *psl)
{
    std::vector<std::string> out;
    for (int i = 0; i < psl->nItem; i++) {
        out.push_back(psl->item[i]);
    }
    return out;
}

ListGuard List(const std::vector<std::string> &items)
{
    ListGuard g;
    for (const std::string &s : items) {
        EXPECT_GE(OLIBCSzListPush(&g.psl, s.c_str()), 0);
    }
    return g;
}

// n is the length of the list that was asked for, not the count FSInfoGetAll returned: the array
// has a slot for each path, and the slots of paths without a record are null. FSInfoFree takes
// those nulls, and the array itself goes to free().
void FreeInfos(ORVAFSINFO **rgp, int n)
{
    for (int i = 0; i < n; i++) {
        FSInfoFree(rgp[i]);
    }
    free(rgp);
}

// A mount table with remote, optical, union and local rows.
const char kMounts[] =
    "/dev/md1 /volume1 ext4 rw,relatime 0 0\n"
    "/dev/md10 /volume10 ext4 ro,relatime 0 0\n"
    "none /volume3 aufs rw 0 0\n"
    "//srv/share /volume1/share/remote cifs rw,relatime 0 0\n"
    "/dev/loop5 /volume1/share/iso iso9660 ro 0 0\n"
    "/dev/sr0 /volume1/shareX udf ro 0 0\n"
    "/dev/sdq1 /volume1/share/usb vfat rw 0 0\n"
    "/dev/x /other ext4 nosuid,rw 0 0\n";

}  // namespace

TEST(FSInfoGetAll, RecordsForTheMountedOnes)
{
    MountTmpfs("/volume1", 0, "size=4m");
    MountTmpfs("/volume2", MS_RDONLY, "size=2m");
    MkdirP("/volume3");
    // Slot i of the result belongs to item i of this list. /volume3 is a plain folder with nothing
    // mounted, so slot 0 stays null and the return value counts the two records only.
    ListGuard list = List({"/volume3", "/volume2", "/volume1"});  // not in mount order
    ORVAFSINFO **rgp = nullptr;
    ASSERT_EQ(FSInfoGetAll(list.psl, &rgp), 2);
    ASSERT_NE(rgp, nullptr);
    EXPECT_EQ(rgp[0], nullptr);
    ASSERT_NE(rgp[1], nullptr);
    ASSERT_NE(rgp[2], nullptr);
    EXPECT_STREQ(rgp[2]->szMountPoint, "/volume1");
    EXPECT_STREQ(rgp[2]->szDevice, "tmpfs");
    // access is 1 for a mount that can be written and 2 for a read-only one, as /volume2 shows
    // below.
    EXPECT_EQ(rgp[2]->access, 1u);
    EXPECT_EQ(rgp[2]->fsType, 2u);
    // size=4m gives 4 * 1048576 = 4194304 bytes, and as nothing has been written yet, the
    // available space equals the total.
    EXPECT_EQ(rgp[2]->ullTotal, 4 * kMiB);
    EXPECT_EQ(rgp[2]->ullAvail, 4 * kMiB);
    EXPECT_STREQ(rgp[1]->szMountPoint, "/volume2");
    EXPECT_EQ(rgp[1]->access, 2u);
    EXPECT_EQ(rgp[1]->ullTotal, 2 * kMiB);
    FreeInfos(rgp, 3);
}

TEST(FSInfoGetAll, Ext4ByMountTypeAndReadOnlyFirst)
{
    MakeExtImage("/tmp/ext4.img", 8 * kMiB);
    std::string loop = LoopAttach("/tmp/ext4.img");
    MountDevice(loop, "/volume1", "ext4", MS_RDONLY);
    ListGuard list = List({"/volume1"});
    ORVAFSINFO **rgp = nullptr;
    ASSERT_EQ(FSInfoGetAll(list.psl, &rgp), 1);
    // The record says 3 because it goes by the type name in the mount table. ext2, ext3 and ext4
    // share one statfs magic, which is why the statfs probe at the end answers 2 for the same
    // mount.
    EXPECT_EQ(rgp[0]->fsType, 3u);
    EXPECT_EQ(rgp[0]->access, 2u);
    EXPECT_EQ(rgp[0]->szDevice, loop);
    EXPECT_EQ(ORVAGetFSType("/volume1", 0), 2);  // statfs alone cannot tell
    FreeInfos(rgp, 1);
}

TEST(FSInfoGetAll, SkippedRows)
{
    // The union root and file systems of unknown type are never described; a
    // mount point mounted over is described once, by the mount on top.
    MountTmpfs("/volume1");
    MountTmpfs("/volume2");
    // The second mount hides the first at the same path, so the path has two rows in the table and
    // only the later one describes what is reachable.
    ASSERT_EQ(mount("upper", "/volume2", "tmpfs", 0, nullptr), 0);
    ListGuard list = List({"/", "/volume1", "/volume2"});
    // The real mount at /volume1 is a tmpfs, which statfs would recognise; the null expected in
    // slot 1 can therefore only come from the aufs type in this row.
    FakeProcMounts("overlay / overlay rw 0 0\n"
                   "none /volume1 aufs rw 0 0\n"
                   "lower /volume2 tmpfs rw 0 0\n"
                   "upper /volume2 tmpfs rw 0 0\n");
    ORVAFSINFO **rgp = nullptr;
    ASSERT_EQ(FSInfoGetAll(list.psl, &rgp), 1);
    EXPECT_EQ(rgp[0], nullptr);
    EXPECT_EQ(rgp[1], nullptr);
    ASSERT_NE(rgp[2], nullptr);
    // The name "lower" here would mean that the first matching row had won.
    EXPECT_STREQ(rgp[2]->szDevice, "upper");
    FreeInfos(rgp, 3);
}

TEST(FSInfoGetAll, Failures)
{
    ListGuard list = List({"/volume1"});
    ORVAFSINFO **rgp = nullptr;
    size_t mark = SyslogMark();
    EXPECT_EQ(FSInfoGetAll(nullptr, &rgp), -1);
    EXPECT_EQ(FSInfoGetAll(list.psl, nullptr), -1);
    EXPECT_TRUE(SyslogHas(mark, "fs_info_get_all:<digits> null input found in FSInfoGetAll()"));

    // Out of memory at each allocation in turn: a failure of this code's
    // own allocations hands back no array and leaks nothing (the sanitizer
    // checks); the C library may work round the failure of its own.
    MountTmpfs("/volume1");
    ASSERT_EQ(FSInfoGetAll(list.psl, &rgp), 1);  // the C library's buffers made once
    FreeInfos(rgp, 1);
    mark = SyslogMark();
    // Each round makes the nth allocation fail, counting up from 1. Once nth is larger than the
    // number of allocations the call makes, the fault is never hit, the call has to succeed and
    // the loop ends.
    for (unsigned nth = 1;; nth++) {
        // A fresh null pointer for each round keeps an array from an earlier round from being
        // mistaken for the result of this one.
        ORVAFSINFO **rgpGot = nullptr;
        int id = FaultAdd(FK_OP_MALLOC, "", nth, 12 /* ENOMEM */, 1);
        int ret = FSInfoGetAll(list.psl, &rgpGot);
        // The hits are read while the fault is still set, and the faults are cleared before the
        // checks, so that allocations made by the test itself cannot fail.
        unsigned hits = FaultHits(id);
        FaultClearAll();
        if (ret < 0) {
            EXPECT_EQ(rgpGot, nullptr) << nth;
        } else {
            FreeInfos(rgpGot, 1);
        }
        if (hits == 0) {
            EXPECT_EQ(ret, 1);
            break;
        }
        // Stops the loop should the fault go on being hit; 20 is only a bound, not the expected
        // number of allocations.
        ASSERT_LT(nth, 20u);
    }
    // Both messages must have turned up over the rounds, which proves that the loop reached the
    // allocation of the array as well as that of the record.
    EXPECT_TRUE(SyslogHas(mark, "fs_info_get_all:<digits> Failed to calloc for FS_INFO pointer array"));
    EXPECT_TRUE(SyslogHas(mark, "fs_info_get_all:<digits> Failed to calloc for /volume1"));

    BreakProcMounts();
    mark = SyslogMark();
    EXPECT_EQ(FSInfoGetAll(list.psl, &rgp), -1);
    EXPECT_TRUE(SyslogHas(mark, "fs_info_get_all:<digits> Failed to open /proc/mounts, errno=No such device or "
                                "address"));
}

TEST(FSInfoGet, OneMountPoint)
{
    MountTmpfs("/volume1");
    ORVAFSINFO *pInfo = nullptr;
    ASSERT_EQ(FSInfoGet("/volume1", &pInfo), 1);
    ASSERT_NE(pInfo, nullptr);
    EXPECT_STREQ(pInfo->szMountPoint, "/volume1");
    FSInfoFree(pInfo);

    // The pointer starts out as a non-null dummy, so the null found afterwards must have been
    // written by the call. No mount at the path is a result of 0, not an error.
    pInfo = reinterpret_cast<ORVAFSINFO *>(1);
    EXPECT_EQ(FSInfoGet("/volume9", &pInfo), 0);
    EXPECT_EQ(pInfo, nullptr);

    size_t mark = SyslogMark();
    EXPECT_EQ(FSInfoGet(nullptr, &pInfo), -1);
    EXPECT_TRUE(SyslogHas(mark, "fs_info_get:<digits> bad parameter"));
    FSInfoFree(nullptr);
}

TEST(FSPathEnum, Filters)
{
    FakeProcMounts(kMounts);
    // A mask of 1 picks writable mounts, 2 read-only ones, and 0 does not look at the options. The
    // prefix is compared as plain text, so "/volume1" also lets /volume10 and /volume1/shareX
    // through. The aufs row is in no result, and the paths come in table order.
    struct Case {
        const char *szPrefix;
        uint32_t mask;
        std::vector<std::string> paths;
    } const cases[] = {
        {nullptr, 0,
         {"/volume1", "/volume10", "/volume1/share/remote", "/volume1/share/iso", "/volume1/shareX",
          "/volume1/share/usb", "/other"}},
        {"/volume1", 0,
         {"/volume1", "/volume10", "/volume1/share/remote", "/volume1/share/iso", "/volume1/shareX",
          "/volume1/share/usb"}},
        {"/volume", 1, {"/volume1", "/volume1/share/remote", "/volume1/share/usb"}},
        {nullptr, 2, {"/volume10", "/volume1/share/iso", "/volume1/shareX"}},
        {nullptr, 3,  // options that begin with neither: dropped
         {"/volume1", "/volume10", "/volume1/share/remote", "/volume1/share/iso", "/volume1/shareX",
          "/volume1/share/usb"}},
    };
    for (const Case &c : cases) {
        // A new list for each case, so that the paths found for one case cannot show up in the
        // next.
        ListGuard list;
        ORVAFSENUMFILTER filter = {c.szPrefix, c.mask};
        ASSERT_EQ(ORVAFSPathEnum(&filter, &list.psl), 0);
        EXPECT_EQ(Items(list.psl), c.paths) << (c.szPrefix ? c.szPrefix : "any") << " " << c.mask;
    }
    ListGuard list;
    ASSERT_EQ(ORVAFSPathEnum(nullptr, &list.psl), 0);
    // The table has eight rows; without the aufs row seven remain.
    EXPECT_EQ(list.psl->nItem, 7);

    size_t mark = SyslogMark();
    EXPECT_EQ(ORVAFSPathEnum(nullptr, nullptr), -1);
    // The address of a list pointer is not enough: the list it points to must exist already.
    OLIBSZLIST *pslNull = nullptr;
    EXPECT_EQ(ORVAFSPathEnum(nullptr, &pslNull), -1);
    EXPECT_TRUE(SyslogHas(mark, "fs_path_enum:<digits> bad parameter"));
}

TEST(FSHasMountPoint, AtOrBelowThePath)
{
    // /volume10 begins with the text "/volume1" but is not below it, so a match has to end at a
    // path separator. The last check of the second table does the same with /volume1/usb and
    // /volume1/usbshare.
    FakeProcMounts("/dev/md10 /volume10 ext4 rw 0 0\n"
                   "none /volume2 aufs rw 0 0\n");
    EXPECT_EQ(ORVAFSHasMountPoint("/volume1/"), 0);
    EXPECT_EQ(ORVAFSHasMountPoint("/volume1"), 0);
    EXPECT_EQ(ORVAFSHasMountPoint("/volume10/"), 1);
    EXPECT_EQ(ORVAFSHasMountPoint("/volume2"), 0);  // the union root is no mount
    FakeProcMounts("/dev/md10 /volume10 ext4 rw 0 0\n"
                   "/dev/sdq1 /volume1/usbshare vfat rw 0 0\n");
    EXPECT_EQ(ORVAFSHasMountPoint("/volume1/"), 1);
    EXPECT_EQ(ORVAFSHasMountPoint("/volume1/usbshare"), 1);
    EXPECT_EQ(ORVAFSHasMountPoint("/volume1/usb"), 0);

    // The error is cleared first, so that the code read afterwards was set by this call. A null
    // path and an unreadable mount table give different codes.
    OLIBCErrSet(0);
    EXPECT_EQ(ORVAFSHasMountPoint(nullptr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    BreakProcMounts();
    EXPECT_EQ(ORVAFSHasMountPoint("/volume1"), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x6A00u);
}

TEST(FSIsoRemoteUnmount, UnmountsRemoteAndOpticalMountsBelow)
{
    FakeProcMounts(kMounts);
    InstallFakeProgram("/usr/orva/bin/orvamount");
    // Bit n of the mask stands for the file system with id n: 0x1A0 is 0x20 + 0x80 + 0x100, bits
    // 5, 7 and 8, for cifs, iso9660 and udf. The last argument 1 includes mounts below the path.
    // The vfat mount is left alone for its type, and /volume1/shareX because it lies outside
    // /volume1/share/.
    EXPECT_EQ(ORVAFSIsoRemoteUnmount("/volume1/share/", 0x1A0, 1), 0);
    std::vector<FakeCall> calls = FakeProgramCalls("/usr/orva/bin/orvamount");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].argv, (std::vector<std::string>{"/usr/orva/bin/orvamount", "--remove",
                                                       "/volume1/share/remote"}));
    EXPECT_EQ(calls[1].argv, (std::vector<std::string>{"/usr/orva/bin/orvamount", "--remove",
                                                       "/volume1/share/iso"}));

    // Only the mount at the path, and only types in the mask.
    EXPECT_EQ(ORVAFSIsoRemoteUnmount("/volume1/shareX", 0x1A0, 0), 0);
    // 0x20 is the cifs bit alone, so the iso9660 mount at this very path does not match, and
    // finding nothing to unmount still counts as success.
    EXPECT_EQ(ORVAFSIsoRemoteUnmount("/volume1/share/iso", 0x20, 0), 0);
    calls = FakeProgramCalls("/usr/orva/bin/orvamount");
    // The recorded calls add up over the test: two from the first unmount and one for
    // /volume1/shareX.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[2].argv.back(), "/volume1/shareX");
}

TEST(FSIsoRemoteUnmount, OtherTypesAndFailures)
{
    FakeProcMounts(kMounts);
    InstallFakeProgram("/usr/orva/bin/orvamount", Prints("", 1));
    size_t mark = SyslogMark();
    // Three mounts at or below /volume1 match the mask, so the single recorded call shows that the
    // other two were not tried.
    EXPECT_EQ(ORVAFSIsoRemoteUnmount("/volume1", 0x1A0, 1), -1);
    EXPECT_TRUE(SyslogHas(mark, "fs_iso_remote_unmount:<digits> Fail to umount /volume1/share/remote[<any>]"));
    EXPECT_EQ(FakeProgramCalls("/usr/orva/bin/orvamount").size(), 1u);  // stops at the first failure

    OLIBCErrSet(0);
    EXPECT_EQ(ORVAFSIsoRemoteUnmount(nullptr, 0x1A0, 1), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);

    // Without the remote and optical bits the mount table is not even read.
    BreakProcMounts();
    // 0x0E is bits 1 to 3, vfat, ext3 and ext4. The call succeeds although the table cannot be
    // read; with the cifs bit in the next call the same table makes it fail.
    EXPECT_EQ(ORVAFSIsoRemoteUnmount("/volume1", 0x0E, 1), 0);
    OLIBCErrSet(0);
    EXPECT_EQ(ORVAFSIsoRemoteUnmount("/volume1", 0x20, 1), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0900u);
}

TEST(FSDirSize, RunsDuWithoutAShell)
{
    InstallFakeProgram("/usr/bin/du", Prints("1234\t/data/a b;$(x)\n"));
    // du reports units of 1024 bytes, so 1234 becomes 1263616. The space, semicolon and $(x) must
    // reach du unchanged within one argument.
    EXPECT_EQ(ORVAGetDirSize("/data/a b;$(x)"), 1234u * 1024);
    // A path that starts with a dash has to come after "--", or du would take it for an option.
    EXPECT_EQ(ORVAGetDirSize("-x"), 1234u * 1024);
    std::vector<FakeCall> calls = FakeProgramCalls("/usr/bin/du");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].argv, (std::vector<std::string>{"/usr/bin/du", "-slk", "--", "/data/a b;$(x)"}));
    EXPECT_EQ(calls[1].argv, (std::vector<std::string>{"/usr/bin/du", "-slk", "--", "-x"}));
}

TEST(FSDirSize, Failures)
{
    // Output that does not start with a number gives a size of 0, and the text is put in the log.
    // Empty output, tried next, has a message of its own.
    InstallFakeProgram("/usr/bin/du", Prints("du: cannot access\n", 1));
    size_t mark = SyslogMark();
    EXPECT_EQ(ORVAGetDirSize("/nosuch"), 0u);
    EXPECT_TRUE(SyslogHas(mark, "fs_get_dir_size(<digits>)failed to get size by popen(/usr/bin/du -slk /nosuch), "
                                "maybe error occurred, result=du: cannot access"));
    InstallFakeProgram("/usr/bin/du", Prints("", 1));
    EXPECT_EQ(ORVAGetDirSize("/nosuch"), 0u);
    EXPECT_TRUE(SyslogHas(mark, "fs_get_dir_size(<digits>)failed to get string from popen(/usr/bin/du -slk "
                                "/nosuch)"));
    EXPECT_EQ(ORVAGetDirSize(nullptr), 0u);
    EXPECT_TRUE(SyslogHas(mark, "fs_get_dir_size(<digits>)bad parameter"));
}

TEST(FSDirSize, RealDu)
{
    WriteFile("/data/f", std::string(4096, 'x'));
    uint64_t cb = ORVAGetDirSize("/data");
    // Only a lower bound holds here, since du may also count blocks of the folder itself; the
    // result is a multiple of 1024 because of du's unit.
    EXPECT_GE(cb, 4096u);
    EXPECT_EQ(cb % 1024, 0u);
}
