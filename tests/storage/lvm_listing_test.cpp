// Volume-group, physical- and logical-volume listings through stand-in
// LVM tools printing typed listings.
#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>

#include "orva/storage.h"
#include "sandbox/harness.h"

using namespace orvatest;

namespace {

using Argv = std::vector<std::string>;

const Argv kVgsGroups = {"/sbin/vgs", "--noheading", "-o", "vg_name,vg_uuid,vg_size,vg_free,vg_extent_size",
                         "--separator", "|", "--unit", "b"};
// The group path comes last here but before "-o" in VgsLvs; the argument lists are compared
// element by element, so the position matters.
Argv VgsPvs(const std::string &vg) { return {"/sbin/vgs", "--noheading", "-o", "pv_name", vg}; }
Argv VgsLvs(const std::string &vg)
{
    return {"/sbin/vgs", "--noheading", vg, "-o", "lv_name,lv_uuid,lv_size", "--units", "b", "--nosuffix",
            "--separator", "|"};
}

// Sets the answer that decides whether the volume-group enumeration goes ahead: with "no" it
// returns 0 and never starts vgs.
void RaidSupport(bool fYes)
{
    FakeProgram cfg;
    cfg.out = fYes ? "yes\n" : "no\n";
    InstallFakeProgram("/bin/get_key_value", cfg);
}

std::vector<Argv> Argvs(const std::string &path)
{
    std::vector<Argv> out;
    for (const FakeCall &c : FakeProgramCalls(path)) {
        out.push_back(c.argv);
    }
    return out;
}

// A null list gives an empty vector, so a missing list fails the comparison instead of crashing
// the test.
std::vector<std::string> Items(const OLIBSZLIST *psl)
{
    std::vector<std::string> out;
    for (int i = 0; psl != nullptr && i < psl->nItem; i++) {
        out.push_back(psl->item[i]);
    }
    return out;
}

}  // namespace

