// Software-RAID arrays: status decision, members from sysfs, array
// information through the stand-in md driver, enumeration, lists.
#include <errno.h>
#include <syslog.h>

#include <string>
#include <vector>

#include "orva/storage.h"
#include "sandbox/disk_harness.h"
#include "sandbox/harness.h"
#include "sandbox/raid_harness.h"

using namespace orvatest;

namespace {

// Checks the RAID array code from its parts up to the whole: the status rule on hand-built member
// lists, one member read from a sysfs folder, then whole records and the enumeration that combine
// both with answers from simulated md nodes. The list tests need no device and work on records
// made by the helpers below. Tests lay out nodes and sysfs files first, call the function, then
// compare the return value, the error code and the log lines written since a mark taken just
// before. Results are owned by the test, which frees each list or record with the matching free
// function.
constexpr uint64_t kKiB = 1024;

// The caller owns the node and either frees it with ORVARaidDiskListFree or links it into a list.
// A path longer than szDevPath would be cut by snprintf, so the tests keep to short device names.
ORVARAIDDISK *Member(const char *szPath, uint32_t state, int32_t slot = 0)
{
    ORVARAIDDISK *pDisk = ORVARaidDiskListAlloc();
    snprintf(pDisk->szDevPath, sizeof(pDisk->szDevPath), "%s", szPath);
    pDisk->state = state;
    pDisk->slot = slot;
    return pDisk;
}

// A member list in the given order.
ORVARAIDDISK *Members(const std::vector<std::pair<const char *, uint32_t>> &members)
{
    ORVARAIDDISK *pList = nullptr;
    // ORVARaidDiskListPush puts a node at the head, so the input is walked backwards to keep its
    // order. For {hda3, hdb3}, hdb3 is pushed first and hda3 then lands in front of it.
    for (auto it = members.rbegin(); it != members.rend(); ++it) {
        ORVARaidDiskListPush(&pList, Member(it->first, it->second));
    }
    return pList;
}

// Copies the paths out in list order, so the result stays usable after the list is freed. An empty
// list gives an empty vector, which compares cleanly in an EXPECT_EQ.
std::vector<std::string> MemberPaths(const ORVARAIDDISK *pList)
{
    std::vector<std::string> paths;
    for (; pList != nullptr; pList = pList->pNext) {
        paths.push_back(pList->szDevPath);
    }
    return paths;
}

// The record takes over pDisks: ORVARaidInfoFree releases the members too, so a caller must not
// free that list again. Fields not passed here keep whatever ORVARaidInfoAlloc gave them.
RAID_INFO *Array(const char *szPath, uint32_t level, uint32_t rebuildState, ORVARAIDDISK *pDisks)
{
    RAID_INFO *pInfo = ORVARaidInfoAlloc();
    snprintf(pInfo->szPath, sizeof(pInfo->szPath), "%s", szPath);
    pInfo->level = level;
    pInfo->rebuild.state = rebuildState;
    pInfo->pDisks = pDisks;
    return pInfo;
}

// Every line a source of this module logged since the mark.
std::vector<SyslogLine> RaidLines(size_t mark)
{
    std::vector<SyslogLine> lines;
    for (const SyslogLine &l : SyslogSince(mark)) {
        // Only the first five characters are compared. A shorter line simply compares unequal, so
        // lines of other sources drop out without a length check.
        if (l.text.compare(0, 5, "raid_") == 0) {
            lines.push_back(l);
        }
    }
    return lines;
}

}  // namespace

