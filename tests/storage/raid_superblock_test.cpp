// Member superblocks through "/sbin/mdadm": the examine report read into a
// summary, the array uuid, and removal (stop, then wipe the members that
// carry the uuid), checked against the real tool on loop-backed partitions.
#include <string.h>

#include <string>
#include <vector>

#include "orva/storage.h"
#include "sandbox/disk_harness.h"
#include "sandbox/harness.h"
#include "sandbox/raid_harness.h"

using namespace orvatest;

namespace {

// 24 MiB, which is the 24576 KiB blocks listed for the partitions in the fake /proc/partitions
// below.
constexpr uint64_t kPartSize = 24ull << 20;

// An examine report of a 1.2 member as the tool prints it.
const char kReport12[] =
    "/dev/hda3:\n"
    "          Magic : a92b4efc\n"
    "        Version : 1.2\n"
    "    Feature Map : 0x0\n"
    "     Array UUID : 10111213:14151617:18191a1b:1c1d1e1f (local to host orva)\n"
    "           Name : orva:2  (local to host orva)\n"
    "  Creation Time : Tue Nov 14 22:13:20 2023\n"
    "     Raid Level : raid5\n"
    "   Raid Devices : 4\n"
    "\n"
    "    Device UUID : 00000000:00000000:00000000:00000000\n"
    "         Events : 42\n"
    "\n"
    "   Device Role : Active device 3\n"
    "   Array State : AAAA ('A' == active, '.' == missing, 'R' == replacing)\n";

// Return value and filled structure of one call, so that a test can check both from a single
// expression.
struct Summary {
    int ret;
    ORVARAIDSB sb;
};

// Runs the superblock call against a fake mdadm that prints the given report and exits with the
// given status. The fake stays installed after the return, which the uuid test relies on to feed
// the same report to a later call.
Summary Examine(const std::string &report, int exitCode = 0)
{
    FakeProgram cfg;
    cfg.out = report;
    cfg.exitCode = exitCode;
    InstallFakeProgram("/sbin/mdadm", cfg);
    Summary s;
    // Zeroed first, so a field that the report does not set reads as 0 and a default such as level
    // 4 is known to come from the call.
    memset(&s.sb, 0, sizeof(s.sb));
    s.ret = ORVARaidSuperblockGet("/dev/hda3", &s.sb);
    return s;
}

// The argument lists of the mdadm calls made so far, oldest first, without the program name.
std::vector<std::vector<std::string>> Calls()
{
    std::vector<std::vector<std::string>> calls;
    for (const FakeCall &c : FakeProgramCalls("/sbin/mdadm")) {
        calls.push_back(std::vector<std::string>(c.argv.begin() + 1, c.argv.end()));
    }
    return calls;
}

// "/dev/md2" running on members hda3 and hdb3 (sysfs order).
void RunningMd2()
{
    // A two-disk RAID 1, so the array is as large as one member: 16384 KiB, given once in KiB and
    // once in bytes.
    MdArray array;
    array.level = 1;
    array.raidDisks = 2;
    array.activeDisks = 2;
    array.sizeKiB = 16384;
    array.cbSize = 16384ull * 1024;
    MdNode("/dev/md2", array, kMdMajor, 2);
    SysMdMember("md2", "hda3", "in_sync\n", "0\n");
    SysMdMember("md2", "hdb3", "in_sync\n", "1\n");
}

// The same sixteen bytes as in kReport12 and kUuidText, rising from 0x10, so a swapped byte order
// is easy to see in the printed form.
const std::array<uint8_t, 16> kUuid = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17,
                                       0x18, 0x19, 0x1a, 0x1b, 0x1c, 0x1d, 0x1e, 0x1f};
const std::array<uint8_t, 16> kOtherUuid = {0xa0, 0xa1, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7,
                                            0xa8, 0xa9, 0xaa, 0xab, 0xac, 0xad, 0xae, 0xaf};
const char kUuidText[] = "10111213:14151617:18191a1b:1c1d1e1f";

}  // namespace

