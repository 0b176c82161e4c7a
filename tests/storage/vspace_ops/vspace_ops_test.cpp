// The generic layer operations over a recording table: the order of the
// unloads, creates, deletes and loads, the status line, the can-do policy.
#include <errno.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "recording_table.h"
#include "sandbox/harness.h"
#include "storage/vspace_fixture.h"

using namespace orvatest;
using rectable::g_answers;
using rectable::g_log;
using Log = std::vector<std::string>;

namespace {

constexpr int kFc = VSPACE_LAYER_TYPE_FCACHE;
constexpr int kHa = VSPACE_LAYER_TYPE_HA;
constexpr int kSo = VSPACE_LAYER_TYPE_SNAPSHOT_ORG;

// A volume on one disk: its uuid is its path.
ORVASPACEINFO *Volume()
{
    return MakeSpace("/dev/md2", "/volume1", ORVA_SPACE_TYPE_VOLUME, 3);
}

void StatusLine(const std::string &entries)
{
    // The key is the uuid of Volume(), so the line applies to that space.
    WriteFile("/tmp/vspace_layer.status", "/dev/md2=\"" + entries + "\"\n");
}

std::string Status()
{
    // A missing file and an empty one both read as "", so a check against "" accepts either.
    return FileExists("/tmp/vspace_layer.status") ? ReadFile("/tmp/vspace_layer.status") : "";
}

// The layers stand bottom first between the volume's own device and its mount path. Their devices
// differ from the recorder's defaults ("/dev/ha" against "/dev/HA-load"), so a log line shows
// whether a path came from the status or from a callback.
const std::string kAll = "SPACE:/dev/md2,FCACHE:/dev/fc,HA:/dev/ha,SNAPSHOT_ORG:/dev/so,REFERENCE:/volume1";

}  // namespace

// Each case asks about SNAPSHOT_ORG, so kThis puts the asked layer itself on the volume and kOther
// a different one. Result and flag are separate answers: an action can be allowed and still raise
// the flag.
TEST(VSpaceCanDo, ActionTable)
{
    // HA offers no online resize: action 10 flags a stack holding it.
    g_answers.empty["HA resize"] = true;
    // Must come after the entry is set, because the table changes only here.
    rectable::ApplyEmptySlots();
    ORVASPACEINFO *pSpace = Volume();
    struct Case {
        const char *szLayers;  // status entries between SPACE and REFERENCE, "" none
        int action;
        int result;
        uint32_t err;  // 0: not checked
        int flag;      // 77: untouched
    };
    const char *kNone = "";
    const char *kThis = "SNAPSHOT_ORG:/dev/so,";
    const char *kOther = "HA:/dev/ha,";
    std::vector<Case> cases;
    // These actions need a bare volume. The error tells whether the asked layer is already there
    // (0xC000) or another one is in the way (0x6400).
    for (int a : {0, 2, 5, 7, 8}) {
        cases.push_back({kNone, a, 1, 0, 1});
        cases.push_back({kThis, a, 0, 0xC000, 0});
        cases.push_back({kOther, a, 0, 0x6400, 0});
    }
    // These are allowed in every case; the flag reports whether the volume carries a layer.
    for (int a : {1, 3, 6, 9}) {
        cases.push_back({kNone, a, 1, 0, 0});
        cases.push_back({kThis, a, 1, 0, 1});
        cases.push_back({kOther, a, 1, 0, 1});
    }
    // Action 4 needs the asked layer in place: a bare volume and one with only HA both get 0, yet
    // the flag is 1 in all three cases.
    cases.push_back({kNone, 4, 0, 0, 1});
    cases.push_back({kThis, 4, 1, 0, 1});
    cases.push_back({kOther, 4, 0, 0, 1});
    // The flag rises for HA alone, whose resize slot was emptied above; SNAPSHOT_ORG still has its
    // callback and gives 0.
    cases.push_back({kNone, 10, 1, 0, 0});
    cases.push_back({kThis, 10, 1, 0, 0});
    cases.push_back({kOther, 10, 1, 0, 1});
    // Neither action depends on the layers. Action 12 is refused before the flag is written, so
    // the 77 set by the loop survives.
    for (const char *sz : {kNone, kThis, kOther}) {
        cases.push_back({sz, 11, 1, 0, 0});
        cases.push_back({sz, 12, 0, 0x0D00, 77});
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("layers [") + c.szLayers + "] action " + std::to_string(c.action));
        // A bare volume is one without a status file, so the line of the previous case has to go
        // first.
        unlink("/tmp/vspace_layer.status");
        if (c.szLayers[0] != '\0') {
            StatusLine(std::string("SPACE:/dev/md2,") + c.szLayers + "REFERENCE:/volume1");
        }
        // Clears the error of the previous case, which could otherwise satisfy this check.
        OLIBCErrSet(0);
        int flag = 77;
        EXPECT_EQ(ORVAVirtualSpaceCanDo(pSpace, c.action, kSo, &flag), c.result);
        EXPECT_EQ(flag, c.flag);
        if (c.err != 0) {
            EXPECT_EQ(OLIBCErrGet(), c.err);
        }
    }
    ORVASpaceInfoFree(pSpace);
}

