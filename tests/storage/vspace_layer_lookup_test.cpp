// Lookups in the layer status file (by key, by space path, by any layer
// device, by reference), the space record's layer fields, the common input
// of the layer operations, and the lock every process honours.
#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "orva/storage.h"
#include "sandbox/harness.h"
#include "sandbox/sleep_harness.h"
#include "storage/vspace_fixture.h"

using namespace orvatest;

namespace {

// The one status file that the lookups read. Tests write it themselves or rely on starting without
// it, as the first check of VSpaceInfoCheck does.
const char *const kStatus = "/tmp/vspace_layer.status";

// Three lines: LF, CRLF, and a last line without line feed.
const char *const kThreeLines =
    "u1=\"SPACE:/dev/md2,FCACHE:/dev/mapper/cachedev_0,SNAPSHOT_ORG:/dev/mapper/vol1-origin,REFERENCE:/volume1\"\n"
    "u2=\"SPACE:/dev/md3,HA:/dev/drbd1,REFERENCE:/volume2\"\r\n"
    "u3=\"SPACE:/dev/md4,FCACHE:/dev/mapper/cachedev_1,REFERENCE:/volume3\"";

// Uses the steady clock, so a change of the system time during a test can't distort the measured
// wait.
double SecondsSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Counts the log texts since the mark that match the pattern. The lock tests use it to count
// tries, since each failed try logs one line.
size_t CountMatching(size_t mark, const std::string &pattern)
{
    size_t n = 0;
    for (const std::string &s : SyslogTextsSince(mark)) {
        n += TextMatches(pattern, s) ? 1 : 0;
    }
    return n;
}

}  // namespace

// Each value in a line, whether space, layer device or reference, must lead back to that line's
// SPACE. The rows take values from all three lines, so the CRLF ending and the missing last line
// feed are covered too. The failures after the table each have their own code.
TEST(VSpaceLayerSpacepathGet, AnyValueOfALineGivesItsSpacePath)
{
    WriteFile(kStatus, kThreeLines);
    const std::vector<std::pair<const char *, const char *>> cases = {
        {"/dev/mapper/vol1-origin", "/dev/md2"}, {"/dev/md2", "/dev/md2"},   {"/volume1", "/dev/md2"},
        {"/dev/mapper/cachedev_0", "/dev/md2"},  {"/dev/drbd1", "/dev/md3"}, {"/volume2", "/dev/md3"},
        {"/volume3", "/dev/md4"},                {"/dev/md4", "/dev/md4"},
    };
    for (const auto &[szPath, szSpace] : cases) {
        // Starts empty, so a call that returned 0 without writing the path would fail the
        // comparison.
        char szOut[128] = "";
        EXPECT_EQ(ORVAVirtualSpaceLayerSpacepathGet(szPath, szOut, sizeof(szOut)), 0) << szPath;
        EXPECT_STREQ(szOut, szSpace) << szPath;
    }
    char szOut[128];
    OLIBCErrSet(0);
    // The file is there but no line holds this value, which gives 0x0600. A missing file gives
    // 0x8100 further down, so callers can tell the two apart.
    EXPECT_EQ(ORVAVirtualSpaceLayerSpacepathGet("/dev/md9", szOut, sizeof(szOut)), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0600u);
    // A path that does not fit is refused, never cut.
    char szSmall[8];
    OLIBCErrSet(0);
    // The answer /dev/md2 has 8 characters and needs 9 bytes with its terminator, one more than
    // the buffer holds.
    EXPECT_EQ(ORVAVirtualSpaceLayerSpacepathGet("/volume1", szSmall, sizeof(szSmall)), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0100u);
    OLIBCErrSet(0);
    EXPECT_EQ(ORVAVirtualSpaceLayerSpacepathGet(nullptr, szOut, sizeof(szOut)), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);

    unlink(kStatus);
    OLIBCErrSet(0);
    // The same reference was found above; only the file is gone now.
    EXPECT_EQ(ORVAVirtualSpaceLayerSpacepathGet("/volume1", szOut, sizeof(szOut)), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x8100u);
}

