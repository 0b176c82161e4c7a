// System information: ORVASystemEndianGet, ORVASystemMaxAlignGet,
// ORVASystemPlatformGet, ORVASystemPatchFileGet, ORVASystemMemInfoGet.
#include <string.h>
#include <sys/stat.h>

#include "orva/base.h"
#include "sandbox/harness.h"

using namespace orvatest;

// The results are 1 for big and 2 for little endian. The word in the image's file decides,
// compared with its case, so "Little" is unknown. A missing file or an unknown word falls back to
// the platform name, and without a usable name the result is -1.
TEST(SystemEndian, FromTheImageThenThePlatform)
{
    struct Case {
        const char *szContent;  // NULL: no file
        const char *szPlatform;
        int expect;
        const char *szLog;  // NULL: nothing logged
    } const cases[] = {
        {"big\n", nullptr, 1, nullptr},
        {"little\n", nullptr, 2, nullptr},
        {"little", "ppc853x", 2, nullptr},  // the file decides first
        {"Little\n", nullptr, -1, "system_endian_get:<digits> unknown endian word [Little]"},
        {"Little\n", "ppc853x", 1, "system_endian_get:<digits> unknown endian word [Little]"},
        {"Little\n", "x86_64", 2, nullptr},
        {nullptr, nullptr, -1,
         "system_endian_get:<digits> [/old/.system_info/endian] doesn't exist, check model name for endian"},
        {nullptr, "powerpc-e500", 1, nullptr},
        {nullptr, "88f6281", 2, nullptr},
        {"", nullptr, -1, "system_endian_get:<digits> failed to fgets contents from [/old/.system_info/endian], errno=<any>"},
    };
    for (const Case &c : cases) {
        // Removes the file of the previous row, so that a row without content really runs without
        // a file.
        unlink("/old/.system_info/endian");
        if (c.szContent != nullptr) {
            WriteFile("/old/.system_info/endian", c.szContent);
        }
        size_t mark = SyslogMark();
        EXPECT_EQ(ORVASystemEndianGet("/old", c.szPlatform), c.expect)
            << (c.szContent ? c.szContent : "none") << " " << (c.szPlatform ? c.szPlatform : "none");
        if (c.szLog != nullptr) {
            EXPECT_TRUE(SyslogHas(mark, c.szLog));
        }
    }
    // No root: the platform, or the running system.
    EXPECT_EQ(ORVASystemEndianGet(nullptr, "ppc"), 1);
    EXPECT_EQ(ORVASystemEndianGet(nullptr, "armada"), 2);
    // With neither root nor platform the answer must match the byte order this test was compiled
    // for.
    EXPECT_EQ(ORVASystemEndianGet(nullptr, nullptr), __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__ ? 1 : 2);

    // A file that cannot be opened otherwise.
    MkdirP("/old/.system_info/endian");
    size_t mark = SyslogMark();
    EXPECT_EQ(ORVASystemEndianGet("/old", nullptr), -1);
    EXPECT_TRUE(SyslogHas(mark, "system_endian_get:<digits> <any>"));
}

// The file under the root wins over the platform name: "4" with "ppc" gives 4, although the
// powerpc names alone give 8. A root without the file and without a platform name fails; the
// control program is asked only when both arguments are null.
TEST(SystemMaxAlign, FromTheImageThePlatformOrTheDatabase)
{
    struct Case {
        const char *szContent;
        const char *szPlatform;
        int expect;
    } const cases[] = {
        {"8\n", nullptr, 8},      {"4", "ppc", 4},        {nullptr, "ppc853x", 8}, {nullptr, "powerpc", 8},
        {nullptr, "88f6282", 8},  {nullptr, "88f6180", 8}, {nullptr, "x86", 4},     {nullptr, "armada370", 4},
        {nullptr, nullptr, -1},
    };
    for (const Case &c : cases) {
        // Without this a row that expects the platform name to decide would read the previous
        // row's file.
        unlink("/old/.system_info/pgsql_alignment");
        if (c.szContent != nullptr) {
            WriteFile("/old/.system_info/pgsql_alignment", c.szContent);
        }
        EXPECT_EQ(ORVASystemMaxAlignGet("/old", c.szPlatform), c.expect);
    }
    size_t mark = SyslogMark();
    EXPECT_EQ(ORVASystemMaxAlignGet("/none", nullptr), -1);
    EXPECT_TRUE(SyslogHas(mark, "system_max_align_get:<digits> [/none/.system_info/pgsql_alignment] doesn't exist, "
                                "check model name for alignment"));

    // With neither: the running database's control tool, without a shell.
    FakeProgram cfg;
    // Only the first line counts; the second shows that further output does no harm.
    cfg.out = "8\nmore\n";
    InstallFakeProgram("/usr/orva/pgsql/bin/pg_controldata", cfg);
    EXPECT_EQ(ORVASystemMaxAlignGet(nullptr, nullptr), 8);
    std::vector<FakeCall> calls = FakeProgramCalls("/usr/orva/pgsql/bin/pg_controldata");
    ASSERT_EQ(calls.size(), 1u);
    // The program and its option must arrive as two separate arguments, with nothing added.
    EXPECT_EQ(calls[0].argv, (std::vector<std::string>{"/usr/orva/pgsql/bin/pg_controldata", "--dump-alignment"}));
    // The replacement program prints nothing, which makes reading the first line fail.
    InstallFakeProgram("/usr/orva/pgsql/bin/pg_controldata", FakeProgram());
    mark = SyslogMark();
    EXPECT_EQ(ORVASystemMaxAlignGet(nullptr, nullptr), -1);
    EXPECT_TRUE(SyslogHas(mark, "system_max_align_get:<digits> failed to fgets contents from "
                                "[/usr/orva/pgsql/bin/pg_controldata --dump-alignment], errno=<any>"));
}