// Action 0 succeeds on a bare volume in the table above, so each refusal here comes from the type,
// the row or the space and not from the action.
TEST(VSpaceCanDo, RefusalsLeaveTheFlag)
{
    ORVASPACEINFO *pSpace = Volume();
    ORVASPACEINFO *pNoUuid = MakeSpace("/dev/md3", "/volume3", 99, 3);
    struct Case {
        const char *szName;
        ORVASPACEINFO *pSpace;
        int type;
        const char *szSupported;  // row answering 0 to supported
        const char *szCanDo;      // row answering 0 to can do
        uint32_t err;
    } cases[] = {
        {"no row", pSpace, 8, nullptr, nullptr, 0xBC00},
        {"not supported", pSpace, kSo, "SNAPSHOT_ORG", nullptr, 0xD100},
        {"refused by the row", pSpace, kSo, nullptr, "SNAPSHOT_ORG", 0x0300},
        {"no uuid", pNoUuid, kSo, nullptr, nullptr, 0x8100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.szName);
        // Drops the refusal set by the previous case; a leftover "not supported" would hide the
        // can-do refusal that follows it.
        g_answers = {};
        if (c.szSupported != nullptr) g_answers.supported[c.szSupported] = 0;
        if (c.szCanDo != nullptr) g_answers.canDo[c.szCanDo] = 0;
        int flag = 77;
        EXPECT_EQ(ORVAVirtualSpaceCanDo(c.pSpace, 0, c.type, &flag), 0);
        EXPECT_EQ(OLIBCErrGet(), c.err);
        EXPECT_EQ(flag, 77);
    }
    // A null space is a failure, -1, unlike the refusals above, which return 0.
    EXPECT_EQ(ORVAVirtualSpaceCanDo(nullptr, 0, kSo, nullptr), -1);
    ORVASpaceInfoFree(pSpace);
    ORVASpaceInfoFree(pNoUuid);
}

// Removing the bottom layer means taking down what stands on it, top first, and building it up
// again from below. HA is reloaded on /dev/md2, the device that was under FCACHE, and SNAPSHOT_ORG
// on the path that HA's load returned.
TEST(VSpaceDelete, BottomUnderBothOthers)
{
    StatusLine(kAll);
    ORVASPACEINFO *pSpace = Volume();
    char szOut[128] = {};
    EXPECT_EQ(ORVAVirtualSpaceDelete(pSpace, kFc, szOut, sizeof(szOut)), 0);
    // The parentheses around the list keep its commas from splitting the macro's arguments.
    EXPECT_EQ(g_log, (Log{"SNAPSHOT_ORG unload /dev/so", "HA unload /dev/ha", "FCACHE delete /dev/fc",
                          "HA load /dev/md2", "SNAPSHOT_ORG load /dev/HA-load"}));
    EXPECT_STREQ(szOut, "/dev/SNAPSHOT_ORG-load");
    // Only the FCACHE entry is gone; the other two keep their earlier devices although the reloads
    // returned new paths.
    EXPECT_EQ(Status(), "/dev/md2=\"SPACE:/dev/md2,HA:/dev/ha,SNAPSHOT_ORG:/dev/so,REFERENCE:/volume1\"\n");
    ORVASpaceInfoFree(pSpace);
}