TEST(LvmVgSbEnum, ListsGroupsWithTheirPhysicalAndLogicalVolumes)
{
    RaidSupport(true);
    FakeProgram vgs;
    // A line that does not parse is skipped: no listings are run for it.
    vgs.outN[1] = "  vg1|Uuid-1|1000000B|500000B|4194304B\n  broken|line\n  vg2|Uuid-2|2000000B|0B|4194304B\n";
    // Outputs are keyed by call number: call 1 lists the groups, 2 and 3 the physical and logical
    // volumes of vg1, 4 and 5 those of vg2. A call made for the broken line would shift the later
    // ones.
    vgs.outN[2] = "  /dev/md2  \n  /dev/md3\n";
    vgs.outN[3] = "  volume_1|LvUuid-1|600000\n  lv|LvUuid-2|4096\n";
    vgs.outN[4] = "  /dev/md4\n";
    vgs.outN[5] = "";
    InstallFakeProgram("/sbin/vgs", vgs);
    size_t mark = SyslogMark();

    // A non-null start value shows that the function sets the pointer itself and does not append
    // to what it finds there. The result 2 counts parsed groups, not the three printed lines.
    LVM_VG_SB_LIST *pList = reinterpret_cast<LVM_VG_SB_LIST *>(1);
    ASSERT_EQ(ORVALvmVgSbEnum(&pList), 2);
    EXPECT_EQ(Argvs("/sbin/vgs"), (std::vector<Argv>{kVgsGroups, VgsPvs("/dev/vg1"), VgsLvs("/dev/vg1"),
                                                     VgsPvs("/dev/vg2"), VgsLvs("/dev/vg2")}));
    EXPECT_TRUE(SyslogHas(mark, "lvm_vg_sb_parse_line:<digits> Failed to get lv_name lv_uuid from '  broken|line'"));

    // New records go to the head.
    ASSERT_NE(pList, nullptr);
    ASSERT_NE(pList->pNext, nullptr);
    EXPECT_EQ(pList->pNext->pNext, nullptr);
    const LVM_VG_SB *pVg2 = pList->pVgSb;
    const LVM_VG_SB *pVg1 = pList->pNext->pVgSb;
    EXPECT_STREQ(pVg1->szName, "vg1");
    EXPECT_STREQ(pVg1->szPath, "/dev/vg1");
    EXPECT_STREQ(pVg1->szUUID, "Uuid-1");
    EXPECT_EQ(pVg1->ullSize, 1000000u);
    EXPECT_EQ(pVg1->ullFree, 500000u);
    EXPECT_EQ(pVg1->ullExtentSize, 4194304u);
    EXPECT_EQ(Items(pVg1->pslPVList), (std::vector<std::string>{"/dev/md2", "/dev/md3"}));
    // Logical volumes keep the printed order, volume_1 before lv, while the groups come out
    // reversed.
    const ORVALVINFO *pLv = pVg1->pLVList;
    ASSERT_NE(pLv, nullptr);
    EXPECT_STREQ(pLv->szName, "volume_1");
    EXPECT_STREQ(pLv->szPath, "/dev/vg1/volume_1");
    EXPECT_STREQ(pLv->szUUID, "LvUuid-1");
    EXPECT_EQ(pLv->ullSize, 600000u);
    ASSERT_NE(pLv->pNext, nullptr);
    EXPECT_STREQ(pLv->pNext->szPath, "/dev/vg1/lv");
    EXPECT_EQ(pLv->pNext->ullSize, 4096u);
    EXPECT_EQ(pLv->pNext->pNext, nullptr);
    EXPECT_STREQ(pVg2->szPath, "/dev/vg2");
    EXPECT_EQ(pVg2->ullSize, 2000000u);
    EXPECT_EQ(pVg2->ullFree, 0u);
    EXPECT_EQ(Items(pVg2->pslPVList), std::vector<std::string>{"/dev/md4"});
    // A group without logical volumes is valid and has a null list; one without physical volumes
    // fails the whole enumeration, as the next test shows.
    EXPECT_EQ(pVg2->pLVList, nullptr);

    LVM_VG_SB *pFound = nullptr;
    LVM_VG_SB_FILTER byUuid = {"Uuid-2", nullptr};
    EXPECT_EQ(ORVALvmVgSbListSearch(pList, &byUuid, &pFound), 1);
    // The search hands out a pointer into the list, not a copy, so it is valid only until the list
    // is freed.
    EXPECT_EQ(pFound, pVg2);
    LVM_VG_SB_FILTER byPV = {nullptr, "/dev/md3"};
    EXPECT_EQ(ORVALvmVgSbListSearch(pList, &byPV, &pFound), 1);
    EXPECT_EQ(pFound, pVg1);
    LVM_VG_SB_FILTER none = {"Uuid-3", "/dev/md5"};
    EXPECT_EQ(ORVALvmVgSbListSearch(pList, &none, &pFound), 0);
    // A miss returns 0 and also clears the pointer left from the previous hit; bad parameters
    // return -1 instead.
    EXPECT_EQ(pFound, nullptr);
    mark = SyslogMark();
    EXPECT_EQ(ORVALvmVgSbListSearch(pList, nullptr, &pFound), -1);
    EXPECT_EQ(ORVALvmVgSbListSearch(pList, &byPV, nullptr), -1);
    EXPECT_TRUE(SyslogHas(mark, "lvm_vg_sb_list_search:<digits> Bad parameters"));
    ORVALvmVgSbListFree(pList);
}