// The value of unique is split at its underscores and the part between the first two is the
// platform, with or without quotes around the value. An empty middle part is still a success, but
// a value with no second underscore is a failure.
TEST(SystemPlatform, MiddleFieldOfUnique)
{
    struct Case {
        const char *szContent;
        int cb;
        int expect;
        const char *szOut;
    } const cases[] = {
        {"unique=\"orva_ppc853x_ds409\"\n", 32, 0, "ppc853x"},
        {"unique=orva_88f6281_ds211j\n", 32, 0, "88f6281"},
        {"unique=\"orva_ppc853x_ds409\"\n", 4, 0, "ppc"},   // cut to the size
        {"unique=\"orva__ds409\"\n", 32, 0, ""},
        {"unique=\"orva_ppc853x\"\n", 32, -1, "untouched"},
    };
    for (const Case &c : cases) {
        WriteFile("/etc/orvainfo.conf", c.szContent);
        // The preset text shows that a failed parse writes nothing. It also shows the cut: size 4
        // leaves three characters and the NUL, "ppc".
        char szOut[32] = "untouched";
        EXPECT_EQ(ORVASystemPlatformGet("/etc/orvainfo.conf", szOut, c.cb), c.expect) << c.szContent;
        EXPECT_STREQ(szOut, c.szOut) << c.szContent;
    }
    size_t mark = SyslogMark();
    char szOut[32];
    // Reads the file left by the last row, the one without a second underscore, to check its
    // message.
    EXPECT_EQ(ORVASystemPlatformGet("/etc/orvainfo.conf", szOut, sizeof(szOut)), -1);
    EXPECT_TRUE(SyslogHas(mark, "system_platform_get:<digits> failed to parse platform from unique: [orva_ppc853x]"));

    WriteFile("/etc/orvainfo.conf", "other=1\n");
    mark = SyslogMark();
    EXPECT_EQ(ORVASystemPlatformGet("/etc/orvainfo.conf", szOut, sizeof(szOut)), -1);
    EXPECT_TRUE(SyslogHas(mark, "system_platform_get:<digits> failed to get unique from /etc/orvainfo.conf "
                                "errno=[0x2000 <any>:<digits>]"));
    mark = SyslogMark();
    EXPECT_EQ(ORVASystemPlatformGet(nullptr, szOut, sizeof(szOut)), -1);
    EXPECT_EQ(ORVASystemPlatformGet("/etc/orvainfo.conf", nullptr, 32), -1);
    EXPECT_EQ(ORVASystemPlatformGet("/etc/orvainfo.conf", szOut, 0), -1);
    // Bad arguments are refused without a log line here, unlike in the other getters of these
    // tests.
    EXPECT_TRUE(SyslogTextsSince(mark).empty());
}

