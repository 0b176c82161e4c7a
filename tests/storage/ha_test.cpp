// High availability: whether it runs, the library loaded once per process
// (a recording stand-in at "/usr/orva/orvaha/lib/liborvaha.so") and the HA
// row of the layer table.
#include <string>
#include <vector>

#include "storage/fcache_fixture.h"
#include "storage/vspace_fixture.h"

using namespace orvatest;

namespace {

using Lines = std::vector<std::string>;

// An empty marker file is enough: the table below has it make ORVAHAIsRunning answer 1 ahead of
// the other marker and of both keys. A test that wants the library used calls this before its
// first library call.
void Running()
{
    WriteFile("/tmp/.ha.running", "");
}

}  // namespace

// The rows pin an order of precedence: the running marker, then the not-running marker, then the
// two keys, which must both be yes for a 1.
TEST(HAIsRunning, Table)
{
    struct Case {
        const char *szName;
        bool fRunning, fNotRunning;
        const char *szSupport, *szRunHa;
        int expected;
        bool fMarkerAfter;  // "/tmp/.ha.not.running" exists afterwards
    } cases[] = {
        {"running marker wins", true, true, "no", "no", 1, true},
        {"not-running marker", false, true, "yes", "yes", 0, true},
        {"both keys yes", false, false, "yes", "yes", 1, false},
        {"runha not yes", false, false, "yes", "no", 0, true},
        {"no support", false, false, "no", "yes", 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.szName);
        // Rows one and two leave the test's own not-running marker behind, and row four one made
        // by the call. Left in place, it would answer for the next row before the keys were looked
        // at.
        unlink("/tmp/.ha.running");
        unlink("/tmp/.ha.not.running");
        if (c.fRunning) {
            Running();
        }
        if (c.fNotRunning) {
            WriteFile("/tmp/.ha.not.running", "");
        }
        WriteFile("/etc.defaults/orvainfo.conf", std::string("support_ha=\"") + c.szSupport + "\"\n");
        WriteFile("/etc/orvainfo.conf", std::string("runha=\"") + c.szRunHa + "\"\n");
        EXPECT_EQ(ORVAHAIsRunning(), c.expected);
        // Row three starts without a marker and must end without one, so a 1 is not recorded. Rows
        // four and five start the same way and must end with one: a 0 drawn from the keys is.
        EXPECT_EQ(FileExists("/tmp/.ha.not.running"), c.fMarkerAfter);
    }
    // The marker made answers from now on, whatever the keys say.
    WriteFile("/etc.defaults/orvainfo.conf", "support_ha=\"yes\"\n");
    WriteFile("/etc/orvainfo.conf", "runha=\"yes\"\n");
    EXPECT_EQ(FileMode("/tmp/.ha.not.running") & 07777, 0644u);
    EXPECT_EQ(ORVAHAIsRunning(), 0);
}

