#include "orva/storage.h"
#include "sandbox/harness.h"

using namespace orvatest;

namespace {

FakeProgram Sfdisk(const std::map<unsigned, std::string> &outN)
{
    FakeProgram cfg;
    cfg.outN = outN;
    cfg.noStdin = true;
    return cfg;
}

}  // namespace

TEST(ModelPartitionConfigs, FirstLineOfTheListing)
{
    // The first answer separates its fields with spaces and the second with tabs, and both must
    // parse. The line for hda2 in the first answer must be ignored.
    InstallFakeProgram("/sbin/sfdisk", Sfdisk({{1, "/dev/hda1 63 530082 83 Linux\n/dev/hda2 ignored\n"},
                                               {2, "/dev/hda3\t4980736\t1000\tfd\tLinux raid autodetect\n"}}));
    uint64_t start = 0;
    uint32_t type = 0;
    // The size is the return value, while start and type come back through the pointers. The type
    // is read as hexadecimal, so "83" becomes 0x83.
    EXPECT_EQ(RCPartitionConfigs(1, "/dev/hda", &start, &type), 530082);
    EXPECT_EQ(start, 63u);
    EXPECT_EQ(type, 0x83u);
    // A bare disk name gets "/dev/" put in front, as the second recorded call shows.
    EXPECT_EQ(RCPartitionConfigs(3, "hda", &start, &type), 1000);
    EXPECT_EQ(start, 4980736u);
    EXPECT_EQ(type, 0xfdu);
    std::vector<FakeCall> calls = FakeProgramCalls("/sbin/sfdisk");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].argv, (std::vector<std::string>{"/sbin/sfdisk", "-l", "-uS", "-N1", "/dev/hda"}));
    EXPECT_EQ(calls[1].argv, (std::vector<std::string>{"/sbin/sfdisk", "-l", "-uS", "-N3", "/dev/hda"}));
}

TEST(ModelPartitionConfigs, NoSuchPartitionOrNoPartitionLine)
{
    // A line counts only if it has a numeric start and some text after the type, so even "63
    // 530082 83" with nothing behind it is refused.
    for (const char *szOut : {"", "\n", "/dev/hda1 63 530082\n", "/dev/hda1 63 530082 83\n", "/dev/hda1 63 530082 83",
                              "No partition 2 found on it\n", "/dev/hda1 x 530082 83 Linux\n"}) {
        InstallFakeProgram("/sbin/sfdisk", Sfdisk({{1, szOut}}));
        uint64_t start = 7;
        uint32_t type = 7;
        EXPECT_EQ(RCPartitionConfigs(2, "/dev/hda", &start, &type), -1) << szOut;
        // On failure the caller's start value must stay as it was.
        EXPECT_EQ(start, 7u) << szOut;
    }
}

TEST(ModelPartitionConfigs, BadArgumentsRunNothing)
{
    InstallFakeProgram("/sbin/sfdisk", Sfdisk({{1, "/dev/hda1 63 530082 83 Linux\n"}}));
    uint64_t start;
    uint32_t type;
    EXPECT_EQ(RCPartitionConfigs(0, "hda", &start, &type), -1);
    EXPECT_EQ(RCPartitionConfigs(-1, "hda", &start, &type), -1);
    EXPECT_EQ(RCPartitionConfigs(1, nullptr, &start, &type), -1);
    EXPECT_TRUE(FakeProgramCalls("/sbin/sfdisk").empty());
}

// The disk name is one argument, never a piece of a shell line.
TEST(ModelPartitionConfigs, DiskNameIsOneArgument)
{
    InstallFakeProgram("/sbin/sfdisk", Sfdisk({}));
    InstallFakeProgram("/bin/sh");
    uint64_t start;
    uint32_t type;
    EXPECT_EQ(RCPartitionConfigs(1, "hda $(touch /tmp/x); b", &start, &type), -1);
    std::vector<FakeCall> calls = FakeProgramCalls("/sbin/sfdisk");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].argv.back(), "/dev/hda $(touch /tmp/x); b");
    EXPECT_TRUE(FakeProgramCalls("/bin/sh").empty());
}

