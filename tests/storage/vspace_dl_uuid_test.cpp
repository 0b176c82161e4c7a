// Outside shared objects opened by path, and the uuid that keys a space's
// layer status line.
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "orva/storage.h"
#include "sandbox/harness.h"
#include "sandbox/shared_object_harness.h"
#include "storage/vspace_fixture.h"

using namespace orvatest;

namespace {

using AnswerFn = int (*)(void);
using NameFn = const char *(*)(void);

// Runs fn with PATH naming only the stand-in's folder.
template <typename F>
auto WithPath(const char *szPath, F fn)
{
    // The old value is copied into a string before setenv runs, because the pointer getenv returns
    // may no longer be valid once the variable changes. PATH belongs to the whole process, so it
    // is put back before the result is returned.
    std::string old = getenv("PATH") != nullptr ? getenv("PATH") : "";
    setenv("PATH", szPath, 1);
    auto r = fn();
    setenv("PATH", old.c_str(), 1);
    return r;
}

// Builds one array record for a space's pRaidList. Both texts go through snprintf with the field's
// size, so an overlong path or uuid would be cut rather than overrun the record.
RAID_INFO *Array(const char *szPath, const char *szUuid)
{
    RAID_INFO *p = ORVARaidInfoAlloc();
    EXPECT_NE(p, nullptr);
    snprintf(p->szPath, sizeof(p->szPath), "%s", szPath);
    snprintf(p->szUuid, sizeof(p->szUuid), "%s", szUuid);
    return p;
}

}  // namespace

TEST(VSpaceDlSym, Table)
{
    InstallSharedObject("so_two_symbols", "/opt/orvatest/libtwo.so");
    InstallSharedObject("so_two_symbols_no_name", "/opt/orvatest/libone.so");

    // With fHandleAddress false the call gets null in place of the handle's address. A null szLog
    // means the log is not checked for that row.
    struct Bad {
        bool fHandleAddress;
        const char *szPath;
        const char *szSymbol;
        uint32_t code;
        const char *szLog;
    };
    // Three outcomes are told apart by code: 0x0900 when the library can't be opened, 0x8000 when
    // it opens but lacks the symbol, and 0x0D00 for a null argument. The last row is refused
    // because a null path is of use only with a handle that is already stored, and here it is
    // null.
    const std::vector<Bad> bad = {
        {true, "/opt/orvatest/none.so", "OrvaTestAnswer", 0x0900,
         "vspace_dl_sym:<digits> Failed to dlopen [/opt/orvatest/none.so], errno=<any>."},
        {true, "/opt/orvatest/libone.so", "OrvaTestName", 0x8000,
         "vspace_dl_sym:<digits> Failed to dlsym, errno=<any>OrvaTestName<any>."},
        {false, "/opt/orvatest/libtwo.so", "OrvaTestAnswer", 0x0D00, nullptr},
        {true, "/opt/orvatest/libtwo.so", nullptr, 0x0D00, nullptr},
        {true, nullptr, "OrvaTestAnswer", 0x0D00, nullptr},
    };
    for (const Bad &c : bad) {
        SCOPED_TRACE(std::string(c.szPath ? c.szPath : "-") + " " + (c.szSymbol ? c.szSymbol : "-"));
        void *pvHandle = nullptr;
        size_t mark = SyslogMark();
        // Cleared first, so the code read after the call can't be left over from the row before.
        OLIBCErrSet(0);
        EXPECT_EQ(ORVAVirtualSpaceDlSym(c.fHandleAddress ? &pvHandle : nullptr, c.szPath, c.szSymbol), nullptr);
        EXPECT_EQ(OLIBCErrGet(), c.code);
        // This matters most for the libone.so row: the library opened, but the failed lookup must
        // not leave a handle behind.
        EXPECT_EQ(pvHandle, nullptr);
        if (c.szLog != nullptr) {
            EXPECT_TRUE(SyslogHas(mark, c.szLog));
        }
    }

    // The handle is stored by the first lookup and serves the next without a path.
    void *pvHandle = nullptr;
    auto pfnAnswer = reinterpret_cast<AnswerFn>(ORVAVirtualSpaceDlSym(&pvHandle, "/opt/orvatest/libtwo.so", "OrvaTestAnswer"));
    ASSERT_NE(pfnAnswer, nullptr);
    ASSERT_NE(pvHandle, nullptr);
    void *pvFirst = pvHandle;
    // The path is null here, so the symbol can only come through the handle stored by the first
    // lookup.
    auto pfnName = reinterpret_cast<NameFn>(ORVAVirtualSpaceDlSym(&pvHandle, nullptr, "OrvaTestName"));
    ASSERT_NE(pfnName, nullptr);
    EXPECT_EQ(pvHandle, pvFirst);
    // A missing symbol through a stored handle keeps the handle.
    OLIBCErrSet(0);
    EXPECT_EQ(ORVAVirtualSpaceDlSym(&pvHandle, nullptr, "OrvaTestMissing"), nullptr);
    EXPECT_EQ(OLIBCErrGet(), 0x8000u);
    EXPECT_EQ(pvHandle, pvFirst);
    // Kept mapped after the close.
    ORVAVirtualSpaceDlClose(pvHandle);
    // Closing null must simply return.
    ORVAVirtualSpaceDlClose(nullptr);
    // Both pointers are called after the close. If the close unmapped the library, these calls
    // would jump into memory that is gone.
    EXPECT_EQ(pfnAnswer(), 42);
    EXPECT_STREQ(pfnName(), "two-symbols");
}