// The FCACHE layer is still there after the failed delete, so HA goes back on /dev/fc and not on
// /dev/md2. The upper layers are reloaded even though the call returns -1, and the status line
// stays as it was.
TEST(VSpaceDelete, FailingDeleteReloadsOnTheLayerDevice)
{
    StatusLine(kAll);
    g_answers.result["FCACHE delete"] = -1;
    ORVASPACEINFO *pSpace = Volume();
    char szOut[128] = {};
    EXPECT_EQ(ORVAVirtualSpaceDelete(pSpace, kFc, szOut, sizeof(szOut)), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x8100u);
    EXPECT_EQ(g_log, (Log{"SNAPSHOT_ORG unload /dev/so", "HA unload /dev/ha", "FCACHE delete /dev/fc",
                          "HA load /dev/fc", "SNAPSHOT_ORG load /dev/HA-load"}));
    EXPECT_EQ(Status(), "/dev/md2=\"" + kAll + "\"\n");
    ORVASpaceInfoFree(pSpace);
}

// HA is not in the hash: the type only marks a position in the layer order. SNAPSHOT_ORG lies
// above it and is unloaded, FCACHE lies below it and stays, so its device becomes the top one in
// szOut.
TEST(VSpaceUpperLayersUnload, MiddleUnloadsOnlyTheTop)
{
    ORVASPACEINFO *pSpace = Volume();
    OLIBSZHASH *pshHash = MakeHash(
        {{"SPACE", "/dev/md2"}, {"FCACHE", "/dev/fc"}, {"SNAPSHOT_ORG", "/dev/so"}, {"REFERENCE", "/volume1"}});
    char szOut[128] = {};
    char szUuid[] = "/dev/md2";
    EXPECT_EQ(ORVAVirtualSpaceUpperLayersUnload(szUuid, pSpace, kHa, pshHash, 1, szOut, sizeof(szOut)), 0);
    EXPECT_EQ(g_log, (Log{"SNAPSHOT_ORG unload /dev/so"}));
    EXPECT_STREQ(szOut, "/dev/fc");
    OLIBCSzHashFree(pshHash);
    ORVASpaceInfoFree(pSpace);
}

TEST(VSpaceCreate, Outcomes)
{
    ORVASPACEINFO *pSpace = Volume();
    char szOut[128] = {};

    // A good create records the layer and fills the record.
    EXPECT_EQ(ORVAVirtualSpaceCreate(pSpace, kSo, nullptr, szOut, sizeof(szOut)), 0);
    EXPECT_EQ(g_log, (Log{"SNAPSHOT_ORG create /dev/md2"}));
    EXPECT_STREQ(szOut, "/dev/SNAPSHOT_ORG-create");
    EXPECT_STREQ(pSpace->szSnapOriginDev, "/dev/SNAPSHOT_ORG-create");
    EXPECT_STREQ(pSpace->szTopLayerDev, "/dev/SNAPSHOT_ORG-create");
    EXPECT_EQ(Status(), "/dev/md2=\"SPACE:/dev/md2,SNAPSHOT_ORG:/dev/SNAPSHOT_ORG-create,REFERENCE:/volume1\"\n");
    // Makes the volume bare again. With the line left in place, the checks for an empty status
    // below would fail.
    unlink("/tmp/vspace_layer.status");

    // A failing create records nothing.
    g_log.clear();
    g_answers.result["HA create"] = -1;
    EXPECT_EQ(ORVAVirtualSpaceCreate(pSpace, kHa, nullptr, szOut, sizeof(szOut)), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x8100u);
    EXPECT_EQ(g_log, (Log{"HA create /dev/md2"}));
    EXPECT_EQ(Status(), "");

    // An empty device is never recorded.
    g_log.clear();
    // The callback succeeds but hands back an empty path; the call then still returns 0 and gives
    // the volume's own device.
    g_answers.out["FCACHE create"] = "";
    EXPECT_EQ(ORVAVirtualSpaceCreate(pSpace, kFc, nullptr, szOut, sizeof(szOut)), 0);
    EXPECT_EQ(g_log, (Log{"FCACHE create /dev/md2"}));
    EXPECT_STREQ(szOut, "/dev/md2");
    EXPECT_EQ(Status(), "");
    ORVASpaceInfoFree(pSpace);
}