TEST(RaidSuperblockGet, FullReport)
{
    Summary s = Examine(kReport12);
    ASSERT_EQ(s.ret, 1);
    EXPECT_EQ(s.sb.majorVersion, 1);
    EXPECT_EQ(s.sb.minorVersion, 2);
    // The report also has a Device UUID line; the one to keep is the Array UUID.
    EXPECT_STREQ(s.sb.szUuid, "10111213:14151617:18191a1b:1c1d1e1f");
    // The path is built from the part of the Name line after the colon: "orva:2" gives /dev/md2.
    EXPECT_STREQ(s.sb.szArrayPath, "/dev/md2");
    // Levels are stored as one-bit codes, not as the RAID number. Across these tests raid0 is 1,
    // raid1 is 2, raid4 and raid5 are 4, raid6 is 8, raid10 is 16 and linear is 32.
    EXPECT_EQ(s.sb.level, 4u);
    EXPECT_EQ(s.sb.raidDevices, 4);
    EXPECT_EQ(s.sb.role, 3);
    EXPECT_EQ(s.sb.events, 42);
    // A single examine call on the device supplies all the fields.
    EXPECT_EQ(Calls(), (std::vector<std::vector<std::string>>{{"-E", "/dev/hda3"}}));
}

TEST(RaidSuperblockGet, ReportLines)
{
    // Most cases hold one kind of line, so the other columns show the defaults: version 0.0, empty
    // strings, role 0 and level 4 when no Raid Level line is present. A spare has role -1, while
    // an unknown role word fails the call. In the older table form the role comes from the row
    // starting with "this".
    struct Case {
        const char *szReport;
        int ret;
        int majorVersion, minorVersion;
        const char *szUuid;
        const char *szArrayPath;
        uint32_t level;
        int role;
        const char *szLog;  // a line logged, or nullptr
    } const cases[] = {
        {"Version : 0.90.00\n", 1, 0, 90, "", "", 4, 0, nullptr},
        {"Version : 1\n", -1, 0, 0, "", "", 0, 0, "raid_superblock_get:<digits> bad version format: '1'."},
        {"UUID : 13121110:17161514:1b1a1918:1f1e1d1c (local to host orva)\n", 1, 0, 0,
         "13121110:17161514:1b1a1918:1f1e1d1c", "", 4, 0, nullptr},
        {"Preferred Minor : 2\n", 1, 0, 0, "", "/dev/md2", 4, 0, nullptr},
        {"Name : host:2\n", 1, 0, 0, "", "/dev/md2", 4, 0, nullptr},
        {"Name : 7\n", 1, 0, 0, "", "/dev/md7", 4, 0, nullptr},
        {"Device Role : Active device 3\n", 1, 0, 0, "", "", 4, 3, nullptr},
        {"Device Role : spare\n", 1, 0, 0, "", "", 4, -1, nullptr},
        {"Device Role : faulty\n", -1, 0, 0, "", "", 0, 0,
         "raid_superblock_get:<digits> bad device order format: 'faulty'."},
        {"      Number   Major   Minor   RaidDevice State\n"
         "this     1       3       67        1      active sync\n"
         "   0     0       3        3        0      active sync\n",
         1, 0, 0, "", "", 4, 1, nullptr},
        {"Raid Level : raid6\n", 1, 0, 0, "", "", 8, 0, nullptr},
        {"Raid Level : raid10\n", 1, 0, 0, "", "", 16, 0, nullptr},
        {"Raid Level : linear\n", 1, 0, 0, "", "", 32, 0, nullptr},
        {"Raid Level : raid4\n", 1, 0, 0, "", "", 4, 0, nullptr},
        {"Raid Level : raid0\nEvents : 7\n", 1, 0, 0, "", "", 1, 0, nullptr},
        {"\n", 1, 0, 0, "", "", 4, 0, nullptr},  // something printed: a report without level
    };
    for (const Case &c : cases) {
        size_t mark = SyslogMark();
        Summary s = Examine(c.szReport);
        // The return value is an ASSERT because the fields mean nothing if the report was judged
        // differently than expected.
        ASSERT_EQ(s.ret, c.ret) << c.szReport;
        if (c.szLog != nullptr) {
            EXPECT_TRUE(SyslogHas(mark, c.szLog)) << c.szReport;
        }
        // After a failure the contents of the summary are not checked, so nothing may be relied on
        // there.
        if (c.ret != 1) {
            continue;
        }
        EXPECT_EQ(s.sb.majorVersion, c.majorVersion) << c.szReport;
        EXPECT_EQ(s.sb.minorVersion, c.minorVersion) << c.szReport;
        EXPECT_STREQ(s.sb.szUuid, c.szUuid) << c.szReport;
        EXPECT_STREQ(s.sb.szArrayPath, c.szArrayPath) << c.szReport;
        EXPECT_EQ(s.sb.level, c.level) << c.szReport;
        EXPECT_EQ(s.sb.role, c.role) << c.szReport;
    }

    // Nothing printed is no superblock, whatever the exit status.
    EXPECT_EQ(Examine("", 1).ret, 0);
    EXPECT_EQ(Examine("", 0).ret, 0);
    // The exit status does not matter the other way round either: a report printed with status 1
    // is still read.
    EXPECT_EQ(Examine("Events : 7\n", 1).sb.events, 7);

    size_t mark = SyslogMark();
    EXPECT_EQ(ORVARaidSuperblockGet(nullptr, nullptr), -1);
    EXPECT_TRUE(SyslogHas(mark, "raid_superblock_get:<digits> Bad parameters"));
}