TEST(ModelPartitionCheckLayout, EveryRow)
{
    // In each row the second partition starts where the first one ends, for example 63 + 273042 =
    // 273105.
    struct Row {
        int version;
        int raid;
        uint64_t start1, size1, start2, size2;
    } const rows[] = {
        {1, 0, 63, 273042, 273105, 787185},   {2, 0, 63, 4980087, 4980150, 1044225},
        {3, 0, 63, 530082, 530145, 787185},   {5, 0, 63, 722862, 722925, 594405},
        {6, 0, 63, 4980087, 4980150, 4192965}, {7, 0, 256, 4980480, 4980736, 4194304},
        {1, 1, 63, 1574307, 1574370, 787185},  {2, 1, 63, 4980087, 4980150, 1044225},
        {6, 1, 63, 4980087, 4980150, 4192965}, {7, 1, 256, 4980480, 4980736, 4194304},
    };
    for (const Row &r : rows) {
        // With RAID both partitions are of type fd; without it they are 83 and 82. The same sizes
        // therefore match under only one of the two flags.
        const char *szType1 = r.raid ? "fd" : "83";
        const char *szType2 = r.raid ? "fd" : "82";
        std::string line1 = "/dev/hda1 " + std::to_string(r.start1) + " " + std::to_string(r.size1) + " " + szType1 +
                            " Linux\n";
        std::string line2 = "/dev/hda2 " + std::to_string(r.start2) + " " + std::to_string(r.size2) + " " + szType2 +
                            " Linux\n";
        // Each check reads two partitions, so answers 1 and 2 serve the first check and answers 3
        // and 4 repeat them for the check with the opposite flag.
        InstallFakeProgram("/sbin/sfdisk", Sfdisk({{1, line1}, {2, line2}, {3, line1}, {4, line2}}));
        int version = -1;
        EXPECT_EQ(ORVAPartitionCheckLayout("/dev/hda", r.raid, &version), 1) << r.version << "/" << r.raid;
        EXPECT_EQ(version, r.version) << r.raid;
        // The other raid flag never matches: the types differ.
        version = -1;
        EXPECT_EQ(ORVAPartitionCheckLayout("hda", !r.raid, &version), 0) << r.version << "/" << r.raid;
        EXPECT_EQ(version, -1);
    }
}

TEST(ModelPartitionCheckLayout, Version3OnlyWithoutRaid)
{
    FakeProgram cfg = Sfdisk({});
    cfg.out = "";
    // The third argument is the -N option, so the answer depends on the partition asked for and
    // not on the call number. One installation can then serve all the checks below.
    cfg.script = "case \"$3\" in -N1) echo '/dev/hda1 63 530082 83 Linux';; "
                 "-N2) echo '/dev/hda2 530145 787185 82 Linux swap';; esac";
    cfg.exitCode = 0;
    InstallFakeProgram("/sbin/sfdisk", cfg);
    int version = 0;
    EXPECT_EQ(ORVAPartitionCheckLayout("/dev/hda", 0, &version), 1);
    EXPECT_EQ(version, 3);
    // The version pointer may be null when only the yes or no answer is wanted; a null disk simply
    // matches nothing.
    EXPECT_EQ(ORVAPartitionCheckLayout("/dev/hda", 0, nullptr), 1);
    EXPECT_EQ(ORVAPartitionCheckLayout("/dev/hda", 1, &version), 0);
    EXPECT_EQ(ORVAPartitionCheckLayout(nullptr, 0, &version), 0);
}

TEST(ModelPartitionCheckLayout, MissingPartition)
{
    // Only the first call gets a line, so partition 2 looks absent: the result is 0, the version
    // stays untouched and the log names the missing number.
    InstallFakeProgram("/sbin/sfdisk", Sfdisk({{1, "/dev/hda1 63 530082 83 Linux\n"}}));
    size_t mark = SyslogMark();
    int version = -1;
    EXPECT_EQ(ORVAPartitionCheckLayout("/dev/hda", 0, &version), 0);
    EXPECT_EQ(version, -1);
    EXPECT_TRUE(SyslogHas(mark, "model_partition_check_layout:<digits> /dev/hda: dont contain partition [2]"));

    // Unknown sizes match no row.
    InstallFakeProgram("/sbin/sfdisk", Sfdisk({{1, "/dev/hda1 63 530083 83 Linux\n"},
                                               {2, "/dev/hda2 530146 787185 82 Linux swap\n"}}));
    EXPECT_EQ(ORVAPartitionCheckLayout("/dev/hda", 0, &version), 0);
}