// The query picks a line by reference or by space path, and the type then picks the device in it:
// 1 is FCACHE, 2 is SNAPSHOT_ORG and 4 is HA.
TEST(VSpaceLayerPathGet, LayerDeviceOfTheSelectedLine)
{
    WriteFile(kStatus, kThreeLines);
    char szRef1[] = "/volume1", szRef2[] = "/volume2", szRef3[] = "/volume3", szRef9[] = "/volume9";
    char szMd2[] = "/dev/md2";
    struct Case {
        int type;
        VSPACE_LAYER_QUERY query;
        int ret;
        const char *szOut;    // on success
        uint32_t code;        // on failure
    };
    // The third row gives /volume3 together with /dev/md2, which belong to different lines, and
    // the reference wins. The failures differ by how far the lookup got: 0x2000 when the line
    // exists but lacks that layer, as /volume3 has no HA, 0x0600 when no line matches, and 0x0D00
    // when the query names nothing.
    const std::vector<Case> cases = {
        {2, {szRef1, nullptr}, 0, "/dev/mapper/vol1-origin", 0},
        {1, {nullptr, szMd2}, 0, "/dev/mapper/cachedev_0", 0},
        {1, {szRef3, szMd2}, 0, "/dev/mapper/cachedev_1", 0},  // the reference selects
        {4, {szRef2, nullptr}, 0, "/dev/drbd1", 0},
        {4, {szRef3, nullptr}, -1, nullptr, 0x2000},
        {1, {szRef9, nullptr}, -1, nullptr, 0x0600},
        {1, {nullptr, nullptr}, -1, nullptr, 0x0D00},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << (c.query.szReference ? c.query.szReference : "-"));
        char szOut[128] = "";
        OLIBCErrSet(0);
        EXPECT_EQ(ORVAVirtualSpaceLayerPathGet(c.type, &c.query, szOut, sizeof(szOut)), c.ret);
        if (c.ret == 0) {
            EXPECT_STREQ(szOut, c.szOut);
        } else {
            // The code is compared only on failure; on success the output path is what counts.
            EXPECT_EQ(OLIBCErrGet(), c.code);
        }
    }
    VSPACE_LAYER_QUERY query = {szRef1, nullptr};
    char szOut[128];
    size_t mark = SyslogMark();
    OLIBCErrSet(0);
    // The query itself is good and would find line u1, so the refusal is due to the type alone: 3
    // is not a row of the layer table.
    EXPECT_EQ(ORVAVirtualSpaceLayerPathGet(3, &query, szOut, sizeof(szOut)), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_TRUE(SyslogHas(mark, "vspace_layer_path_get:<digits> Unknown vspace type: 3 "));
    unlink(kStatus);
    OLIBCErrSet(0);
    // The type is valid again, so this failure comes from the missing file.
    EXPECT_EQ(ORVAVirtualSpaceLayerPathGet(2, &query, szOut, sizeof(szOut)), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x8100u);
}