TEST(RaidSuperblockGet, RealToolOnWrittenSuperblocks)
{
    if (!MdadmInstalled()) {
        GTEST_SKIP() << "mdadm is not installed";
    }
    // Three partitions: one for a 1.2 superblock, one for a 0.90 one, and one left without any.
    ASSERT_FALSE(MdMemberPartition("/dev/hda3", kPartSize).empty());
    ASSERT_FALSE(MdMemberPartition("/dev/hdb3", kPartSize).empty());
    ASSERT_FALSE(MdMemberPartition("/dev/hdc3", kPartSize).empty());
    MdSuperblock sb12;
    sb12.uuid = kUuid;
    sb12.level = 6;
    sb12.raidDisks = 5;
    sb12.role = 3;
    sb12.events = 42;
    // Format 1.2 stores a name and no minor number, so the array path has to come from the 2 after
    // the colon.
    sb12.name = "orva:2";
    WriteSuperblock12("/dev/hda3", sb12);
    MdSuperblock sb090;
    // The same bytes as in the 1.2 superblock, but they print differently: on a little-endian host
    // the first four, 10 11 12 13, form the word 13121110.
    sb090.uuid = kUuid;
    sb090.level = 1;
    sb090.raidDisks = 2;
    sb090.role = 1;
    sb090.events = 7;
    // Format 0.90 has no name; this is printed as Preferred Minor and leads to the same /dev/md2.
    sb090.mdMinor = 2;
    // The partition size is needed because a 0.90 superblock sits near the end of the device, at a
    // place computed from its size. A 1.2 superblock lies at a fixed offset from the start.
    WriteSuperblock090("/dev/hdb3", kPartSize, sb090);

    ORVARAIDSB sb;
    memset(&sb, 0, sizeof(sb));
    ASSERT_EQ(ORVARaidSuperblockGet("/dev/hda3", &sb), 1) << RealMdadmExamine("/dev/hda3");
    EXPECT_EQ(sb.majorVersion, 1);
    EXPECT_EQ(sb.minorVersion, 2);
    EXPECT_STREQ(sb.szUuid, "10111213:14151617:18191a1b:1c1d1e1f");
    EXPECT_STREQ(sb.szArrayPath, "/dev/md2");
    EXPECT_EQ(sb.level, 8u);
    EXPECT_EQ(sb.raidDevices, 5);
    EXPECT_EQ(sb.role, 3);
    EXPECT_EQ(sb.events, 42);

    memset(&sb, 0, sizeof(sb));
    ASSERT_EQ(ORVARaidSuperblockGet("/dev/hdb3", &sb), 1) << RealMdadmExamine("/dev/hdb3");
    EXPECT_EQ(sb.majorVersion, 0);
    EXPECT_EQ(sb.minorVersion, 90);
    // 0.90 keeps the uuid as four host-order words.
    EXPECT_STREQ(sb.szUuid, "13121110:17161514:1b1a1918:1f1e1d1c");
    EXPECT_STREQ(sb.szArrayPath, "/dev/md2");
    EXPECT_EQ(sb.level, 2u);
    EXPECT_EQ(sb.raidDevices, 2);
    EXPECT_EQ(sb.role, 1);
    EXPECT_EQ(sb.events, 7);

    // A partition without superblock: the tool prints nothing and exits 1.
    int status = 0;
    EXPECT_EQ(RealMdadmExamine("/dev/hdc3", &status), "");
    EXPECT_EQ(status, 1);
    memset(&sb, 0, sizeof(sb));
    // No superblock is 0, distinct from the -1 of a failure.
    EXPECT_EQ(ORVARaidSuperblockGet("/dev/hdc3", &sb), 0);
}