// The names are laid out in slots of 64 bytes each, so the four take 256 bytes of the 300.
TEST(SystemPatchFile, NameTableCutToTheBuffer)
{
    char rgb[300];
    memset(rgb, 'Z', sizeof(rgb));
    int n = 0;
    ASSERT_EQ(ORVASystemPatchFileGet(rgb, sizeof(rgb), &n), 0);
    EXPECT_EQ(n, 4);
    const char *const rgszNames[] = {"zImage", "rd.bin", "novator", "VERSION"};
    for (int i = 0; i < 4; i++) {
        EXPECT_STREQ(rgb + 64 * i, rgszNames[i]);
        // NUL-padded to 64 bytes.
        for (size_t j = strlen(rgszNames[i]); j < 64; j++) {
            ASSERT_EQ(rgb[64 * i + j], '\0');
        }
    }
    // The first byte after the fourth slot keeps its fill: the call does not clear the rest of a
    // larger buffer.
    EXPECT_EQ(rgb[256], 'Z');

    memset(rgb, 'Z', sizeof(rgb));
    n = 0;
    ASSERT_EQ(ORVASystemPatchFileGet(rgb, 64, &n), 0);
    // The count is that of the whole table, 4, even though only one slot fitted. A caller must
    // limit its reading by its own buffer size, not by this number.
    EXPECT_EQ(n, 4);
    EXPECT_STREQ(rgb, "zImage");
    EXPECT_EQ(rgb[64], 'Z');

    size_t mark = SyslogMark();
    EXPECT_EQ(ORVASystemPatchFileGet(nullptr, 64, &n), -1);
    EXPECT_EQ(ORVASystemPatchFileGet(rgb, 64, nullptr), -1);
    EXPECT_EQ(ORVASystemPatchFileGet(rgb, 0, &n), -1);
    // Each of the three refused calls logs once, a size of 0 included.
    EXPECT_EQ(SyslogTextsSince(mark).size(), 3u);
    EXPECT_TRUE(SyslogHas(mark, "system_patch_file_get:<digits> parameter cannot be NULL"));
}

TEST(SystemMemInfo, FirstFourLines)
{
    // The figures come from "/bin/cat /proc/meminfo"; a stand-in cat shows
    // the kernel forms.
    struct Case {
        const char *szMeminfo;
        // The expected fields stand in the order total, free, buffers, cached. A line counts only
        // when it has the label due at its position: with MemAvailable third, Buffers comes fourth
        // where Cached is due, so both fields keep their 7. The 8589934592 kB of the third row is
        // 2 to the power 33 and is held at the 32-bit maximum, 4294967295.
        ORVAMEMINFO expect;
    } const cases[] = {
        {"MemTotal:        1034060 kB\nMemFree:          500000 kB\nBuffers:           12000 kB\n"
         "Cached:           300000 kB\nSwapCached:            0 kB\n",
         {1034060, 500000, 12000, 300000}},
        // A kernel with MemAvailable third: buffers keep the caller's value.
        {"MemTotal: 2048 kB\nMemFree: 1024 kB\nMemAvailable: 1500 kB\nBuffers: 10 kB\nCached: 20 kB\n",
         {2048, 1024, 7, 7}},
        // Figures beyond 32 bits do not wrap.
        {"MemTotal: 8589934592 kB\nMemFree: 1 kB\n", {4294967295u, 1, 7, 7}},
        {"", {7, 7, 7, 7}},
    };
    for (const Case &c : cases) {
        FakeProgram cfg;
        cfg.out = c.szMeminfo;
        InstallFakeProgram("/bin/cat", cfg);
        // The 7s mark fields the call did not write. Missing lines are no failure: even empty
        // output returns 0 and leaves all four.
        ORVAMEMINFO info = {7, 7, 7, 7};
        EXPECT_EQ(ORVASystemMemInfoGet(&info), 0);
        EXPECT_EQ(info.uMemTotal, c.expect.uMemTotal) << c.szMeminfo;
        EXPECT_EQ(info.uMemFree, c.expect.uMemFree) << c.szMeminfo;
        EXPECT_EQ(info.uBuffers, c.expect.uBuffers) << c.szMeminfo;
        EXPECT_EQ(info.uCached, c.expect.uCached) << c.szMeminfo;
    }
    std::vector<FakeCall> calls = FakeProgramCalls("/bin/cat");
    ASSERT_FALSE(calls.empty());
    // The calls of all rows are recorded alike, so looking at the first is enough to check the
    // command.
    EXPECT_EQ(calls[0].argv, (std::vector<std::string>{"/bin/cat", "/proc/meminfo"}));

    size_t mark = SyslogMark();
    EXPECT_EQ(ORVASystemMemInfoGet(nullptr), -1);
    EXPECT_TRUE(SyslogHas(mark, "system_mem_info_get:<digits> Bad parameters"));
}

TEST(SystemMemInfo, RunningKernel)
{
    ORVAMEMINFO info = {0, 0, 0, 0};
    EXPECT_EQ(ORVASystemMemInfoGet(&info), 0);
    // The real figures differ between machines and moments, so only relations that hold on any
    // running system are checked.
    EXPECT_GT(info.uMemTotal, 0u);
    EXPECT_LE(info.uMemFree, info.uMemTotal);
}