TEST(LvmVgSbEnum, FailuresOfTheListing)
{
    RaidSupport(true);
    const std::string kFailedGroups =
        "lvm_vg_sb_enum:<digits> Failed to do '/sbin/vgs --noheading -o "
        "vg_name,vg_uuid,vg_size,vg_free,vg_extent_size --separator | --unit b'";
    struct Case {
        const char *szName;
        FakeProgram vgs;
        int ret;
        std::string log;
    };
    FakeProgram noPvs;  // the second group has no physical volume: the first is freed again
    // Call 2 gives vg1 a volume, call 3 is its logical-volume listing, and call 4, for vg2, prints
    // nothing. That makes the result -1 although vg1 was already complete.
    noPvs.outN[1] = "  vg1|U1|1B|1B|1B\n  vg2|U2|1B|1B|1B\n";
    noPvs.outN[2] = "  /dev/md2\n";
    noPvs.outN[4] = "";
    FakeProgram failedEmpty;  // would read as "no volume groups"
    failedEmpty.exitCode = 5;
    FakeProgram killed;
    // A signal fails the enumeration even though a full group line was printed. Compare the next
    // case, where exit code 5 after such a line still yields one group.
    killed.signal = SIGKILL;
    killed.outN[1] = "  vg1|U1|1B|1B|1B\n";
    FakeProgram failedAfterALine;
    failedAfterALine.exitN[1] = 5;
    failedAfterALine.outN[1] = "  vg1|U1|1B|1B|1B\n";
    failedAfterALine.outN[2] = "  /dev/md2\n";
    FakeProgram failedPvListing;
    failedPvListing.outN[1] = "  vg1|U1|1B|1B|1B\n";
    // For the physical volumes a failed exit with no output is logged by the inner listing, under
    // its own function name, and ends the enumeration.
    failedPvListing.exitN[2] = 5;
    FakeProgram empty;
    Case rgCase[] = {
        {"group without PVs", noPvs, -1, "lvm_vg_sb_enum:<digits> Failed to get pv by doing '/sbin/vgs --noheading -o pv_name /dev/vg2'"},
        {"failed, printing nothing", failedEmpty, -1, kFailedGroups},
        {"killed", killed, -1, kFailedGroups},
        {"failed after a line", failedAfterALine, 1, ""},
        {"failed PV listing", failedPvListing, -1, "lvm_vg_sb_enum_pv:<digits> Failed to do '/sbin/vgs --noheading -o pv_name /dev/vg1'"},
        {"no groups", empty, 0, ""},
    };
    for (Case &c : rgCase) {
        InstallFakeProgram("/sbin/vgs", c.vgs);
        size_t mark = SyslogMark();
        LVM_VG_SB_LIST *pList = reinterpret_cast<LVM_VG_SB_LIST *>(1);
        EXPECT_EQ(ORVALvmVgSbEnum(&pList), c.ret) << c.szName;
        // Both an error and an empty result must replace the start value with null. This also
        // keeps the unconditional free below from receiving the invalid pointer.
        if (c.ret <= 0) {
            EXPECT_EQ(pList, nullptr) << c.szName;
        }
        if (!c.log.empty()) {
            EXPECT_TRUE(SyslogHas(mark, c.log)) << c.szName;
        }
        ORVALvmVgSbListFree(pList);
    }
    EXPECT_EQ(ORVALvmVgSbEnum(nullptr), -1);
}

// Missing support counts as "no groups", not as an error: the result is 0 and the list pointer is
// still cleared.
TEST(LvmVgSbEnum, WithoutRaidSupportNothingRuns)
{
    RaidSupport(false);
    InstallFakeProgram("/sbin/vgs");
    LVM_VG_SB_LIST *pList = reinterpret_cast<LVM_VG_SB_LIST *>(1);
    EXPECT_EQ(ORVALvmVgSbEnum(&pList), 0);
    EXPECT_EQ(pList, nullptr);
    EXPECT_TRUE(FakeProgramCalls("/sbin/vgs").empty());
}

TEST(LvmPvSbEnum, ListsPhysicalVolumesAndFailsOnAFailedListing)
{
    FakeProgram pvs;
    // The second row belongs to no group, yet it is kept and counted. As the newest record it sits
    // at the head, so /dev/sdd comes before /dev/md2.
    pvs.outN[1] = "  /dev/md2|vg1|U1|1\n  /dev/sdd|||0\n";
    // Only the second call fails, so one installed program serves both halves of the test.
    pvs.exitN[2] = 5;
    InstallFakeProgram("/sbin/pvs", pvs);
    LVM_PV_SB_LIST *pList = nullptr;
    ASSERT_EQ(ORVALvmPvSbEnum(&pList), 2);
    EXPECT_EQ(Argvs("/sbin/pvs"),
              (std::vector<Argv>{{"/sbin/pvs", "--noheading", "-o", "pv_name,vg_name,vg_uuid,pv_count", "--separator", "|"}}));
    ASSERT_NE(pList, nullptr);
    ASSERT_NE(pList->pNext, nullptr);
    EXPECT_STREQ(pList->pPvSb->szPVName, "/dev/sdd");
    EXPECT_STREQ(pList->pNext->pPvSb->szPVName, "/dev/md2");
    EXPECT_STREQ(pList->pNext->pPvSb->szVGPath, "/dev/vg1");
    EXPECT_EQ(pList->pNext->pNext, nullptr);
    ORVALvmPvSbListFree(pList);

    size_t mark = SyslogMark();
    pList = reinterpret_cast<LVM_PV_SB_LIST *>(1);
    EXPECT_EQ(ORVALvmPvSbEnum(&pList), -1);
    EXPECT_EQ(pList, nullptr);
    EXPECT_TRUE(SyslogHas(mark, "lvm_pv_sb_enum:<digits> Failed to do '/sbin/pvs --noheading -o "
                                "pv_name,vg_name,vg_uuid,pv_count --separator |'"));
}