TEST(RaidUuidGet, FromTheFirstMember)
{
    char szUuid[64] = "";
    // A device node with no array behind it is not an error: the call returns 0, while a running
    // array whose uuid cannot be read returns -1.
    MdNodeWithoutArray("/dev/md3", kMdMajor, 3);
    EXPECT_EQ(ORVARaidUuidGet("/dev/md3", szUuid, sizeof(szUuid)), 0);
    // Cleared first, so the code read below must have been set by the call with the zero-length
    // buffer.
    OLIBCErrSet(0);
    EXPECT_EQ(ORVARaidUuidGet("/dev/md3", szUuid, 0), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);

    MdArray array;
    array.level = 1;
    array.raidDisks = 2;
    MdNode("/dev/md4", array, kMdMajor, 4);
    // The array exists in sysfs but has no members, so there is no disk to read the uuid from.
    SysBlockMd("md4");
    EXPECT_EQ(ORVARaidUuidGet("/dev/md4", szUuid, sizeof(szUuid)), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x6100u);

    RunningMd2();
    // Prints nothing and exits 1, as the real tool does for a partition without a superblock.
    FakeProgram none;
    none.exitCode = 1;
    InstallFakeProgram("/sbin/mdadm", none);
    size_t mark = SyslogMark();
    EXPECT_EQ(ORVARaidUuidGet("/dev/md2", szUuid, sizeof(szUuid)), -1);
    // The first member is the head of the list: the last in sysfs order.
    EXPECT_TRUE(SyslogHas(mark, "raid_uuid_get:<digits> Disk [/dev/hdb3] in RAID [/dev/md2] has no RAID superblock, ret=0"));

    // Used only to install a fake that prints a full report. It makes an examine call on hda3
    // itself, which is why only the last recorded call is checked further down.
    Examine(kReport12);
    ASSERT_EQ(ORVARaidUuidGet("/dev/md2", szUuid, sizeof(szUuid)), 1);
    EXPECT_STREQ(szUuid, "10111213:14151617:18191a1b:1c1d1e1f");
    EXPECT_EQ(Calls().back(), (std::vector<std::string>{"-E", "/dev/hdb3"}));
    // Room for eight characters and the terminator. The uuid is cut to its first group and the
    // call still returns 1, so a caller has to supply enough space itself.
    char szShort[9];
    ASSERT_EQ(ORVARaidUuidGet("/dev/md2", szShort, sizeof(szShort)), 1);
    EXPECT_STREQ(szShort, "10111213");
}