TEST(HALibrary, NotRunningNeverLoadsIt)
{
    InstallHA();
    WriteFile("/tmp/.ha.not.running", "");
    char szOut[128] = "keep";
    size_t mark = SyslogMark();
    EXPECT_EQ(ORVAHADrbdCheckDl("/dev/md2", szOut, sizeof(szOut)), -1);
    EXPECT_EQ(ORVAHASpaceCreateDl("/dev/md2", "/dev/md2"), -1);
    EXPECT_EQ(ORVAHASpaceDeleteDl("/dev/md2"), -1);
    EXPECT_TRUE(SyslogHas(mark, "ha_drbd_check_dl:<digits> null function pointer."));
    EXPECT_TRUE(SyslogHas(mark, "ha_space_create_dl:<digits> null function pointer."));
    EXPECT_TRUE(SyslogHas(mark, "ha_space_delete_dl:<digits> null function pointer."));
    // Not running is told apart from a failed load: -2 here, against -1 when the initialiser's
    // symbol is missing in MissingLibraryOrSymbols. The three wrappers above flatten both to -1.
    EXPECT_EQ(ORVAHADlInit(), -2);
    EXPECT_STREQ(szOut, "keep");
    EXPECT_TRUE(LogLines(kHaLog).empty());
    EXPECT_FALSE(Mapped(ORVA_HA_LIB));
    void *pfn = nullptr;
    // A null out pointer gives -1 with error 0x0D00 although HA is not running, so the argument is
    // checked before the state. With a good pointer the state decides, and pfn stays null.
    EXPECT_EQ(ORVAHADlGetFP("ORVAHASpaceDelete", nullptr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_EQ(ORVAHADlGetFP("ORVAHASpaceDelete", &pfn), -2);
    EXPECT_EQ(pfn, nullptr);
}

TEST(HALibrary, CreateThenNameAndOneInitialiserForManyCalls)
{
    Running();
    InstallHA();
    HaFixture("drbd /dev/drbd3\n");
    ORVASPACEINFO *pSpace = MakeSpace("/dev/md2", "/volume1", ORVA_SPACE_TYPE_VOLUME, 3);
    VSPACE_LAYER_INPUT in = {const_cast<char *>("/dev/mapper/cachedev"), pSpace, nullptr};
    char szOut[128] = {};
    ASSERT_EQ(Row(VSPACE_LAYER_TYPE_HA).pfnCreate(&in, szOut), 0);
    EXPECT_STREQ(szOut, "/dev/drbd3");
    EXPECT_EQ(Row(VSPACE_LAYER_TYPE_HA).pfnLoad(&in, szOut), 0);
    EXPECT_EQ(Row(VSPACE_LAYER_TYPE_HA).pfnDelete(&in), 0);
    // Create takes two library calls, the creation and then the name lookup; load does the lookup
    // alone, and the initialiser runs once, before the first of them. The callbacks get no buffer
    // size, yet 128 reaches the library, so a caller's szOut must hold at least 128 bytes.
    EXPECT_EQ(LogLines(kHaLog), (Lines{"HAEnvPathInit", "ORVAHASpaceCreate /dev/md2 /dev/mapper/cachedev",
                                       "ORVADrbdNameGet /dev/md2 128", "ORVADrbdNameGet /dev/md2 128",
                                       "ORVAHASpaceDelete /dev/md2"}));
    // Unloaded, the next call loads and initialises it again.
    ORVAHADlClose();
    EXPECT_EQ(ORVAHASpaceDeleteDl("/dev/md2"), 0);
    // Five lines from before plus the initialiser and the delete make seven, with the second
    // initialiser at index 5.
    EXPECT_EQ(LogLines(kHaLog).size(), 7u);
    EXPECT_EQ(LogLines(kHaLog)[5], "HAEnvPathInit");
    ORVASpaceInfoFree(pSpace);
}

TEST(HALibrary, FailuresOfTheLibraryCalls)
{
    Running();
    InstallHA();
    ORVASPACEINFO *pSpace = MakeSpace("/dev/md2", "/volume1", ORVA_SPACE_TYPE_VOLUME, 3);
    VSPACE_LAYER_INPUT in = {const_cast<char *>("/dev/md2"), pSpace, nullptr};
    char szOut[128] = "keep";
    size_t mark = SyslogMark();
    HaFixture("fail ORVAHASpaceCreate\n");
    // A failed creation stops the callback before the name lookup: the single ORVADrbdNameGet line
    // in the log expected below comes from pfnLoad. There is also just one initialiser line, since
    // a failing call does not unload the library.
    EXPECT_EQ(Row(VSPACE_LAYER_TYPE_HA).pfnCreate(&in, szOut), -1);
    EXPECT_TRUE(SyslogHas(mark, "ha_layer_ops:<digits> failed to create drbd /dev/md2"));
    HaFixture("fail ORVADrbdNameGet\n");
    EXPECT_EQ(Row(VSPACE_LAYER_TYPE_HA).pfnLoad(&in, szOut), -1);
    EXPECT_TRUE(SyslogHas(mark, "ha_layer_ops:<digits> failed to get drbd dev name for /dev/md2"));
    HaFixture("fail ORVAHASpaceDelete\n");
    EXPECT_EQ(Row(VSPACE_LAYER_TYPE_HA).pfnDelete(&in), -1);
    EXPECT_TRUE(SyslogHas(mark, "ha_layer_ops:<digits> failed to remove drbd /dev/md2"));
    EXPECT_STREQ(szOut, "keep");
    EXPECT_EQ(LogLines(kHaLog), (Lines{"HAEnvPathInit", "ORVAHASpaceCreate /dev/md2 /dev/md2",
                                       "ORVADrbdNameGet /dev/md2 128", "ORVAHASpaceDelete /dev/md2"}));
    ORVASpaceInfoFree(pSpace);
}

// A failed initialiser unloads the library, so the next call runs it again
// (kept loaded, every later call would skip it and use an uninitialised
// library).
TEST(HALibrary, FailedInitialiserIsRetried)
{
    Running();
    InstallHA();
    HaFixture("fail HAEnvPathInit\n");
    size_t mark = SyslogMark();
    EXPECT_EQ(ORVAHASpaceDeleteDl("/dev/md2"), -1);
    EXPECT_TRUE(SyslogHas(mark, "ha_dl_init:<digits> Failed to HAEnvPathInit."));
    EXPECT_TRUE(SyslogHas(mark, "ha_space_delete_dl:<digits> Failed to ORVAHADlGetFP."));
    HaFixture("");
    EXPECT_EQ(ORVAHASpaceDeleteDl("/dev/md2"), 0);
    // The first HAEnvPathInit line is the failed run, which is recorded too; the second comes from
    // the reload, and after it the delete is passed on.
    EXPECT_EQ(LogLines(kHaLog), (Lines{"HAEnvPathInit", "HAEnvPathInit", "ORVAHASpaceDelete /dev/md2"}));
}

TEST(HALibrary, MissingLibraryOrSymbols)
{
    Running();
    size_t mark = SyslogMark();
    EXPECT_EQ(ORVAHASpaceDeleteDl("/dev/md2"), -1);
    EXPECT_TRUE(SyslogHas(mark, "ha_dl_init:<digits> Failed to dlopen."));

    InstallHA("HAEnvPathInit");
    EXPECT_EQ(ORVAHADlInit(), -1);
    EXPECT_TRUE(SyslogHas(mark, "ha_dl_init:<digits> Failed to dlsym: <any>"));
    EXPECT_EQ(ORVAHADlInit(), -1);
    EXPECT_TRUE(LogLines(kHaLog).empty());
}

TEST(HALibrary, MissingCallSymbol)
{
    Running();
    InstallHA("ORVADrbdNameGet");
    char szOut[128] = "keep";
    size_t mark = SyslogMark();
    // The initialiser is present this time, so loading succeeds and the gap shows up when the name
    // lookup is wanted. The delete that follows works on the same loaded library, with one
    // initialiser line for both calls.
    EXPECT_EQ(ORVAHADrbdCheckDl("/dev/md2", szOut, sizeof(szOut)), -1);
    EXPECT_TRUE(SyslogHas(mark, "ha_drbd_check_dl:<digits> null function pointer."));
    EXPECT_EQ(ORVAHASpaceDeleteDl("/dev/md2"), 0);
    EXPECT_EQ(LogLines(kHaLog), (Lines{"HAEnvPathInit", "ORVAHASpaceDelete /dev/md2"}));
}

TEST(HALayer, UnloadCallsNothingAndTheRowsSmallOps)
{
    const VSPACE_LAYER_IMPLEMENT &row = Row(VSPACE_LAYER_TYPE_HA);
    ORVASPACEINFO *pSpace = MakeSpace("/dev/md2", "/volume1", ORVA_SPACE_TYPE_VOLUME, 3);
    VSPACE_LAYER_INPUT in = {const_cast<char *>("/dev/drbd0"), pSpace, nullptr};
    EXPECT_EQ(row.pfnUnload(&in), 0);
    EXPECT_TRUE(LogLines(kHaLog).empty());
    EXPECT_FALSE(Mapped(ORVA_HA_LIB));
    EXPECT_EQ(row.pfnReferenceChange, nullptr);
    EXPECT_EQ(row.pfnOnlineResize, nullptr);
    int fAlive = 0;
    EXPECT_EQ(row.pfnAliveCheck(&in, &fAlive), -1);
    // The row accepts types 1 and 2 and turns down 4, 8 and 16; type 4, for example, expects 0
    // because 4 <= 2 is false.
    for (uint32_t type : {1u, 2u, 4u, 8u, 16u}) {
        VSPACE_CAN_DO_INPUT can = {type, nullptr, 0, 1};
        EXPECT_EQ(row.pfnCanDo(&can), type <= 2 ? 1 : 0) << type;
    }
    EXPECT_EQ(row.pfnCanDo(nullptr), 0);
    WriteFile("/tmp/.ha.not.running", "");
    EXPECT_EQ(row.pfnSupported(), 0);
    EXPECT_EQ(row.pfnConfigGet(), nullptr);
    ORVASpaceInfoFree(pSpace);
}

TEST(HALayer, CreatingTheLayerRecordsIt)
{
    Running();
    InstallHA();
    HaFixture("drbd /dev/drbd1\n");
    ORVASPACEINFO *pSpace = MakeSpace("/dev/md2", "/volume1", ORVA_SPACE_TYPE_VOLUME, 3);
    char szOut[128] = {};
    ASSERT_EQ(ORVAVirtualSpaceCreate(pSpace, VSPACE_LAYER_TYPE_HA, nullptr, szOut, sizeof(szOut)), 0);
    // The key is the space's device, and the value lists the layers from the bottom up, ending
    // with /volume1 as the reference. The HA entry is the name the library returned, the same one
    // that szOut receives.
    EXPECT_EQ(ReadFile("/tmp/vspace_layer.status"), "/dev/md2=\"SPACE:/dev/md2,HA:/dev/drbd1,REFERENCE:/volume1\"\n");
    EXPECT_STREQ(szOut, "/dev/drbd1");
    EXPECT_EQ(LogLines(kHaLog),
              (Lines{"HAEnvPathInit", "ORVAHASpaceCreate /dev/md2 /dev/md2", "ORVADrbdNameGet /dev/md2 128"}));
    ORVASpaceInfoFree(pSpace);
}