TEST(LvmPvParseLine, ColumnsShiftOverEmptyOnes)
{
    // Empty columns are dropped rather than read as empty fields. In "/dev/sde|||0" the 0
    // therefore lands in the group name, gives no path because it does not begin with "vg", and
    // leaves the count at 0. An empty line still succeeds, with all fields blank.
    struct {
        const char *szLine;
        const char *szPV, *szVGPath, *szUuid;
        int32_t count;
    } rgCase[] = {
        {"  /dev/md2|vg1|U|1", "/dev/md2", "/dev/vg1", "U", 1},
        {"  /dev/md3|vg12|U12|3\n", "/dev/md3", "/dev/vg12", "U12", 3},
        {"  /dev/sdd1|data|U|1", "/dev/sdd1", "", "U", 1},  // not named "vg..."
        {"  /dev/md2|vg1||2", "/dev/md2", "/dev/vg1", "2", 0},  // the count moves into the uuid
        {"  /dev/sde|||0", "/dev/sde", "", "", 0},  // outside any group: no VG path
        {"", "", "", "", 0},
    };
    for (const auto &c : rgCase) {
        LVM_PV_SB pv;
        // Filling the record with a non-zero byte exposes any field the parser leaves unset.
        memset(&pv, 0x5A, sizeof(pv));
        ASSERT_EQ(ORVALvmPvParseLine(c.szLine, &pv), 0) << c.szLine;
        EXPECT_STREQ(pv.szPVName, c.szPV) << c.szLine;
        EXPECT_STREQ(pv.szVGPath, c.szVGPath) << c.szLine;
        EXPECT_STREQ(pv.szVGUUID, c.szUuid) << c.szLine;
        EXPECT_EQ(pv.pvCount, c.count) << c.szLine;
    }
    // A name that does not fit is refused, not cut into another device's.
    LVM_PV_SB pv;
    std::string longName = "  /dev/" + std::string(130, 'x') + "|vg1|U|1";
    EXPECT_EQ(ORVALvmPvParseLine(longName.c_str(), &pv), -1);
    // The record was not initialised, so the parser itself must have ended the name when it
    // refused the line.
    EXPECT_STREQ(pv.szPVName, "");
    EXPECT_EQ(ORVALvmPvParseLine(nullptr, &pv), -1);
}

TEST(LvmPathParse, GroupNumbersAndOtherPaths)
{
    // The path and name are rebuilt from the parsed number, not copied: "/dev/vg007" gives 7 and
    // so "/dev/vg7". A number too large for 32 bits is refused rather than wrapped. In rows
    // expecting -1 the last three columns are not compared.
    struct {
        const char *szPath;
        int ret;
        int32_t num;
        const char *szVGPath, *szVGName;
    } rgCase[] = {
        {"/dev/vg2/volume_1", 0, 2, "/dev/vg2", "vg2"},
        {"/dev/vg10", 0, 10, "/dev/vg10", "vg10"},
        {"/dev/vg007", 0, 7, "/dev/vg7", "vg7"},
        {"/dev/md2", -1, 0, "", ""},
        {"/dev/vg", -1, 0, "", ""},
        {"/dev/vgx1", -1, 0, "", ""},
        {"/dev/vg99999999999", -1, 0, "", ""},
    };
    for (const auto &c : rgCase) {
        ORVALVMPATH path;
        memset(&path, 0x5A, sizeof(path));
        size_t mark = SyslogMark();
        ASSERT_EQ(ORVALvmPathParse(c.szPath, &path), c.ret) << c.szPath;
        if (c.ret == 0) {
            EXPECT_EQ(path.vgNum, c.num);
            EXPECT_STREQ(path.szVGPath, c.szVGPath);
            EXPECT_STREQ(path.szVGName, c.szVGName);
            // The logical-volume path stays empty even for "/dev/vg2/volume_1"; only the group
            // part is taken.
            EXPECT_STREQ(path.szLVPath, "");
        } else {
            EXPECT_TRUE(SyslogHas(mark, std::string("lvm_path_parse:<digits> Unsupported vg path: ") + c.szPath));
        }
    }
    ORVALVMPATH path;
    size_t mark = SyslogMark();
    EXPECT_EQ(ORVALvmPathParse(nullptr, &path), -1);
    EXPECT_TRUE(SyslogHas(mark, "lvm_path_parse:<digits> Bad parameters"));
}