namespace {

// md2 on hda3 and hdb3; sdc3 carries its uuid too, hdd3 another one.
class RaidRemoveTest : public ::testing::Test {
protected:
    // Sets up the running array and the list of partitions but writes no superblocks. Tests that
    // need them call WriteSuperblocks, and one test runs without them.
    void SetUp() override
    {
        if (!MdadmInstalled()) {
            GTEST_SKIP() << "mdadm is not installed";
        }
        for (const char *szDev : {"/dev/hda3", "/dev/hdb3", "/dev/sdc3", "/dev/hdd3"}) {
            ASSERT_FALSE(MdMemberPartition(szDev, kPartSize).empty()) << szDev;
        }
        // The wipe scans partitions beyond the array's own members, so sdc3 and hdd3 are listed
        // too, although neither belongs to md2.
        FakeProcFile("/proc/partitions",
                     "major minor  #blocks  name\n\n"
                     "   3        0      24576 hda\n"
                     "   3        3      24576 hda3\n"
                     "   3       67      24576 hdb3\n"
                     "   8       35      24576 sdc3\n"
                     "  22        3      24576 hdd3\n");
        RunningMd2();
        m_pInfo = ORVARaidInfoAlloc();
        snprintf(m_pInfo->szPath, sizeof(m_pInfo->szPath), "/dev/md2");
    }
    void TearDown() override { ORVARaidInfoFree(m_pInfo); }

    // Gives hda3, hdb3 and sdc3 the same array uuid with rising roles, and hdd3 a different uuid.
    // The last two are the controls: sdc3 matches by uuid but not by name, hdd3 by name but not by
    // uuid.
    void WriteSuperblocks()
    {
        MdSuperblock sb;
        sb.uuid = kUuid;
        for (const char *szDev : {"/dev/hda3", "/dev/hdb3", "/dev/sdc3"}) {
            WriteSuperblock12(szDev, sb);
            sb.role++;
        }
        sb.uuid = kOtherUuid;
        WriteSuperblock12("/dev/hdd3", sb);
    }
    // Asks the real tool and looks for the uuid line, so the answer depends on what is on the
    // partition and not on the recorded calls.
    static bool HasSuperblock(const std::string &dev)
    {
        return RealMdadmExamine(dev).find("Array UUID") != std::string::npos;
    }
    // Position of the first identical call, or calls.size() if there is none. An index below
    // calls.size() therefore means the call was made, and one equal to it means it was not.
    static size_t CallIndex(const std::vector<std::vector<std::string>> &calls, const std::vector<std::string> &call)
    {
        for (size_t i = 0; i < calls.size(); i++) {
            if (calls[i] == call) {
                return i;
            }
        }
        return calls.size();
    }

    // Stays null if SetUp skips or fails before the allocation. TearDown still runs then and
    // passes the null pointer on.
    RAID_INFO *m_pInfo = nullptr;
};

}  // namespace