// The key spec selects a line either by its uuid or, when that is null, by the path of its space
// record. Both ways must fill the same hash and the same entry list.
TEST(VSpaceLayerGet, ByKeyAndBySpacePath)
{
    WriteFile(kStatus, kThreeLines);
    struct Case {
        const char *szUuid;     // else by space path
        const char *szPath;
        std::map<std::string, std::string> hash;
    };
    const std::map<std::string, std::string> kU2 = {{"SPACE", "/dev/md3"}, {"HA", "/dev/drbd1"}, {"REFERENCE", "/volume2"}};
    const std::map<std::string, std::string> kU3 = {
        {"SPACE", "/dev/md4"}, {"FCACHE", "/dev/mapper/cachedev_1"}, {"REFERENCE", "/volume3"}};
    // The rows with a uuid carry a space path that no line has, so they can succeed only if the
    // uuid decides and the path is not consulted.
    const std::vector<Case> cases = {
        {"u2", "/dev/none", kU2}, {"u3", "/dev/none", kU3}, {nullptr, "/dev/md3", kU2}, {nullptr, "/dev/md4", kU3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.szUuid != nullptr ? c.szUuid : c.szPath);
        ORVASPACEINFO *pSpace = MakeSpace(c.szPath, "", 1, 2);
        // The cast is needed because the field takes a plain char pointer while the table holds
        // constants. A null uuid switches the lookup to pSpace.
        VSPACE_LAYER_KEYSPEC key = {const_cast<char *>(c.szUuid), pSpace};
        OLIBSZHASH *pshHash = MakeHash({});
        VSPACE_LAYER_ENTRY *pList = nullptr;
        EXPECT_EQ(ORVAVirtualSpaceLayerGet(kStatus, &key, &pshHash, &pList), 0);
        EXPECT_EQ(HashPairs(pshHash), c.hash);
        int n = 0;
        for (VSPACE_LAYER_ENTRY *p = pList; p != nullptr; p = p->pNext) {
            n++;
        }
        // The selected lines u2 and u3 have three pairs each. More than three would mean that
        // entries of other lines had slipped into the list.
        EXPECT_EQ(n, 3);
        while (pList != nullptr) {
            // The next pointer is read before its entry is freed. Name and value are separate heap
            // strings, so each entry takes three frees.
            VSPACE_LAYER_ENTRY *pNext = pList->pNext;
            free(pList->szName);
            free(pList->szValue);
            free(pList);
            pList = pNext;
        }
        OLIBCSzHashFree(pshHash);
        ORVASpaceInfoFree(pSpace);
    }

    ORVASPACEINFO *pSpace = MakeSpace("/dev/md9", "", 1, 2);
    char szU9[] = "u9";
    VSPACE_LAYER_KEYSPEC byKey = {szU9, pSpace};
    VSPACE_LAYER_KEYSPEC byPath = {nullptr, pSpace};
    OLIBSZHASH *pshHash = MakeHash({});
    // The hash and the space are shared by both ways of asking, and neither u9 nor /dev/md9 is in
    // the file yet.
    for (VSPACE_LAYER_KEYSPEC *pKey : {&byKey, &byPath}) {
        OLIBCErrSet(0);
        EXPECT_EQ(ORVAVirtualSpaceLayerGet(kStatus, pKey, &pshHash, nullptr), -1);
        EXPECT_EQ(OLIBCErrGet(), 0x2000u);
    }
    // The by-key read takes values of at most 1023 characters ("SPACE:/dev/md9,HA:" is 18).
    const std::string k1023(1023, 'a');
    // The first value is 18 + 1005 = 1023 characters and just fits. The second is 18 + 1006 =
    // 1024, one too many.
    WriteFile(kStatus, "u9=\"SPACE:/dev/md9,HA:" + k1023.substr(18) + "\"\n" + "big=\"SPACE:/dev/md9,HA:" +
                           k1023.substr(17) + "\"\n");
    EXPECT_EQ(ORVAVirtualSpaceLayerGet(kStatus, &byKey, &pshHash, nullptr), 0);
    // The whole value must come back, so a read that cut the text near the limit would show here.
    EXPECT_EQ(HashPairs(pshHash)["HA"], k1023.substr(18));
    char szBig[] = "big";
    VSPACE_LAYER_KEYSPEC byBig = {szBig, pSpace};
    size_t mark = SyslogMark();
    // The log carries 0x0100, the same code that a too small output buffer gives in the space path
    // lookup.
    EXPECT_EQ(ORVAVirtualSpaceLayerGet(kStatus, &byBig, &pshHash, nullptr), -1);
    EXPECT_TRUE(SyslogHas(mark, "vspace_layer_get:<digits> failed to get key (big) from /tmp/vspace_layer.status. "
                                "[0x0100 <any>]"));

    unlink(kStatus);
    // For this function a missing file looks like a missing line: both give 0x2000, unlike the
    // 0x8100 of the lookups by value.
    for (VSPACE_LAYER_KEYSPEC *pKey : {&byKey, &byPath}) {
        OLIBCErrSet(0);
        EXPECT_EQ(ORVAVirtualSpaceLayerGet(kStatus, pKey, &pshHash, nullptr), -1);
        EXPECT_EQ(OLIBCErrGet(), 0x2000u);
    }
    OLIBSZHASH *pshNull = nullptr;
    VSPACE_LAYER_KEYSPEC none = {nullptr, nullptr};
    OLIBCErrSet(0);
    // The address of the hash pointer is given but the pointer is null. The caller must bring an
    // allocated hash; the function does not make one.
    EXPECT_EQ(ORVAVirtualSpaceLayerGet(kStatus, &byKey, &pshNull, nullptr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    OLIBCErrSet(0);
    // Neither a uuid nor a space is given, so there is nothing to select a line by.
    EXPECT_EQ(ORVAVirtualSpaceLayerGet(kStatus, &none, &pshHash, nullptr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    OLIBCSzHashFree(pshHash);
    ORVASpaceInfoFree(pSpace);
}

// When a name occurs twice in a line, the later pair replaces the earlier one in the hash, so the
// first line reads as /dev/md7 although its text begins with /dev/md3.
TEST(VSpaceLayerGet, ByPathPassesOverALineNamingSpaceTwice)
{
    // The entries of the damaged line give its last SPACE: by path it is
    // neither space's line, the sound line further down is /dev/md3's.
    WriteFile(kStatus, "d1=\"SPACE:/dev/md3,HA:/dev/drbd9,SPACE:/dev/md7,REFERENCE:/volume9\"\n"
                       "u2=\"SPACE:/dev/md3,HA:/dev/drbd1,REFERENCE:/volume2\"\n");
    struct Case {
        const char *szPath;
        int ret;
        std::map<std::string, std::string> hash;
    };
    const std::vector<Case> cases = {
        {"/dev/md3", 0, {{"SPACE", "/dev/md3"}, {"HA", "/dev/drbd1"}, {"REFERENCE", "/volume2"}}},
        {"/dev/md7", -1, {}},
    };
    // Only the path selects here, as the uuid in the key is null. Each row starts with a new empty
    // hash so nothing carries over.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.szPath);
        ORVASPACEINFO *pSpace = MakeSpace(c.szPath, "", 1, 2);
        VSPACE_LAYER_KEYSPEC key = {nullptr, pSpace};
        OLIBSZHASH *pshHash = MakeHash({});
        OLIBCErrSet(0);
        EXPECT_EQ(ORVAVirtualSpaceLayerGet(kStatus, &key, &pshHash, nullptr), c.ret);
        // Success must leave the cleared code at 0, even though the scan met the damaged line
        // first.
        EXPECT_EQ(OLIBCErrGet(), c.ret == 0 ? 0u : 0x2000u);
        // For /dev/md7 the hash must stay empty: pairs from the line that was passed over may not
        // be left in it.
        EXPECT_EQ(HashPairs(pshHash), c.hash);
        OLIBCSzHashFree(pshHash);
        ORVASpaceInfoFree(pSpace);
    }
}

// The check rewrites both layer fields of the record from the status file. Having no file, or no
// line for the space, is a normal state: it returns 0 and leaves the fields empty.
TEST(VSpaceInfoCheck, FillsTheLayerFieldsFromTheSpaceLine)
{
    ORVASPACEINFO *pSpace = MakeSpace("/dev/md2", "/volume1", 1, 2);
    // Old values are planted so that the test can tell a field that was cleared from one that was
    // not touched.
    strcpy(pSpace->szSnapOriginDev, "/dev/stale1");
    strcpy(pSpace->szTopLayerDev, "/dev/stale2");
    EXPECT_EQ(ORVAVirtualSpaceInfoCheck(pSpace), 0);  // no status file
    EXPECT_STREQ(pSpace->szSnapOriginDev, "");
    EXPECT_STREQ(pSpace->szTopLayerDev, "");

    WriteFile(kStatus, kThreeLines);
    EXPECT_EQ(ORVAVirtualSpaceInfoCheck(pSpace), 0);
    EXPECT_STREQ(pSpace->szSnapOriginDev, "/dev/mapper/vol1-origin");
    // Line u1 has FCACHE and SNAPSHOT_ORG. The snapshot origin is stacked above the cache, so it
    // is also the top layer.
    EXPECT_STREQ(pSpace->szTopLayerDev, "/dev/mapper/vol1-origin");

    ORVASPACEINFO *pCached = MakeSpace("/dev/md4", "/volume3", 1, 2);
    strcpy(pCached->szSnapOriginDev, "/dev/stale1");
    EXPECT_EQ(ORVAVirtualSpaceInfoCheck(pCached), 0);
    // Line u3 has only FCACHE, so the cache device is on top, and the stale snapshot origin must
    // go although the line was found.
    EXPECT_STREQ(pCached->szTopLayerDev, "/dev/mapper/cachedev_1");
    EXPECT_STREQ(pCached->szSnapOriginDev, "");

    ORVASPACEINFO *pBare = MakeSpace("/dev/md7", "/volume7", 1, 2);  // no line
    strcpy(pBare->szTopLayerDev, "/dev/stale2");
    EXPECT_EQ(ORVAVirtualSpaceInfoCheck(pBare), 0);
    EXPECT_STREQ(pBare->szTopLayerDev, "");
    // A null record is accepted as nothing to do, not reported as an error.
    EXPECT_EQ(ORVAVirtualSpaceInfoCheck(nullptr), 0);
    ORVASpaceInfoFree(pSpace);
    ORVASpaceInfoFree(pCached);
    ORVASpaceInfoFree(pBare);
}

// These two lookups work on a hash alone, without file or lock. Layers are removed from the hash
// step by step, and the top must move down the stack each time.
TEST(VSpaceLayerLookups, TopLayerAndLayerDeviceOfAHash)
{
    // The pairs are deliberately not in stacking order, so the top layer can't be found by their
    // position. From the bottom the order is FCACHE, HA, SNAPSHOT_ORG.
    OLIBSZHASH *pshHash = MakeHash({{"SPACE", "/dev/md2"}, {"SNAPSHOT_ORG", "/dev/s"}, {"FCACHE", "/dev/f"}, {"HA", "/dev/h"}});
    char szOut[128] = "";
    EXPECT_EQ(ORVAVirtualSpaceTopLayerGet(pshHash, szOut, sizeof(szOut)), 0);
    EXPECT_STREQ(szOut, "/dev/s");
    EXPECT_EQ(ORVAVirtualSpaceLayerDeviceGet(pshHash, 4, szOut, sizeof(szOut)), 0);
    EXPECT_STREQ(szOut, "/dev/h");
    // Type 3 is no layer, so it fails even while all three layers are present.
    EXPECT_EQ(ORVAVirtualSpaceLayerDeviceGet(pshHash, 3, szOut, sizeof(szOut)), -1);
    OLIBCSzHashRemoveKey(pshHash, "SNAPSHOT_ORG");
    EXPECT_EQ(ORVAVirtualSpaceTopLayerGet(pshHash, szOut, sizeof(szOut)), 0);
    // With the snapshot origin gone HA is on top, not FCACHE, although FCACHE has been in the hash
    // longer.
    EXPECT_STREQ(szOut, "/dev/h");
    EXPECT_EQ(ORVAVirtualSpaceLayerDeviceGet(pshHash, 2, szOut, sizeof(szOut)), -1);
    OLIBCSzHashRemoveKey(pshHash, "HA");
    OLIBCSzHashRemoveKey(pshHash, "FCACHE");
    // SPACE is still in the hash, but it is not a layer and must not be given as the top one.
    EXPECT_EQ(ORVAVirtualSpaceTopLayerGet(pshHash, szOut, sizeof(szOut)), -1);
    // Marked only now, so the failures above can't add to the count: exactly the two calls with a
    // null argument may log BAD PARAMETERS.
    size_t mark = SyslogMark();
    EXPECT_EQ(ORVAVirtualSpaceTopLayerGet(nullptr, szOut, sizeof(szOut)), -1);
    EXPECT_EQ(ORVAVirtualSpaceLayerDeviceGet(pshHash, 1, nullptr, 1), -1);
    EXPECT_EQ(CountMatching(mark, "<any>:<digits> BAD PARAMETERS"), 2u);
    OLIBCSzHashFree(pshHash);
}

// Gathers what the layer operations share: the uuid of a space and the hash of its status line.
// The layer number is tested on the same spaces, as it also depends on the uuid and the line.
TEST(VSpaceCommonInput, StatusHashOfTheSpaceUuid)
{
    // A space on one disk is keyed by its path.
    WriteFile(kStatus, "/dev/sdc1=\"SPACE:/dev/sdc1,FCACHE:/dev/f,HA:/dev/h,SNAPSHOT_ORG:/dev/s,REFERENCE:/volumeUSB1\"\n"
                       "/dev/sdd1=\"SPACE:/dev/sdd1,FCACHE:/dev/g,SNAPSHOT_ORG:/dev/t,REFERENCE:/volumeUSB2\"\n");
    ORVASPACEINFO *pSpace = MakeSpace("/dev/sdc1", "/volumeUSB1", 1, 3);
    // Both outputs start as null and the call allocates them. The caller gives them back through
    // ORVAVirtualSpaceCommonInputFree.
    char *szUuid = nullptr;
    OLIBSZHASH *pshHash = nullptr;
    ASSERT_EQ(ORVAVirtualSpaceCommonInputGet(pSpace, &szUuid, &pshHash), 0);
    EXPECT_STREQ(szUuid, "/dev/sdc1");
    // Five pairs: SPACE, three layers and REFERENCE.
    EXPECT_EQ(HashPairs(pshHash).size(), 5u);
    // Only the uuid is freed. The hash stays filled on purpose, because the next call is to reuse
    // it.
    ORVAVirtualSpaceCommonInputFree(szUuid, nullptr);

    // Without a line: a reused hash is emptied and gets SPACE and REFERENCE.
    ORVASPACEINFO *pBare = MakeSpace("/dev/sde1", "/volumeUSB3", 1, 3);
    // The uuid address may be null when the caller wants only the hash. The five pairs of
    // /dev/sdc1 must not show through in the result.
    ASSERT_EQ(ORVAVirtualSpaceCommonInputGet(pBare, nullptr, &pshHash), 0);
    EXPECT_EQ(HashPairs(pshHash),
              (std::map<std::string, std::string>{{"SPACE", "/dev/sde1"}, {"REFERENCE", "/volumeUSB3"}}));
    ORVAVirtualSpaceCommonInputFree(nullptr, pshHash);

    // The number is built from the layer types rather than being a count: /dev/sdc1 has FCACHE 1,
    // SNAPSHOT_ORG 2 and HA 4, which makes 7. A space without a line gives 0.
    const std::vector<std::pair<ORVASPACEINFO *, uint32_t>> nums = {{pSpace, 7u}, {pBare, 0u}};
    for (const auto &[p, layers] : nums) {
        // Starts at a value that is no valid answer, so the 0 for the bare space must really have
        // been written.
        uint32_t got = 99;
        EXPECT_EQ(ORVAVirtualSpaceLayerNumGet(p, &got), 0);
        EXPECT_EQ(got, layers) << p->szPath;
    }
    ORVASPACEINFO *pOther = MakeSpace("/dev/sdd1", "/volumeUSB2", 1, 3);
    uint32_t got = 0;
    EXPECT_EQ(ORVAVirtualSpaceLayerNumGet(pOther, &got), 0);
    // FCACHE 1 and SNAPSHOT_ORG 2 make 3, although the line has two layers.
    EXPECT_EQ(got, 3u);

    // A space without uuid fails.
    ORVASPACEINFO *pOdd = MakeSpace("/dev/md2", "/volume1", 32, 2);
    // Space type 32 is unknown to the uuid lookup, so there is no key to look for a line with, and
    // both calls fail before any output matters.
    EXPECT_EQ(ORVAVirtualSpaceCommonInputGet(pOdd, nullptr, nullptr), -1);
    EXPECT_EQ(ORVAVirtualSpaceLayerNumGet(pOdd, &got), -1);
    OLIBCErrSet(0);
    EXPECT_EQ(ORVAVirtualSpaceCommonInputGet(nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    for (ORVASPACEINFO *p : {pSpace, pBare, pOther, pOdd}) {
        ORVASpaceInfoFree(p);
    }
}

// While another process holds the lock exclusively, a reader retries and then gives up with
// 0x0400. It may not read the file without the lock.
TEST(VSpaceLayerLock, ExclusiveHolderMakesReadersFailAfter201Tries)
{
    WriteFile(kStatus, kThreeLines);
    // Held until Release. The constructor returns only after the child has reported the lock as
    // taken, so the read below can't get in first.
    VSpaceLockHolder holder(LOCK_EX, -1);
    ORVASPACEINFO *pSpace = MakeSpace("/dev/md2", "/volume1", 1, 2);
    char szU1[] = "u1";
    VSPACE_LAYER_KEYSPEC key = {szU1, pSpace};
    OLIBSZHASH *pshHash = MakeHash({});
    size_t mark = SyslogMark();
    // The tries' sleeps are recorded and skipped: the same count without the
    // ten seconds.
    SleepSwitch(true, true);
    OLIBCErrSet(0);
    EXPECT_EQ(ORVAVirtualSpaceLayerGet(kStatus, &key, &pshHash, nullptr), -1);
    // The skipped sleeps stand for the time a real caller would wait.
    double sec = static_cast<double>(SkippedMs()) / 1000;
    SleepSwitch(false);
    EXPECT_EQ(OLIBCErrGet(), 0x0400u);
    // The pauses should add up to about ten seconds: 200 pauses between 201 tries would be 50 ms
    // each. The wide bounds leave room for a change in the single pause but not for a reader that
    // gives up early.
    EXPECT_GE(sec, 9.5);
    EXPECT_LT(sec, 30.0);
    EXPECT_EQ(CountMatching(mark, "vspace_layer_lock:<digits> failed to lock /tmp/vspace_layer.lock, errno=<any>"), 201u);
    // Line u1 exists, so pairs in the hash would mean that the file was read in spite of the
    // failed lock.
    EXPECT_TRUE(HashPairs(pshHash).empty());
    // Closing the pipe wakes the child, which exits and thereby drops its lock. The destructor's
    // own Release then finds no child and does nothing.
    holder.Release();
    OLIBCSzHashFree(pshHash);
    ORVASpaceInfoFree(pSpace);
}

// A shared holder must not delay a reader, while a writer has to wait until it is gone. The sleeps
// are real here, so the elapsed time shows who waited.
TEST(VSpaceLayerLock, SharedHolderLetsReadersInAndWritersWait)
{
    // The folder for the archive copy that is written along with the status file.
    MkdirP("/etc/space");
    WriteFile(kStatus, kThreeLines);
    // The child lets go by itself after one second, so the writer below succeeds without Release.
    VSpaceLockHolder holder(LOCK_SH, 1000);
    // Taken after the holder reported ready, when its second has already begun. That is why the
    // writer's lower bound is 0.9 and not 1.0.
    auto t0 = std::chrono::steady_clock::now();
    ORVASPACEINFO *pSpace = MakeSpace("/dev/md2", "/volume1", 1, 2);
    char szU1[] = "u1";
    VSPACE_LAYER_KEYSPEC key = {szU1, pSpace};
    OLIBSZHASH *pshHash = MakeHash({});
    size_t mark = SyslogMark();
    EXPECT_EQ(ORVAVirtualSpaceLayerGet(kStatus, &key, &pshHash, nullptr), 0);
    // Half a second is well under the holder's one second, so a reader that had waited for it
    // would fail here.
    EXPECT_LT(SecondsSince(t0), 0.5);
    EXPECT_EQ(CountMatching(mark, "<any>failed to lock<any>"), 0u);
    EXPECT_EQ(HashPairs(pshHash)["SNAPSHOT_ORG"], "/dev/mapper/vol1-origin");

    OLIBSZHASH *pshNew = MakeHash({{"SPACE", "/dev/md5"}, {"HA", "/dev/drbd5"}, {"REFERENCE", "/volume5"}});
    EXPECT_EQ(ORVAVirtualSpaceLayerSet("u5", pshNew), 0);
    EXPECT_GE(SecondsSince(t0), 0.9);
    // At least one failed try must be logged. Without it the delay could have come from something
    // other than the lock.
    EXPECT_GT(CountMatching(mark, "vspace_layer_lock:<digits> failed to lock /tmp/vspace_layer.lock, errno=<any>"), 0u);
    // The old last line had no line feed, so one is added before the new line; otherwise u5 would
    // be glued to u3. The lines before stay byte for byte, including the CRLF of u2.
    EXPECT_EQ(ReadFile(kStatus), std::string(kThreeLines) + "\nu5=\"SPACE:/dev/md5,HA:/dev/drbd5,REFERENCE:/volume5\"\n");
    OLIBCSzHashFree(pshNew);
    OLIBCSzHashFree(pshHash);
    ORVASpaceInfoFree(pSpace);
}

// Two processes add 100 lines each at the same time. Every write takes in the whole file, so if
// reading and writing were not under one lock, one process would drop lines that the other had
// just added.
TEST(VSpaceLayerLock, TwoWritersLeaveEveryLine)
{
    MkdirP("/etc/space");
    pid_t rgPid[2];
    for (int w = 0; w < 2; w++) {
        rgPid[w] = fork();
        // The child ends with _exit, so it neither returns into the test run nor runs the parent's
        // exit handlers. Its result goes back through the exit status.
        if (rgPid[w] == 0) {
            int failures = 0;
            for (int i = 0; i < 100; i++) {
                std::string uuid = "w" + std::to_string(w) + "-" + std::to_string(i);
                // Device numbers are 0 to 99 for the first writer and 100 to 199 for the second,
                // so no two lines are alike.
                std::string dev = "/dev/drbd" + std::to_string(w * 100 + i);
                OLIBSZHASH *pshHash = MakeHash({{"SPACE", "/dev/md" + std::to_string(w)}, {"HA", dev}, {"REFERENCE", "/volume1"}});
                failures += ORVAVirtualSpaceLayerSet(uuid.c_str(), pshHash) != 0;
                OLIBCSzHashFree(pshHash);
            }
            _exit(failures == 0 ? 0 : 1);
        }
    }
    for (pid_t pid : rgPid) {
        int status = -1;
        waitpid(pid, &status, 0);
        // WIFEXITED comes first because the exit status means something only if the child was not
        // ended by a signal.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::string text = ReadFile(kStatus);
    // The two writers mix in no fixed order, so lines are compared without regard to position. A
    // multiset rather than a set also catches a line that was written twice.
    std::multiset<std::string> lines;
    size_t pos = 0;
    for (size_t lf; (lf = text.find('\n', pos)) != std::string::npos; pos = lf + 1) {
        lines.insert(text.substr(pos, lf - pos));
    }
    // The loop stops behind the last line feed. If that is not the end of the text, the file ends
    // in a torn line.
    EXPECT_EQ(pos, text.size());
    std::multiset<std::string> expected;
    for (int w = 0; w < 2; w++) {
        for (int i = 0; i < 100; i++) {
            expected.insert("w" + std::to_string(w) + "-" + std::to_string(i) + "=\"SPACE:/dev/md" + std::to_string(w) +
                            ",HA:/dev/drbd" + std::to_string(w * 100 + i) + ",REFERENCE:/volume1\"");
        }
    }
    EXPECT_EQ(lines, expected);
}

// The lock and status files have fixed names in /tmp, where a link of the same name could already
// exist. Opening either must fail on a link instead of following it.
TEST(VSpaceLayerLock, FixedTmpNamesAreNeverFollowed)
{
    // A planted link as lock file: no lock, nothing made at its target.
    ASSERT_EQ(symlink("/tmp/planted", "/tmp/vspace_layer.lock"), 0);
    FILE *fpLock = nullptr;
    size_t mark = SyslogMark();
    EXPECT_EQ(ORVAVirtualSpaceLayerLock(2, &fpLock), -1);
    // A failed lock leaves the stream null, so there is nothing to unlock.
    EXPECT_EQ(fpLock, nullptr);
    // An open that creates the file through the link would have made this target.
    EXPECT_FALSE(FileExists("/tmp/planted"));
    EXPECT_TRUE(SyslogHas(mark, "vspace_layer_lock:<digits> failed to fopen /tmp/vspace_layer.lock, errno=<any>"));
    unlink("/tmp/vspace_layer.lock");

    // Made 0644 whatever the umask; an existing one is never emptied.
    mode_t old = umask(077);
    // With umask 077 a plain create with mode 0644 would give 0600, and other users' processes
    // could not open the lock file.
    ASSERT_EQ(ORVAVirtualSpaceLayerLock(1, &fpLock), 0);
    // The umask applies to the whole process, so it is put back before the test writes more files.
    umask(old);
    ORVAVirtualSpaceLayerUnlock(&fpLock);
    EXPECT_EQ(FileMode("/tmp/vspace_layer.lock"), 0644u);
    WriteFile("/tmp/vspace_layer.lock", "kept");
    // The lock file's content has no meaning for the lock. Keeping it shows that the file is
    // opened without truncation.
    ASSERT_EQ(ORVAVirtualSpaceLayerLock(2, &fpLock), 0);
    ORVAVirtualSpaceLayerUnlock(&fpLock);
    EXPECT_EQ(ReadFile("/tmp/vspace_layer.lock"), "kept");

    // A planted link as status file fails the scans like a missing file.
    WriteFile("/tmp/elsewhere", kThreeLines);
    ASSERT_EQ(symlink("/tmp/elsewhere", kStatus), 0);
    char szOut[128];
    OLIBCErrSet(0);
    // The link's target holds a line for /volume1, so following the link would have succeeded. The
    // code is the one for a missing file.
    EXPECT_EQ(ORVAVirtualSpaceLayerSpacepathGet("/volume1", szOut, sizeof(szOut)), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x8100u);
    ORVASPACEINFO *pSpace = MakeSpace("/dev/md2", "/volume1", 1, 2);
    strcpy(pSpace->szTopLayerDev, "/dev/stale");
    VSPACE_LAYER_KEYSPEC byPath = {nullptr, pSpace};
    OLIBSZHASH *pshHash = MakeHash({});
    // The target also holds /dev/md2, so here too a result could only come from following the
    // link.
    EXPECT_EQ(ORVAVirtualSpaceLayerGet(kStatus, &byPath, &pshHash, nullptr), -1);
    EXPECT_TRUE(HashPairs(pshHash).empty());
    OLIBCSzHashFree(pshHash);
    ORVASpaceInfoFree(pSpace);
}