// The layer exists by the time the status write fails, so it is taken down again with an unload of
// the device just created, not with a delete.
TEST(VSpaceCreate, UnwritableStatusUnloadsTheNewLayer)
{
    ORVASPACEINFO *pSpace = Volume();
    char szOut[128] = {};
    int id = FaultAdd(FK_OP_RENAME, "/tmp/*", 1, EIO, 0);
    EXPECT_EQ(ORVAVirtualSpaceCreate(pSpace, kSo, nullptr, szOut, sizeof(szOut)), -1);
    // Shows that the rename was really attempted, so the -1 comes from the status write and not
    // from an earlier refusal.
    EXPECT_GT(FaultHits(id), 0u);
    FaultClearAll();
    EXPECT_EQ(OLIBCErrGet(), 0x8100u);
    EXPECT_EQ(g_log, (Log{"SNAPSHOT_ORG create /dev/md2", "SNAPSHOT_ORG unload /dev/SNAPSHOT_ORG-create"}));
    EXPECT_EQ(Status(), "");
    ORVASpaceInfoFree(pSpace);
}

// The walk stops at the first layer that can't be deleted: FCACHE lies under HA and is not tried.
// The status drops SNAPSHOT_ORG, which did go, so a second call can carry on from HA.
TEST(VSpaceDeleteAll, TopDownAndKeepsOnlyTheUndeleted)
{
    ORVASPACEINFO *pSpace = Volume();
    char szOut[128] = {};
    StatusLine(kAll);
    g_answers.result["HA delete"] = -1;
    EXPECT_EQ(ORVAVirtualSpaceDeleteAll(pSpace, szOut, sizeof(szOut)), -1);
    EXPECT_EQ(g_log, (Log{"SNAPSHOT_ORG delete /dev/so", "HA delete /dev/ha"}));
    EXPECT_EQ(Status(), "/dev/md2=\"SPACE:/dev/md2,FCACHE:/dev/fc,HA:/dev/ha,REFERENCE:/volume1\"\n");

    g_log.clear();
    g_answers.result.clear();
    EXPECT_EQ(ORVAVirtualSpaceDeleteAll(pSpace, szOut, sizeof(szOut)), 0);
    EXPECT_EQ(g_log, (Log{"HA delete /dev/ha", "FCACHE delete /dev/fc"}));
    EXPECT_STREQ(szOut, "/dev/md2");
    // With the last layer deleted the whole entry goes, not just its layer parts.
    EXPECT_EQ(Status(), "");
    ORVASpaceInfoFree(pSpace);
}