TEST(LvmLvUuidGet, FirstLineTrimmedFromLvsOnThePath)
{
    FakeProgram lvs;
    lvs.outN[1] = "  AbCd-1234  \n  second\n";
    lvs.outN[2] = "";
    InstallFakeProgram("/opt/lvmtool/lvs", lvs);
    const char *szOldPath = getenv("PATH");
    // Copied at once, because the setenv below may invalidate the string that getenv returned.
    std::string oldPath = szOldPath != nullptr ? szOldPath : "";
    // lvs is started by its bare name, so the search must pass over the first directory and find
    // it in the second. The recorded argv[0] stays "lvs".
    setenv("PATH", "/opt/none:/opt/lvmtool", 1);

    char szUuid[64] = "";
    EXPECT_EQ(ORVALvmLvUuidGet("/dev/vg1/volume_1", szUuid, sizeof(szUuid)), 0);
    EXPECT_STREQ(szUuid, "AbCd-1234");
    EXPECT_EQ(Argvs("/opt/lvmtool/lvs"), (std::vector<Argv>{{"lvs", "--noheading", "-o", "lv_uuid", "/dev/vg1/volume_1"}}));
    // An empty listing leaves the buffer.
    strcpy(szUuid, "kept");
    EXPECT_EQ(ORVALvmLvUuidGet("/dev/vg1/volume_1", szUuid, sizeof(szUuid)), 0);
    EXPECT_STREQ(szUuid, "kept");

    setenv("PATH", "/opt/none", 1);
    size_t mark = SyslogMark();
    EXPECT_EQ(ORVALvmLvUuidGet("/dev/vg1/volume_1", szUuid, sizeof(szUuid)), -1);
    EXPECT_TRUE(SyslogHas(mark, "lvm_lv_uuid_get:<digits> Failed to do 'lvs --noheading -o lv_uuid "
                                "/dev/vg1/volume_1', errno=<any>"));
    // The checks since PATH was changed are all EXPECTs, which do not return early, so this
    // restore is reached even when one fails.
    setenv("PATH", oldPath.c_str(), 1);

    // Cleared before each call, so the code read afterwards comes from that call.
    OLIBCErrSet(0);
    EXPECT_EQ(ORVALvmLvUuidGet(nullptr, szUuid, sizeof(szUuid)), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    OLIBCErrSet(0);
    EXPECT_EQ(ORVALvmLvUuidGet("/dev/vg1/volume_1", szUuid, 0), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    // Only the first two lookups started the program; the one with the wrong PATH and the two with
    // bad parameters did not.
    EXPECT_EQ(FakeProgramCalls("/opt/lvmtool/lvs").size(), 2u);
}

TEST(LvmGetLvpath, TakesTheLineOfThatVolumeOnly)
{
    FakeProgram pvs;
    // /dev/md10 and /dev/md101 come first, so matching "/dev/md1" as a mere prefix would pick the
    // wrong row. The last column, origin, is empty, hence the trailing colon.
    pvs.out = "  /dev/md10:vg10:volume_1:\n  /dev/md101:vg101:lv:\n  /dev/md1:vg1:volume_1:\n";
    InstallFakeProgram("/sbin/pvs", pvs);
    char szLV[256] = "";
    EXPECT_EQ(ORVALvmGetLvpath("/dev/md1", szLV, sizeof(szLV)), 0);
    EXPECT_STREQ(szLV, "/dev/vg1/volume_1");
    EXPECT_EQ(Argvs("/sbin/pvs"),
              (std::vector<Argv>{{"/sbin/pvs", "-o", "pv_name,vg_name,lv_name,origin", "--noheading", "--separator", ":"}}));
    EXPECT_EQ(ORVALvmGetLvpath("/dev/md", szLV, sizeof(szLV)), -1);
    // The path has 18 characters and needs 19 bytes with its terminator.
    EXPECT_EQ(ORVALvmGetLvpath("/dev/md10", szLV, 12), -1);  // "/dev/vg10/volume_1" does not fit

    // Each row ends one column later than the one before, and the log names the last piece found
    // without a separator after it. Even a complete volume name is refused when its closing colon
    // is missing.
    struct {
        const char *szOut;
        const char *szLog;
    } rgCase[] = {
        {"  /dev/md1\n", "lvm_get_lvpath:<digits> szBuf=  /dev/md1"},
        {"  /dev/md1:vg1\n", "lvm_get_lvpath:<digits> pvg=vg1"},
        {"  /dev/md1:vg1:volume_1\n", "lvm_get_lvpath:<digits> plv=volume_1"},
    };
    for (const auto &c : rgCase) {
        pvs.out = c.szOut;
        InstallFakeProgram("/sbin/pvs", pvs);
        size_t mark = SyslogMark();
        EXPECT_EQ(ORVALvmGetLvpath("/dev/md1", szLV, sizeof(szLV)), -1) << c.szOut;
        EXPECT_TRUE(SyslogHas(mark, c.szLog)) << c.szOut;
    }
}

TEST(LvmRecords, VgInfoReferenceCountAndLvListCopy)
{
    ORVAVGINFO *pVgInfo = ORVALvmVgInfoAlloc();
    ASSERT_NE(pVgInfo, nullptr);
    EXPECT_EQ(pVgInfo->refCount, 0u);
    ASSERT_NE(pVgInfo->pslPVList, nullptr);
    EXPECT_EQ(pVgInfo->pslPVList->nItem, 0);
    // Each free drops one reference and releases the record when the last is gone: 2 becomes 1 and
    // the record stays readable, then the second call frees it.
    pVgInfo->refCount = 2;
    ORVALvmVgInfoFree(pVgInfo);
    // Still held: the sanitizer would stop on a freed record here.
    EXPECT_EQ(pVgInfo->refCount, 1u);
    ORVALvmVgInfoFree(pVgInfo);
    ORVALvmVgInfoFree(nullptr);

    ORVALVINFO *pList = nullptr;
    for (const char *szName : {"volume_1", "volume_2", "lv"}) {
        ORVALVINFO *pLv = ORVALvmLvInfoAlloc();
        ASSERT_NE(pLv, nullptr);
        strcpy(pLv->szName, szName);
        pLv->pNext = pLv;  // cleared by the append
        // Appending goes to the tail, and a null list takes the first node as its head, so the
        // names come back in the order added.
        ORVALvmLvListAppend(&pList, pLv);
    }
    ORVALVINFO *pCopy = ORVALvmLvListDup(pList);
    std::vector<std::string> names;
    for (ORVALVINFO *p = pCopy; p != nullptr; p = p->pNext) {
        names.push_back(p->szName);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"volume_1", "volume_2", "lv"}));
    EXPECT_NE(pCopy, pList);
    EXPECT_EQ(ORVALvmLvListDup(nullptr), nullptr);
    ORVALvmLvListFree(pCopy);

    // The second node's allocation fails: the first copy is freed (the leak
    // checker sees it otherwise).
    FaultAdd(FK_OP_MALLOC, "", 2, ENOMEM);
    EXPECT_EQ(ORVALvmLvListDup(pList), nullptr);
    // The fault is lifted at once so that it cannot reach later allocations. The failed copy
    // returned null, not a partial list, and the source list is still whole and must be freed.
    FaultClearAll();
    ORVALvmLvListFree(pList);
}