// Expected status 1 is normal, 2 degraded and 4 crashed. Only members in state 1 count as working:
// RAID 6 with {1, 1, 8, 16} has two of four, which is just the loss it can bear, hence 2. RAID 10
// with four slots is degraded with two working members and crashed with one. A member in state 4
// crashes the RAID 5 row at once, although a single lost disk would only degrade it.
TEST(RaidDecideStatus, Table)
{
    struct Case {
        int mdLevel;
        int raidDisks;
        std::vector<uint32_t> states;
        uint32_t status;
    } const cases[] = {
        {5, 4, {1, 1, 1, 2}, 2},   // one faulty: degraded
        {5, 4, {1, 1, 2, 2}, 4},   // two lost: crashed
        {5, 4, {1, 1, 1, 4}, 4},   // a member in error: crashed
        {1, 2, {1}, 2},
        {10, 4, {1, 1}, 2},
        {10, 4, {1}, 4},
        {6, 4, {1, 1, 8, 16}, 2},
        {6, 4, {1, 1, 1, 1}, 1},
        {1, 2, {}, 4},             // no members at all
        {0, 2, {1}, 4},            // RAID 0 loses nothing
        {-1, 2, {1, 1}, 1},        // linear
    };
    for (const Case &c : cases) {
        // Zeroed first, so only the level and the number of slots differ between rows and no other
        // field of the kernel structure can sway the result.
        mdu_array_info_t array{};
        array.level = c.mdLevel;
        array.raid_disks = c.raidDisks;
        ORVARAIDDISK *pList = nullptr;
        // The push reverses the states of the row, and the members share one path. The expected
        // results therefore hold whatever the order and without distinct device names.
        for (uint32_t state : c.states) {
            ORVARaidDiskListPush(&pList, Member("/dev/hda3", state));
        }
        // Zero is not an expected status in the table, so a call that returned 0 without writing
        // the result would fail the comparison below.
        uint32_t status = 0;
        EXPECT_EQ(ORVARaidDecideStatus(&array, pList, &status), 0) << c.mdLevel;
        EXPECT_EQ(status, c.status) << "md level " << c.mdLevel << ", " << c.states.size() << " members";
        ORVARaidDiskListFree(pList);
    }

    // Here 4 is the kernel's level number, which the function does not support. It must not be
    // confused with level 4 in RAID_INFO, which stands for RAID 5 in the record tests further
    // down.
    mdu_array_info_t raid4{};
    raid4.level = 4;
    raid4.raid_disks = 3;
    ORVARAIDDISK *pList = Members({{"/dev/hda3", 1}});
    uint32_t status = 0;
    size_t mark = SyslogMark();
    EXPECT_EQ(ORVARaidDecideStatus(&raid4, pList, &status), -1);
    EXPECT_TRUE(SyslogHas(mark, "raid_decide_status:<digits> unknown raid level: 4"));
    // The failed call above may have left a code behind. Clearing it proves that 0x0D00 was set by
    // the call with the null array.
    OLIBCErrSet(0);
    EXPECT_EQ(ORVARaidDecideStatus(nullptr, pList, &status), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    ORVARaidDiskListFree(pList);
}

// The state text and the slot are judged together. "spare" gives 16 when the slot is "none" and 8
// when it is a number, while "in_sync" stays 1 in both cases. A text without a case of its own,
// such as "writemostly", also counts as 1. The slot "none" is stored as -1. A missing state or
// slot file fails with 0x0900, a folder name without "dev-" with 0x9A00.
TEST(RaidDiskCreate, Table)
{
    struct Case {
        const char *szName;
        const char *szState;  // nullptr: no state file
        const char *szSlot;   // nullptr: no slot file
        int ret;
        uint32_t state;
        int32_t slot;
        uint32_t err;
    } const cases[] = {
        {"dev-hda3", "faulty\n", "0\n", 0, 2, 0, 0},
        {"dev-hdb3", "write_error\n", "1\n", 0, 4, 1, 0},
        {"dev-hdc3", "in_sync\n", "2\n", 0, 1, 2, 0},
        {"dev-hdd3", "spare\n", "none\n", 0, 16, -1, 0},
        {"dev-hde3", "spare\n", "2\n", 0, 8, 2, 0},
        {"dev-hdf3", "writemostly\n", "3\n", 0, 1, 3, 0},
        {"dev-sdb3", "in_sync\n", "none\n", 0, 1, -1, 0},
        {"dev-hdg3", nullptr, "0\n", -1, 0, 0, 0x0900},
        {"dev-hdh3", "in_sync\n", nullptr, -1, 0, 0, 0x0900},
        {"dev-hdi3", "spare\n", nullptr, -1, 0, 0, 0x0900},
        {"hdj3", "in_sync\n", "0\n", -1, 0, 0, 0x9A00},
    };
    for (const Case &c : cases) {
        std::string dir = std::string("/tmp/md2/") + c.szName;
        // The folder is made even for rows that lack a file, so their error comes from the missing
        // file and not from a missing folder.
        MkdirP(dir);
        if (c.szState != nullptr) {
            WriteFile(dir + "/state", c.szState);
        }
        if (c.szSlot != nullptr) {
            WriteFile(dir + "/slot", c.szSlot);
        }
        ORVARAIDDISK *pDisk = nullptr;
        OLIBCErrSet(0);
        ASSERT_EQ(ORVARaidDiskCreate(dir.c_str(), &pDisk), c.ret) << c.szName;
        if (c.ret != 0) {
            // A failed create leaves the pointer null, so there is nothing to free before going on
            // to the next row.
            EXPECT_EQ(pDisk, nullptr) << c.szName;
            EXPECT_EQ(OLIBCErrGet(), c.err) << c.szName;
            continue;
        }
        ASSERT_NE(pDisk, nullptr);
        // Skipping four characters drops the "dev-" prefix: "dev-hda3" becomes "hda3", and the
        // device path must be "/dev/hda3".
        EXPECT_EQ(std::string(pDisk->szDevPath), "/dev/" + std::string(c.szName + 4));
        EXPECT_EQ(pDisk->state, c.state) << c.szName;
        EXPECT_EQ(pDisk->slot, c.slot) << c.szName;
        ORVARaidDiskListFree(pDisk);
    }

    // A state that cannot be read as text (a folder) is a read failure.
    MkdirP("/tmp/md2/dev-hdk3/state");
    // The slot is readable, which leaves the state as the only cause of the failure. Linux lets a
    // folder be opened for reading but refuses the read itself, so the code is 0x0A00 rather than
    // the 0x0900 of a missing file.
    WriteFile("/tmp/md2/dev-hdk3/slot", "0\n");
    ORVARAIDDISK *pDisk = nullptr;
    size_t mark = SyslogMark();
    EXPECT_EQ(ORVARaidDiskCreate("/tmp/md2/dev-hdk3", &pDisk), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0A00u);
    EXPECT_TRUE(SyslogHas(mark, "raid_disk_create:<digits> Failed to fgets /tmp/md2/dev-hdk3/state, errno=<any>"));
    EXPECT_TRUE(SyslogHas(mark, "raid_disk_create:<digits> Failed to get status from /tmp/md2/dev-hdk3, errno=0XA00"));
    mark = SyslogMark();
    // Uses the folder left by the last table row. Its files are fine; only the name lacks the
    // "dev-" part from which the device path is built.
    EXPECT_EQ(ORVARaidDiskCreate("/tmp/md2/hdj3", &pDisk), -1);
    EXPECT_TRUE(SyslogHas(mark, "raid_disk_create:<digits> Failed to strstr /tmp/md2/hdj3, errno=<any>"));
}

// glob returns the member folders sorted by name and each one is pushed at the head, so the list
// runs backwards from hdd3 to hda3. A member that cannot be read is logged and left out while the
// call still returns 0, so callers cannot take success as proof of a complete list. A spare
// without a slot is still listed.
TEST(RaidDiskListGet, ReverseGlobOrderWithoutUnreadableMembers)
{
    SysMdMember("md2", "hda3", "in_sync\n", "0\n");
    SysMdMember("md2", "hdb3", "in_sync\n", "1\n");
    SysMdMember("md2", "hdc3", "spare\n", "none\n");
    SysMdMember("md2", "hdd3", "in_sync\n", "3\n");
    ASSERT_EQ(unlink("/sys/block/md2/md/dev-hdb3/state"), 0);
    ORVARAIDDISK *pList = nullptr;
    size_t mark = SyslogMark();
    ASSERT_EQ(ORVARaidDiskListGet("/dev/md2", &pList), 0);
    EXPECT_EQ(MemberPaths(pList), (std::vector<std::string>{"/dev/hdd3", "/dev/hdc3", "/dev/hda3"}));
    EXPECT_TRUE(SyslogHas(mark, "raid_disk_list_get:<digits> Failed to create disk info from "
                                "/sys/block/md2/md/dev-hdb3 ,errno=0X900"));
    ORVARaidDiskListFree(pList);

    // No member folder: an empty list.
    SysBlockMd("md3");
    pList = Member("/dev/x", 1);
    ORVARaidDiskListFree(pList);
    pList = nullptr;
    // An array without members is a success with a null list. A path that is not an md device, as
    // in the call after this one, is an error with 0xBE00.
    EXPECT_EQ(ORVARaidDiskListGet("/dev/md3", &pList), 0);
    EXPECT_EQ(pList, nullptr);
    EXPECT_EQ(ORVARaidDiskListGet("/dev/sda", &pList), -1);
    EXPECT_EQ(OLIBCErrGet(), 0xBE00u);
}

// One record is put together from several sources: level, counts and sizes come from requests to
// the md node, the members from sysfs, and the status from both. The kernel's level 5 appears as 4
// in the record.
TEST(RaidInfoGet, RecordOfARunningArray)
{
    MdArray array;
    array.level = 5;
    array.sizeKiB = 1000;
    array.raidDisks = 4;
    array.activeDisks = 3;
    array.spareDisks = 1;
    // This size is in bytes, while sizeKiB is in KiB. RAID 5 over four slots keeps three disks'
    // worth of data, so 3 x 1000 KiB = 3000 KiB, or 3,072,000 bytes.
    array.cbSize = 3000 * kKiB;
    MdNode("/dev/md2", array, kMdMajor, 2);
    SysMdMember("md2", "hda3", "in_sync\n", "0\n");
    SysMdMember("md2", "hdb3", "in_sync\n", "1\n");
    SysMdMember("md2", "hdc3", "in_sync\n", "2\n");
    SysMdMember("md2", "hdd3", "spare\n", "none\n");
    // A decoy: the driver reports a usable member size of 1000 KiB, so this file must not be
    // consulted. The MemberSize test shows when it is.
    SysMdComponentSize("md2", "7777\n");

    RAID_INFO *pInfo = nullptr;
    // The return value has three outcomes: 1 for a record, 0 for a node without a running array,
    // and -1 for a failure.
    ASSERT_EQ(ORVARaidInfoGet("/dev/md2", &pInfo), 1);
    ASSERT_NE(pInfo, nullptr);
    EXPECT_EQ(pInfo->mdNum, 2);
    EXPECT_STREQ(pInfo->szPath, "/dev/md2");
    EXPECT_STREQ(pInfo->szUuid, "");
    EXPECT_EQ(pInfo->level, 4u);
    EXPECT_EQ(pInfo->majorVersion, 1);
    EXPECT_EQ(pInfo->minorVersion, 2);
    EXPECT_EQ(pInfo->status, 2u);  // the spare holds no slot: one of four missing
    EXPECT_EQ(pInfo->rebuild.state, 0u);
    EXPECT_EQ(pInfo->ullSize, 3000 * kKiB);
    EXPECT_EQ(pInfo->ullMemberSize, 1000 * kKiB);
    EXPECT_EQ(pInfo->raidDisks, 4);
    EXPECT_EQ(pInfo->activeDisks, 3);
    EXPECT_EQ(pInfo->spareDisks, 1);
    EXPECT_EQ(MemberPaths(pInfo->pDisks),
              (std::vector<std::string>{"/dev/hdd3", "/dev/hdc3", "/dev/hdb3", "/dev/hda3"}));
    ORVARaidInfoFree(pInfo);
}

// Both arrays have one working member out of four. RAID 5 is reported as crashed, but RAID 10 as
// normal, even though ORVARaidDecideStatus alone gives 4 for the same RAID 10 case. Code that
// needs the real state of a RAID 10 array cannot rely on the status in this record.
TEST(RaidInfoGet, Raid10IsNormalWhateverItsMembers)
{
    MdArray array;
    array.raidDisks = 4;
    array.activeDisks = 1;
    array.cbSize = 8 * kKiB;
    array.sizeKiB = 4;
    array.level = 10;
    MdNode("/dev/md2", array, kMdMajor, 2);
    // The same variable is changed and used for the second node. This works because MdNode has
    // taken over the settings of md2 by then, as the level 16 (kernel level 10) checked below
    // confirms.
    array.level = 5;
    MdNode("/dev/md3", array, kMdMajor, 3);
    SysMdMember("md2", "hda3", "in_sync\n", "0\n");
    SysMdMember("md3", "hda4", "in_sync\n", "0\n");
    RAID_INFO *pInfo = nullptr;
    ASSERT_EQ(ORVARaidInfoGet("/dev/md2", &pInfo), 1);
    EXPECT_EQ(pInfo->level, 16u);
    EXPECT_EQ(pInfo->status, 1u);
    // The next call overwrites pInfo, so the first record has to be freed before it.
    ORVARaidInfoFree(pInfo);
    ASSERT_EQ(ORVARaidInfoGet("/dev/md3", &pInfo), 1);
    EXPECT_EQ(pInfo->status, 4u);
    ORVARaidInfoFree(pInfo);
}

TEST(RaidInfoGet, NoArrayBadPathsAndKernelFailures)
{
    RAID_INFO *pInfo = nullptr;
    size_t mark = SyslogMark();
    EXPECT_EQ(ORVARaidInfoGet("/dev/sda", &pInfo), -1);
    EXPECT_EQ(OLIBCErrGet(), 0xBE00u);
    EXPECT_TRUE(SyslogHas(mark, "raid_info_get:<digits> invalide path /dev/sda, errno=<any>"));
    // A path that the record cannot hold whole is refused, not cut.
    const std::string longPath = "/dev/md2/" + std::string(130, 'x');
    EXPECT_EQ(ORVARaidInfoGet(longPath.c_str(), &pInfo), -1);
    EXPECT_EQ(OLIBCErrGet(), 0xBE00u);

    // The node opens but no array runs on it. That is an answer and not a failure: the result is 0
    // with a null record, although the error code is set to 0x0600.
    MdNodeWithoutArray("/dev/md3", kMdMajor, 3);
    EXPECT_EQ(ORVARaidInfoGet("/dev/md3", &pInfo), 0);
    EXPECT_EQ(pInfo, nullptr);
    EXPECT_EQ(OLIBCErrGet(), 0x0600u);
    EXPECT_EQ(ORVARaidIsDetected("/dev/md3"), 0);

    // Without a device node the open fails, which gives -1 and 0x0900. ORVARaidIsDetected makes
    // the same distinction between "no array" (0) and "cannot tell" (-1).
    EXPECT_EQ(ORVARaidInfoGet("/dev/md9", &pInfo), -1);  // no node
    EXPECT_EQ(OLIBCErrGet(), 0x0900u);
    EXPECT_EQ(ORVARaidIsDetected("/dev/md9"), -1);

    MdArray broken;
    // EIO on the information request is a real kernel failure. It is logged twice, first by the
    // function that sends the request with the system's error text, then by its caller with the
    // library's code.
    broken.infoErr = EIO;
    MdNode("/dev/md4", broken, kMdMajor, 4);
    mark = SyslogMark();
    EXPECT_EQ(ORVARaidInfoGet("/dev/md4", &pInfo), -1);
    EXPECT_EQ(pInfo, nullptr);
    EXPECT_EQ(OLIBCErrGet(), 0x8000u);
    EXPECT_TRUE(SyslogHas(mark, "raid_ioctl_info:<digits> Failed to ioctl for raid status, errno=Input/output error"));
    EXPECT_TRUE(SyslogHas(mark, "raid_info_get:<digits> Failed to ioctl for raid status, errno=0X8000"));
    EXPECT_EQ(ORVARaidIsDetected("/dev/md4"), -1);

    MdArray noSize;
    noSize.raidDisks = 2;
    // The information request succeeds and only the size request fails. ENODEV maps to 0x0600, the
    // same code as "no array" above, yet the result is -1, so callers must go by the return value.
    // ORVARaidIsDetected still says 1 because it does not depend on the size.
    noSize.sizeErr = ENODEV;
    MdNode("/dev/md5", noSize, kMdMajor, 5);
    mark = SyslogMark();
    EXPECT_EQ(ORVARaidInfoGet("/dev/md5", &pInfo), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0600u);
    EXPECT_TRUE(SyslogHas(mark, "raid_info_get:<digits> Failed to ioctl for raid size, errno=0X600"));
    EXPECT_EQ(ORVARaidIsDetected("/dev/md5"), 1);

    // Describing arrays is routine: nothing above reached the error log.
    std::vector<SyslogLine> lines = RaidLines(0);
    ASSERT_FALSE(lines.empty());
    for (const SyslogLine &l : lines) {
        // The low three bits of a syslog priority are the severity and the bits above them the
        // facility, so the mask leaves just the severity to compare.
        EXPECT_EQ(l.priority & 7, LOG_DEBUG) << l.text;
    }
}

// The driver's size in KiB is used unless the metadata major version is 1 and the size is either 0
// or doubtful because the array has 4294967295 bytes or more; then component_size from sysfs is
// read. The md3 and md4 rows sit on both sides of that limit. RAID 0 and linear arrays report 0.
// In the md6 row the 7 is the 50th character and is lost, giving 0; in md7 it is the 48th and is
// kept.
TEST(RaidInfoGet, MemberSize)
{
    // Only the quoted 254 entry may be taken. The file also offers "mdp" among the character
    // devices, in a commented line and inside a longer name. It must be in place before the first
    // lookup, since the major number found is kept.
    FakeProcFile("/proc/devices",
                 "Character devices:\n  1 mem\n253 mdp\n\n"
                 "Block devices:\n  7 loop\n  9 md\n"
                 "# 240 mdp  (commented out)\n"
                 "250 \"not mdp\"\n"
                 "254 \"mdp\"   # partitionable arrays\n");
    struct Case {
        const char *szNode;
        unsigned major, minor;
        int mdLevel;
        int metadata;
        int sizeKiB;
        uint64_t cbSize;
        const char *szSysName;      // where component_size is laid
        std::string componentSize;
        uint64_t memberSize;
    } const cases[] = {
        {"/dev/md2", 9, 2, 1, 0, 5000, 8ull << 30, "md2", "7777\n", 5000 * kKiB},
        {"/dev/md3", 9, 3, 1, 1, 5000, 4294967295ull, "md3", "7777\n", 7777 * kKiB},
        {"/dev/md4", 9, 4, 1, 1, 5000, 4294967294ull, "md4", "7777\n", 5000 * kKiB},
        {"/dev/md5", 9, 5, 5, 1, 0, 1ull << 20, "md5", "7777\n", 7777 * kKiB},
        {"/dev/md6", 9, 6, 5, 1, 0, 1ull << 20, "md6", std::string(49, '0') + "7", 0},
        {"/dev/md7", 9, 7, 5, 1, 0, 1ull << 20, "md7", std::string(47, '0') + "7\n", 7 * kKiB},
        {"/dev/md8", 9, 8, 0, 1, 5000, 1ull << 20, "md8", "7777\n", 0},
        {"/dev/md9", 9, 9, -1, 1, 5000, 1ull << 20, "md9", "7777\n", 0},
        {"/dev/md10", 254, 128, 1, 1, 0, 1ull << 20, "md_d2", "8888\n", 8888 * kKiB},
    };
    for (const Case &c : cases) {
        MdArray array;
        array.level = c.mdLevel;
        array.majorVersion = c.metadata;
        // Metadata major version 0 goes with minor version 90, the kernel's old 0.90 format; the
        // rows with major version 1 use 1.2.
        array.minorVersion = c.metadata == 0 ? 90 : 2;
        array.sizeKiB = c.sizeKiB;
        array.raidDisks = 2;
        array.cbSize = c.cbSize;
        MdNode(c.szNode, array, c.major, c.minor);
        // The sysfs name follows from the device number and not from the node's path.
        // Partitionable arrays have 64 minors each, so major 254 with minor 128 is number 128 / 64
        // = 2, that is "md_d2", even though the node is called md10.
        SysMdComponentSize(c.szSysName, c.componentSize);
        RAID_INFO *pInfo = nullptr;
        ASSERT_EQ(ORVARaidInfoGet(c.szNode, &pInfo), 1) << c.szNode;
        EXPECT_EQ(pInfo->ullMemberSize, c.memberSize) << c.szNode;
        ORVARaidInfoFree(pInfo);
    }

    // The "mdp" major, once found, is kept for the process.
    FakeProcFile("/proc/devices", "Block devices:\n200 mdp\n");
    SysMdComponentSize("md_d2", "9999\n");
    RAID_INFO *pInfo = nullptr;
    ASSERT_EQ(ORVARaidInfoGet("/dev/md10", &pInfo), 1);
    EXPECT_EQ(pInfo->ullMemberSize, 9999 * kKiB);
    ORVARaidInfoFree(pInfo);
}

// Three running arrays are found. md3 has no array and is passed over silently, while md_d0 is
// logged and skipped because its name does not parse as a RAID path, although its node serves an
// array.
TEST(RaidInfoEnum, RunningArraysAndFailures)
{
    MdArray array;
    array.level = 1;
    array.raidDisks = 2;
    array.activeDisks = 2;
    array.sizeKiB = 64;
    array.cbSize = 64 * kKiB;
    MdNode("/dev/md2", array, kMdMajor, 2);
    SysMdMember("md2", "hda3", "in_sync\n", "0\n");
    SysMdMember("md2", "hdb3", "in_sync\n", "1\n");
    MdNode("/dev/md4", array, kMdMajor, 4);
    SysMdMember("md4", "hda4", "in_sync\n", "0\n");
    MdNode("/dev/md6", array, kMdMajor, 6);
    SysMdMember("md6", "hda6", "in_sync\n", "0\n");
    MdNodeWithoutArray("/dev/md3", kMdMajor, 3);
    SysBlockMd("md3");
    MdNode("/dev/md_d0", array, 254, 0);
    SysBlockMd("md_d0");

    ORVARAIDLIST *pList = nullptr;
    size_t mark = SyslogMark();
    ASSERT_EQ(ORVARaidInfoEnum(&pList), 3);
    EXPECT_TRUE(SyslogHas(mark, "raid_path_enum:<digits> Failed to parse raid path /sys/block/md_d0, errno=<any>"));
    std::vector<std::string> paths;
    for (const ORVARAIDLIST *p = pList; p != nullptr; p = p->pNext) {
        paths.push_back(p->pInfo->szPath);
    }
    // Pushed in glob order: the first stays first, the others reversed.
    EXPECT_EQ(paths, (std::vector<std::string>{"/dev/md2", "/dev/md6", "/dev/md4"}));
    EXPECT_EQ(MemberPaths(pList->pInfo->pDisks), (std::vector<std::string>{"/dev/hdb3", "/dev/hda3"}));
    ORVARaidListFree(pList);

    // An array whose size request fails makes the whole enumeration fail;
    // what was built is freed (the leak checker sees the rest).
    MdArray broken = array;
    broken.sizeErr = EIO;
    MdNode("/dev/md5", broken, kMdMajor, 5);
    SysBlockMd("md5");
    pList = nullptr;
    mark = SyslogMark();
    EXPECT_EQ(ORVARaidInfoEnum(&pList), -1);
    EXPECT_EQ(pList, nullptr);
    EXPECT_TRUE(SyslogHas(mark, "raid_info_enum:<digits> Failed to get RAID information /dev/md5, errno=0X8000"));
}

// A node without a device file is passed over; one whose information request
// fails with a kernel error (not "no array") fails the enumeration.
TEST(RaidInfoEnum, DetectionFailures)
{
    MdArray array;
    array.level = 1;
    array.raidDisks = 1;
    array.activeDisks = 1;
    array.sizeKiB = 64;
    array.cbSize = 64 * kKiB;
    MdNode("/dev/md2", array, kMdMajor, 2);
    SysMdMember("md2", "hda3", "in_sync\n", "0\n");
    SysBlockMd("md9");  // no "/dev/md9"
    ORVARAIDLIST *pList = nullptr;
    ASSERT_EQ(ORVARaidInfoEnum(&pList), 1);
    ORVARaidListFree(pList);

    MdArray broken = array;
    // This fault hits while paths are still being collected, before a record is built, so the log
    // line comes from raid_path_enum and not from raid_info_enum.
    broken.infoErr = EIO;
    MdNode("/dev/md5", broken, kMdMajor, 5);
    SysBlockMd("md5");
    pList = nullptr;
    size_t mark = SyslogMark();
    OLIBCErrSet(0);
    EXPECT_EQ(ORVARaidInfoEnum(&pList), -1);
    EXPECT_EQ(pList, nullptr);
    EXPECT_EQ(OLIBCErrGet(), 0x8000u);
    EXPECT_TRUE(SyslogHas(mark, "raid_path_enum:<digits> Failed to detect raid /dev/md5, errno=0X8000"));
}

TEST(RaidInfoEnum, NoArrays)
{
    // An empty file system mounted over /sys/block hides its real entries. Finding nothing is a
    // success with 0 and a null list, not an error.
    MountTmpfs("/sys/block");
    ORVARAIDLIST *pList = nullptr;
    EXPECT_EQ(ORVARaidInfoEnum(&pList), 0);
    EXPECT_EQ(pList, nullptr);
}

TEST(RaidList, PushOrderAndDup)
{
    ORVARAIDLIST *pList = nullptr;
    for (const char *szPath : {"/dev/md2", "/dev/md3", "/dev/md4"}) {
        ASSERT_EQ(ORVARaidListPush(&pList, Array(szPath, 2, 0, nullptr)), 0);
    }
    std::vector<std::string> paths;
    for (const ORVARAIDLIST *p = pList; p != nullptr; p = p->pNext) {
        paths.push_back(p->pInfo->szPath);
    }
    // Push inserts behind the head once there is one: md2, then md2 md3, then md2 md4 md3. The
    // head therefore stays the first record pushed, and the rest are in reverse.
    EXPECT_EQ(paths, (std::vector<std::string>{"/dev/md2", "/dev/md4", "/dev/md3"}));
    OLIBCErrSet(0);
    EXPECT_EQ(ORVARaidListPush(&pList, nullptr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    ORVARaidListFree(pList);

    RAID_INFO *pInfo = Array("/dev/md2", 4, 1, Members({{"/dev/hda3", 1}, {"/dev/hdb3", 2}, {"/dev/hdc3", 16}}));
    pInfo->mdNum = 2;
    snprintf(pInfo->szUuid, sizeof(pInfo->szUuid), "10111213:14151617:18191a1b:1c1d1e1f");
    pInfo->majorVersion = 1;
    pInfo->minorVersion = 2;
    pInfo->status = 2;
    pInfo->rebuild = {1, 5, 10};
    // Both sizes have no bits set in their lower 32, so a copy that passed through a 32-bit value
    // would come out as 0 and be noticed.
    pInfo->ullSize = 3ull << 40;
    pInfo->ullMemberSize = 1ull << 40;
    pInfo->raidDisks = 4;
    pInfo->activeDisks = 3;
    pInfo->spareDisks = 1;
    // The copy has the same values, but its members are in reverse order, hdc3 first. Callers must
    // not expect positions in the two lists to agree.
    RAID_INFO *pCopy = ORVARaidInfoDup(pInfo);
    ASSERT_NE(pCopy, nullptr);
    EXPECT_EQ(pCopy->mdNum, 2);
    EXPECT_STREQ(pCopy->szPath, "/dev/md2");
    EXPECT_STREQ(pCopy->szUuid, "10111213:14151617:18191a1b:1c1d1e1f");
    EXPECT_EQ(pCopy->level, 4u);
    EXPECT_EQ(pCopy->majorVersion, 1);
    EXPECT_EQ(pCopy->minorVersion, 2);
    EXPECT_EQ(pCopy->status, 2u);
    EXPECT_EQ(pCopy->rebuild.state, 1u);
    EXPECT_EQ(pCopy->rebuild.ullDone, 5u);
    EXPECT_EQ(pCopy->rebuild.ullTotal, 10u);
    EXPECT_EQ(pCopy->ullSize, 3ull << 40);
    EXPECT_EQ(pCopy->ullMemberSize, 1ull << 40);
    EXPECT_EQ(pCopy->raidDisks, 4);
    EXPECT_EQ(pCopy->activeDisks, 3);
    EXPECT_EQ(pCopy->spareDisks, 1);
    EXPECT_EQ(MemberPaths(pCopy->pDisks), (std::vector<std::string>{"/dev/hdc3", "/dev/hdb3", "/dev/hda3"}));
    EXPECT_EQ(pCopy->pDisks->state, 16u);
    // Because of the reversal, the copy's first member corresponds to the source's third. Their
    // addresses must differ, since both records are freed below and a shared node would be freed
    // twice.
    EXPECT_NE(pCopy->pDisks, pInfo->pDisks->pNext->pNext);  // nodes of its own
    ORVARaidInfoFree(pCopy);
    ORVARaidInfoFree(pInfo);
    EXPECT_EQ(ORVARaidInfoDup(nullptr), nullptr);
}

TEST(RaidList, Search)
{
    WriteFile("/etc.defaults/orvainfo.conf", "usbportcfg=\"0xe\"\n");
    // In list order: D (RAID 0, rebuilding), A (RAID 5, rebuilding), B (RAID 1,
    // rebuilding), C (RAID 0, not rebuilding).
    ORVARAIDLIST *pList = nullptr;
    // The head stays md5 and each later push goes right behind it, so pushing md5, md4, md3, md2
    // gives md5, md2, md3, md4. The search takes the first match, so this order decides several
    // rows.
    ORVARaidListPush(&pList, Array("/dev/md5", 1, 1, Members({{"/dev/hde6", 1}})));
    ORVARaidListPush(&pList, Array("/dev/md4", 1, 0, Members({{"/dev/hdd5", 1}})));
    ORVARaidListPush(&pList, Array("/dev/md3", 2, 2, Members({{"/dev/hdc4", 1}, {"/dev/sdb3", 1}})));
    ORVARaidListPush(&pList, Array("/dev/md2", 4, 1, Members({{"/dev/hda3", 1}, {"/dev/hdb3", 1}})));
    // A node without record is passed over.
    ORVARAIDLIST empty = {nullptr, pList};

    // The filter holds pointers so that null can mean "not asked for" while 0 remains a value to
    // search for. The values therefore need variables whose address can be taken.
    const uint32_t sel0 = 0, sel1 = 1;
    const int32_t part4 = 4, part5 = 5, part99 = 99;
    struct Case {
        // Path mode 1 compares the array's own path, mode 2 looks for a member on the given disk,
        // so "/dev/sdb" finds md3 through /dev/sdb3. In the row with sel1 and part4, md3 would
        // match by its partition hdc4, but md2 comes earlier and matches by its rebuild state.
        // With no field set, nothing matches.
        ORVARAIDFILTER filter;
        const char *szFound;  // nullptr: none
    } const cases[] = {
        {{"/dev/md3", nullptr, nullptr, 1}, "/dev/md3"},
        {{"/dev/md9", &sel0, nullptr, 1}, nullptr},       // a path mismatch skips whatever else
        {{"/dev/md4", nullptr, &part99, 1}, "/dev/md4"},  // any matching field wins
        {{"/dev/sdb", nullptr, nullptr, 2}, "/dev/md3"},
        {{"/dev/hdz", nullptr, nullptr, 2}, nullptr},
        {{nullptr, nullptr, &part4, 0}, "/dev/md3"},
        {{nullptr, nullptr, &part5, 0}, "/dev/md4"},
        {{nullptr, &sel0, nullptr, 0}, "/dev/md4"},
        {{nullptr, &sel1, nullptr, 0}, "/dev/md2"},      // RAID 0 is no rebuild candidate
        {{nullptr, &sel1, &part4, 0}, "/dev/md2"},
        {{nullptr, nullptr, nullptr, 0}, nullptr},
    };
    for (const Case &c : cases) {
        RAID_INFO *pFound = nullptr;
        const std::string what = std::string(c.filter.szPath ? c.filter.szPath : "-") + " mode " +
                                 std::to_string(c.filter.pathMode);
        size_t mark = SyslogMark();
        ASSERT_EQ(ORVARaidListSearch(&empty, &c.filter, &pFound), c.szFound ? 1 : 0) << what;
        EXPECT_TRUE(SyslogHas(mark, "raid_list_search:<digits> RAID_INFO is NULL"));
        if (c.szFound != nullptr) {
            ASSERT_NE(pFound, nullptr);
            EXPECT_STREQ(pFound->szPath, c.szFound) << what;
        }
    }
    OLIBCErrSet(0);
    EXPECT_EQ(ORVARaidListSearch(pList, nullptr, nullptr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    ORVARaidListFree(pList);
}

// States are single bits and the mask selects several at once: 8 | 16 counts sdb3 and hdd3, and 31
// covers the five members. The search compares whole disks, so a partition number in the wanted
// path is ignored, but "/dev/sd" names no disk and does not match as a mere prefix.
TEST(RaidDisk, CountAndSearch)
{
    ORVARAIDDISK *pList =
        Members({{"/dev/hda3", 1}, {"/dev/hdb3", 2}, {"/dev/sdb3", 8}, {"/dev/hdd3", 16}, {"/dev/hde3", 1}});
    struct {
        uint32_t mask;
        int count;
    } const counts[] = {{1, 2}, {8 | 16, 2}, {2 | 4, 1}, {4, 0}, {31, 5}};
    for (const auto &c : counts) {
        EXPECT_EQ(ORVARaidDiskCount(pList, c.mask), c.count) << c.mask;
    }
    OLIBCErrSet(0);
    // A null list counts as 0, the same result as no match. Only the error code tells the two
    // apart.
    EXPECT_EQ(ORVARaidDiskCount(nullptr, 1), 0);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);

    ORVARAIDDISK *pFound = nullptr;
    ASSERT_EQ(ORVARaidDiskListSearch(pList, "/dev/sdb", &pFound), 1);
    EXPECT_STREQ(pFound->szDevPath, "/dev/sdb3");
    ASSERT_EQ(ORVARaidDiskListSearch(pList, "/dev/hdd1", &pFound), 1);  // same disk, other partition
    EXPECT_STREQ(pFound->szDevPath, "/dev/hdd3");
    EXPECT_EQ(ORVARaidDiskListSearch(pList, "/dev/sd", nullptr), 0);
    EXPECT_EQ(ORVARaidDiskListSearch(pList, nullptr, nullptr), -1);
    ORVARaidDiskListFree(pList);
}

TEST(RaidRebuild, ProgressIsZeroOnThisUnit)
{
    MdArray array;
    array.level = 5;
    array.raidDisks = 3;
    MdNode("/dev/md2", array, kMdMajor, 2);
    MdNode("/dev/md3", array, kMdMajor, 3);
    OLIBSZLIST *pslPaths = OLIBCSzListAlloc(OLIB_LIST_MIN_SIZE);
    OLIBCSzListPush(&pslPaths, "/dev/md2");
    OLIBCSzListPush(&pslPaths, "/dev/md3");
    // Both start at 7, so the zeros checked below must have been written by the call.
    uint64_t ullDone = 7, ullTotal = 7;
    EXPECT_EQ(ORVARaidRebuildProgressCaculate(pslPaths, &ullDone, &ullTotal), 0);
    EXPECT_EQ(ullDone, 0u);
    EXPECT_EQ(ullTotal, 0u);

    // One path that cannot be opened fails the whole request, even though the two before it are
    // fine.
    OLIBCSzListPush(&pslPaths, "/dev/md9");
    size_t mark = SyslogMark();
    EXPECT_EQ(ORVARaidRebuildProgressCaculate(pslPaths, &ullDone, &ullTotal), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0900u);
    EXPECT_TRUE(SyslogHas(mark, "raid_rebuild_progress_caculate:<digits> Failed to open /dev/md9, errno=<any>"));
    OLIBCSzListFree(pslPaths);
}