TEST(VSpaceUnloadAll, GivesItsMask)
{
    ORVASPACEINFO *pSpace = Volume();
    OLIBSZHASH *pshHash = MakeHash(
        {{"SPACE", "/dev/md2"}, {"FCACHE", "/dev/fc"}, {"SNAPSHOT_ORG", "/dev/so"}, {"REFERENCE", "/volume1"}});
    char szOut[128] = {};
    uint32_t mask = 0;
    EXPECT_EQ(ORVAVirtualSpaceLayersUnloadAll(pSpace, &pshHash, szOut, sizeof(szOut), &mask), 0);
    // Two layers came off, and two bits are set: 3 is 1 | 2.
    EXPECT_EQ(mask, 3u);
    EXPECT_STREQ(szOut, "/dev/md2");
    EXPECT_EQ(g_log, (Log{"SNAPSHOT_ORG unload /dev/so", "FCACHE unload /dev/fc"}));
    OLIBCSzHashFree(pshHash);
    ORVASpaceInfoFree(pSpace);
}

// Rows are called bottom first. An empty slot is skipped without an error, and a failing row turns
// the result into -1 but does not keep the rows above it from being told.
TEST(VSpaceReferenceChange, GoesOnPastAFailingRow)
{
    ORVASPACEINFO *pSpace = Volume();
    g_answers.result["FCACHE refchange"] = -1;
    g_answers.empty["HA refchange"] = true;
    rectable::ApplyEmptySlots();
    char szNew[] = "/volume9";
    EXPECT_EQ(ORVAVirtualSpaceReferenceChange(pSpace, 1, szNew, nullptr, nullptr, 7), -1);
    EXPECT_EQ(g_log, (Log{"FCACHE refchange /volume9", "SNAPSHOT_ORG refchange /volume9"}));
    g_log.clear();
    g_answers.result.clear();
    // The last argument selects the rows: 7 reached FCACHE and SNAPSHOT_ORG above, 2 reaches
    // SNAPSHOT_ORG alone, so FCACHE is not called.
    EXPECT_EQ(ORVAVirtualSpaceReferenceChange(pSpace, 1, szNew, nullptr, nullptr, 2), 0);
    EXPECT_EQ(g_log, (Log{"SNAPSHOT_ORG refchange /volume9"}));
    ORVASpaceInfoFree(pSpace);
}

TEST(VSpaceImplLoadOrCreate, RecordsFromItsOwnBuffer)
{
    ORVASPACEINFO *pSpace = Volume();
    OLIBSZHASH *pshHash = MakeHash({{"SPACE", "/dev/md2"}, {"REFERENCE", "/volume1"}});
    char szUuid[] = "/dev/md2";
    const VSPACE_LAYER_IMPLEMENT *pRow = ORVAVirtualSpaceImplementFind(kHa);
    // The row allows the load: it runs, and its device is recorded although
    // the caller gave no buffer.
    EXPECT_EQ(ORVAVirtualSpaceImplLoadOrCreate(pRow, "/dev/fc", pSpace, szUuid, nullptr, &pshHash, nullptr, 0), 0);
    EXPECT_EQ(g_log, (Log{"HA load /dev/fc"}));
    EXPECT_STREQ(OLIBCSzHashGetValue(pshHash, "HA"), "/dev/HA-load");

    // Neither supported nor allowed: nothing runs.
    g_log.clear();
    // The two conditions are tried one at a time: first supported is 0 while can-do keeps its
    // default of 1, then the reverse. Either one is enough for -1.
    g_answers.supported["HA"] = 0;
    EXPECT_EQ(ORVAVirtualSpaceImplLoadOrCreate(pRow, "/dev/fc", pSpace, szUuid, nullptr, &pshHash, nullptr, 0), -1);
    g_answers.supported.clear();
    g_answers.canDo["HA"] = 0;
    EXPECT_EQ(ORVAVirtualSpaceImplLoadOrCreate(pRow, "/dev/fc", pSpace, szUuid, nullptr, &pshHash, nullptr, 0), -1);
    // Covers both refused calls, since the log was last cleared before the first.
    EXPECT_TRUE(g_log.empty());
    OLIBCSzHashFree(pshHash);
    ORVASpaceInfoFree(pSpace);
}