// Where the uuid comes from depends on the kind of space: the path itself for one disk, the output
// of lvs for a logical volume, the array's uuid for a space on arrays, and the volume group's for
// a pool. The table has a row for each source and for the ways each can come up empty.
TEST(SpaceUuidGet, Table)
{
    FakeProgram lvs;
    // The blanks and the line feed are there to be trimmed: the expected uuid is the bare
    // LvUuid-0001-abcd.
    lvs.out = "  LvUuid-0001-abcd  \n";
    InstallFakeProgram("/opt/lvmtool/lvs", lvs);
    // Its output is left unset, so this lvs runs but prints nothing.
    FakeProgram lvsSilent;
    InstallFakeProgram("/opt/lvmsilent/lvs", lvsSilent);

    struct Case {
        const char *szName;
        ORVASPACEINFO *pSpace;
        const char *szBin;      // the folder PATH names
        const char *szUuid;     // null: none
        const char *szLog;      // expected log, or null
    };
    ORVASPACEINFO *pDisk = MakeSpace("/dev/sdc1", "/volumeUSB1", 1, 3);
    // The separate pool path marks this as a volume inside a pool. Without the fifth argument
    // MakeSpace copies the space's own path there, as for /dev/md2 below, which has the same two
    // types but takes its uuid from an array.
    ORVASPACEINFO *pLv = MakeSpace("/dev/vg1/volume_1", "/volume1", 1, 2, "/dev/vg1");
    ORVASPACEINFO *pDev1 = MakeSpace("/dev/vg2/lv", "iqn.2000-01.com.example:t1", 2, 1);
    ORVASPACEINFO *pArrays = MakeSpace("/dev/md2", "/volume2", 1, 2);
    // Two arrays with different uuids show which one counts: the expected result is that of
    // /dev/md2, pushed first.
    ORVARaidListPush(&pArrays->pRaidList, Array("/dev/md2", "11111111:22222222:33333333:44444444"));
    ORVARaidListPush(&pArrays->pRaidList, Array("/dev/md3", "55555555:66666666:77777777:88888888"));
    ORVASPACEINFO *pNoArrays = MakeSpace("/dev/md4", "/volume4", 8, 2);
    ORVASPACEINFO *pEmptyUuid = MakeSpace("/dev/md5", "/volume5", 16, 2);
    ORVARaidListPush(&pEmptyUuid->pRaidList, Array("/dev/md5", ""));
    ORVASPACEINFO *pPool = MakeSpace("/dev/vg1", "/dev/vg1", 4, 2);
    pPool->pVgInfo = ORVALvmVgInfoAlloc();
    strcpy(pPool->pVgInfo->szUUID, "VgUuid-0001");
    ORVASPACEINFO *pPoolNoVg = MakeSpace("/dev/vg3", "/dev/vg3", 4, 2);
    ORVASPACEINFO *pOdd = MakeSpace("/dev/md6", "/volume6", 32, 2);

    const std::vector<Case> cases = {
        {"one disk", pDisk, "/opt/lvmtool", "/dev/sdc1", nullptr},
        {"volume in a pool", pLv, "/opt/lvmtool", "LvUuid-0001-abcd", nullptr},
        {"device type 1", pDev1, "/opt/lvmtool", "LvUuid-0001-abcd", nullptr},
        {"lvs prints nothing", pLv, "/opt/lvmsilent", nullptr, "space_uuid_get:<digits> no uuid for space [/dev/vg1/volume_1]"},
        {"arrays", pArrays, "/opt/lvmtool", "11111111:22222222:33333333:44444444", nullptr},
        {"no arrays", pNoArrays, "/opt/lvmtool", nullptr, "space_uuid_get:<digits> no uuid for space [/dev/md4]"},
        {"array without uuid", pEmptyUuid, "/opt/lvmtool", nullptr, nullptr},
        {"pool", pPool, "/opt/lvmtool", "VgUuid-0001", nullptr},
        {"pool without group", pPoolNoVg, "/opt/lvmtool", nullptr, nullptr},
        {"type 32", pOdd, "/opt/lvmtool", nullptr, "space_uuid_get:<digits> Unknown space type: [/dev/md6]/[32]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.szName);
        size_t mark = SyslogMark();
        char *szUuid = WithPath(c.szBin, [&] { return ORVASpaceUuidGet(c.pSpace); });
        if (c.szUuid != nullptr) {
            ASSERT_NE(szUuid, nullptr);
            EXPECT_STREQ(szUuid, c.szUuid);
        } else {
            EXPECT_EQ(szUuid, nullptr);
        }
        if (c.szLog != nullptr) {
            EXPECT_TRUE(SyslogHas(mark, c.szLog));
        }
        // The uuid is a heap string that the caller owns. For the rows without one this is
        // free(nullptr), which does nothing.
        free(szUuid);
    }
    std::vector<std::vector<std::string>> argvs;
    // Only two rows may have run this lvs: the pool volume and the device type 1 space. The silent
    // row used the other folder, and the disk, array and pool rows must get their answer without
    // starting a program.
    for (const FakeCall &call : FakeProgramCalls("/opt/lvmtool/lvs")) {
        argvs.push_back(call.argv);
    }
    EXPECT_EQ(argvs, (std::vector<std::vector<std::string>>{{"lvs", "--noheading", "-o", "lv_uuid", "/dev/vg1/volume_1"},
                                                            {"lvs", "--noheading", "-o", "lv_uuid", "/dev/vg2/lv"}}));
    OLIBCErrSet(0);
    EXPECT_EQ(ORVASpaceUuidGet(nullptr), nullptr);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    for (ORVASPACEINFO *p : {pDisk, pLv, pDev1, pArrays, pNoArrays, pEmptyUuid, pPool, pPoolNoVg, pOdd}) {
        ORVASpaceInfoFree(p);
    }
}