TEST_F(RaidRemoveTest, StopsThenWipesTheHdMembersOfItsUuid)
{
    WriteSuperblocks();
    // The argument is the exit status of the stop request; here the stop succeeds.
    InstallMdadmStandIn(0);
    size_t mark = SyslogMark();
    ASSERT_EQ(ORVARaidRemove(m_pInfo), 0);
    auto calls = Calls();
    size_t stop = CallIndex(calls, {"-S", "/dev/md2"});
    ASSERT_LT(stop, calls.size());
    // The uuid must be known before the stop, since it is read from a member that is looked up
    // through the running array. The wipe must come after it, once the members are no longer in
    // use.
    EXPECT_LT(CallIndex(calls, {"-E", "/dev/hdb3"}), stop);  // the uuid is read while the array runs
    EXPECT_GT(CallIndex(calls, {"--zero-superblock", "/dev/hda3"}), stop);
    EXPECT_LT(CallIndex(calls, {"--zero-superblock", "/dev/hdb3"}), calls.size());
    // hdd3 is not wiped because its uuid belongs to another array.
    EXPECT_EQ(CallIndex(calls, {"--zero-superblock", "/dev/hdd3"}), calls.size());
    // sdc3 is not even examined: the scan passes over it by name, so the matching uuid on it makes
    // no difference.
    EXPECT_EQ(CallIndex(calls, {"-E", "/dev/sdc3"}), calls.size());
    EXPECT_TRUE(SyslogHas(mark, "raid_remove:<digits> [Info] clean RAID superblock of /dev/md2"));
    EXPECT_TRUE(SyslogHas(mark, "raid_clean_superblock:<digits> [Info] Clean RAID superblock on '/dev/hda3'"));

    int status = 0;
    // Confirmed on the partitions themselves: both members now look like a disk without a
    // superblock, while sdc3 and hdd3 keep theirs.
    EXPECT_EQ(RealMdadmExamine("/dev/hda3", &status), "");
    EXPECT_EQ(status, 1);
    EXPECT_EQ(RealMdadmExamine("/dev/hdb3", &status), "");
    EXPECT_EQ(status, 1);
    EXPECT_NE(RealMdadmExamine("/dev/sdc3").find("Array UUID : 10111213:14151617:18191a1b:1c1d1e1f"),
              std::string::npos);
    EXPECT_NE(RealMdadmExamine("/dev/hdd3").find("Array UUID : a0a1a2a3:a4a5a6a7:a8a9aaab:acadaeaf"),
              std::string::npos);
}

TEST_F(RaidRemoveTest, FailedStopWipesNothing)
{
    WriteSuperblocks();
    InstallMdadmStandIn(1);
    size_t mark = SyslogMark();
    EXPECT_EQ(ORVARaidRemove(m_pInfo), -1);
    EXPECT_TRUE(SyslogHas(mark, "raid_stop:<digits> Failed to mdadm stop '/dev/md2'"));
    auto calls = Calls();
    // The stop was really attempted, so the missing wipes below follow from its failure and not
    // from an earlier exit.
    EXPECT_LT(CallIndex(calls, {"-S", "/dev/md2"}), calls.size());
    // As long as the array may still be running, its members must keep their superblocks.
    for (const auto &call : calls) {
        EXPECT_NE(call[0], "--zero-superblock");
    }
    EXPECT_TRUE(HasSuperblock("/dev/hda3"));
    EXPECT_TRUE(HasSuperblock("/dev/hdb3"));
}

TEST_F(RaidRemoveTest, MembersWithoutSuperblockAreStoppedOnly)
{
    // WriteSuperblocks is left out on purpose, so no array uuid can be read from the first member.
    InstallMdadmStandIn(0);
    // Without a uuid there is nothing to match partitions against, so the array is stopped, no
    // wipe is tried, and the removal still counts as a success.
    EXPECT_EQ(ORVARaidRemove(m_pInfo), 0);
    auto calls = Calls();
    EXPECT_LT(CallIndex(calls, {"-S", "/dev/md2"}), calls.size());
    for (const auto &call : calls) {
        EXPECT_NE(call[0], "--zero-superblock");
    }
}

TEST_F(RaidRemoveTest, FailedWipeIsAFailureAndEndsTheScan)
{
    WriteSuperblocks();
    InstallMdadmStandIn(0, 3);  // the wipe of the first match fails
    size_t mark = SyslogMark();
    EXPECT_EQ(ORVARaidRemove(m_pInfo), -1);
    EXPECT_TRUE(SyslogHas(mark, "raid_zero_superblock:<digits> Failed to zero RAID superblock '/dev/hda3'"));
    EXPECT_TRUE(SyslogHas(mark, "raid_clean_superblock:<digits> Failed to clean suerblock of '/dev/hda3'"));
    auto calls = Calls();
    ASSERT_FALSE(calls.empty());
    // The failed wipe is the very last call, so the scan did not go on to the next partition. The
    // array has already been stopped at this point, and hdb3 keeps its superblock.
    EXPECT_EQ(calls.back(), (std::vector<std::string>{"--zero-superblock", "/dev/hda3"}));
    EXPECT_TRUE(HasSuperblock("/dev/hdb3"));
}
