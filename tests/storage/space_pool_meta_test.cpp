// Pool metadata: the reserved area of a pool (hand-laid bytes), the names of
// logical volumes and their references, the removal of one logical volume,
// and the space meta status file.
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "orva/storage.h"
#include "sandbox/harness.h"
#include "sandbox/sleep_harness.h"
#include "storage/space_enum_fixture.h"
#include "storage/space_lock_holder.h"

using namespace orvatest;

namespace {

// The library is handed just "/dev/vg1" and works out this path itself. The tests lay a plain file
// here, so a whole-file comparison shows whether a call wrote anything.
const char kArea[] = "/dev/vg1/orva_vg_reserved_area";
const std::string kMagic = "ORVATECH_POOL_META_SUPER_BLOCK";

// Fills the text with NULs to a field of exactly cb bytes. The text must not be longer than cb,
// because the unsigned subtraction would wrap. A text of exactly cb bytes gets no NUL at all.
std::string Pad(const std::string &text, size_t cb) { return text + std::string(cb - text.size(), '\0'); }

// Header: magic in 64 bytes, version and count as big-endian words typed
// out by hand; then 1024 + 1024 bytes per slot.
std::string Area(const std::string &header, const std::vector<std::pair<std::string, std::string>> &slots)
{
    std::string bytes = header;
    for (const auto &[key, value] : slots) {
        // A slot adds 2048 bytes, key field first, so slot i starts at 72 + 2048 * i.
        bytes += Pad(key, 1024) + Pad(value, 1024);
    }
    return bytes;
}

// The explicit length 8 is needed because the literal starts with a NUL; without it the string
// would be empty. 64 + 8 gives the 72 bytes that precede slot 0.
const std::string kV1Count2 = Pad(kMagic, 64) + std::string("\x00\x00\x00\x01\x00\x00\x00\x02", 8);

// [A, @deleted, B] with count 2.
std::string AreaAFreeB()
{
    // The count covers live records and not slots: it says 2 while three slots are laid. A reader
    // that stopped after two slots would miss "iscsi_0".
    return Area(kV1Count2, {{"volume_1", "first volume"}, {"@deleted", "old value"}, {"iscsi_0", "iqn.example:t0"}});
}

std::string Slot(const std::string &bytes, int i, bool fValue)
{
    // 72 is 64 bytes of magic, 4 of version and 4 of count. The value of slot 1 starts at 72 +
    // 2048 + 1024 = 3144. The padding is returned too, so stale bytes behind a short text show up
    // in comparisons.
    return bytes.substr(72 + 2048 * static_cast<size_t>(i) + (fValue ? 1024 : 0), 1024);
}

// If the field holds no NUL, find gives npos and the whole field is returned.
std::string Text(const std::string &field) { return field.substr(0, field.find('\0')); }

// Callers pass either a key or a value and leave the other null; the null half is what gets looked
// up. The result is 1 for a match, 0 for none and -1 for an area that cannot be used.
int Lookup(const char *szKey, const char *szValue, std::string *pOut)
{
    ORVAPOOLMETAPAIR pair = {szKey, szValue};
    char sz[64];
    // A known text in the buffer lets a test see that a lookup without a match did not write to
    // it.
    strcpy(sz, "untouched");
    int r = ORVASpacePoolMetaGet("/dev/vg1", &pair, sz, sizeof(sz));
    *pOut = sz;
    return r;
}

// Returns the records as a sorted map, so comparisons don't depend on the order of the hash. The
// status goes out through pResult, as an empty map alone could mean either no records or a
// failure.
std::map<std::string, std::string> EnumAll(int *pResult)
{
    OLIBSZHASH *pHash = OLIBCSzHashAlloc(1024);
    *pResult = ORVASpacePoolMetaEnum("/dev/vg1", &pHash);
    std::map<std::string, std::string> out;
    OLIBSZLIST *pKeys = OLIBCSzListAlloc(128);
    // Keys are read after a successful call only. On failure the map stays empty, and both
    // containers are still freed below.
    if (*pResult == 0 && OLIBCSzHashEnumKey(pHash, &pKeys) >= 0) {
        for (int i = 0; i < pKeys->nItem; i++) {
            const char *szKey = OLIBCSzListGet(pKeys, i);
            out[szKey] = OLIBCSzHashGetValue(pHash, szKey);
        }
    }
    OLIBCSzListFree(pKeys);
    OLIBCSzHashFree(pHash);
    return out;
}

}  // namespace

TEST(PoolMeta, LookupsSkipTheFreeSlot)
{
    WriteFile(kArea, AreaAFreeB());
    std::string out;
    EXPECT_EQ(Lookup("volume_1", nullptr, &out), 1);
    EXPECT_EQ(out, "first volume");
    EXPECT_EQ(Lookup("iscsi_0", nullptr, &out), 1);
    EXPECT_EQ(out, "iqn.example:t0");
    EXPECT_EQ(Lookup(nullptr, "iqn.example:t0", &out), 1);
    EXPECT_EQ(out, "iscsi_0");
    // The free slot's leftovers are not a record.
    EXPECT_EQ(Lookup(nullptr, "old value", &out), 0);
    EXPECT_EQ(out, "untouched");
    // The marker text does stand in a key field of the file, but asking for it must not turn up
    // the free slot.
    EXPECT_EQ(Lookup("@deleted", nullptr, &out), 0);
    EXPECT_EQ(Lookup("volume_9", nullptr, &out), 0);
    EXPECT_EQ(out, "untouched");
    // -2 is not an expected result, so the 0 checked below must come from the call.
    int r = -2;
    EXPECT_EQ(EnumAll(&r), (std::map<std::string, std::string>{{"volume_1", "first volume"},
                                                                 {"iscsi_0", "iqn.example:t0"}}));
    EXPECT_EQ(r, 0);

    // A value cut to the caller's buffer.
    ORVAPOOLMETAPAIR pair = {"volume_1", nullptr};
    // Room for five characters and the NUL: "first volume" becomes "first". The result is still 1,
    // so the caller is not told about the cut.
    char sz[6];
    EXPECT_EQ(ORVASpacePoolMetaGet("/dev/vg1", &pair, sz, sizeof(sz)), 1);
    EXPECT_STREQ(sz, "first");
}

// The refusals come first, while the file can still be compared byte for byte with the fixture.
// The successful writes follow on the same open handle, and the file is then read back from disk.
TEST(PoolMeta, AddReusesTheFreeSlotAndRefusesKnownKeys)
{
    WriteFile(kArea, AreaAFreeB());
    ORVAPOOLMETA meta = {};
    ORVAPOOLMETAOPS ops = {};
    ASSERT_EQ(ORVASpacePoolMetaOpen("/dev/vg1", O_RDWR, &meta, &ops), 0);
    EXPECT_EQ(meta.count, 2u);
    // B stands after the free slot: it still counts as existing.
    for (const char *szKey : {"volume_1", "iscsi_0"}) {
        // Cleared so that the code read afterwards was set by this very call.
        OLIBCErrSet(0);
        EXPECT_EQ(ops.pfnAdd(&meta, szKey, "again"), -1) << szKey;
        EXPECT_EQ(OLIBCErrGet(), 0x2100u) << szKey;
        EXPECT_EQ(ReadFile(kArea), AreaAFreeB()) << szKey;
    }
    // Too long for a slot: refused before anything is written.
    for (const auto &[key, value] : std::vector<std::pair<std::string, std::string>>{
             {std::string(1024, 'k'), "v"}, {"volume_5", std::string(1024, 'v')}, {"@deleted", "v"}}) {
        // A text of 1024 characters would leave no room for a NUL in its field. "@deleted" is
        // short enough but is refused as well, since a record with that key would look like a free
        // slot.
        OLIBCErrSet(0);
        EXPECT_EQ(ops.pfnAdd(&meta, key.c_str(), value.c_str()), -1);
        EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
        // Setting a value obeys the same length limit as adding one, even for a key that exists.
        EXPECT_EQ(ops.pfnValueSet(&meta, "volume_1", std::string(1024, 'v').c_str()), -1);
        EXPECT_EQ(ReadFile(kArea), AreaAFreeB());
    }
    EXPECT_EQ(ops.pfnAdd(&meta, "volume_2", "second"), 0);
    // The count in the open handle moves from 2 to 3 together with the one in the file.
    EXPECT_EQ(meta.count, 3u);
    // Set changes the value in place, never the count.
    EXPECT_EQ(ops.pfnValueSet(&meta, "iscsi_0", "iqn.example:t9"), 1);
    // A key that is not there gives 0 and creates no record; a changed one gives 1.
    EXPECT_EQ(ops.pfnValueSet(&meta, "volume_7", "x"), 0);
    ORVASpacePoolMetaClose(&meta);
    // The closed handle is marked with -1, and the same structure is opened again further down.
    EXPECT_EQ(meta.fd, -1);

    const std::string bytes = ReadFile(kArea);
    // An unchanged size shows that "volume_2" went into the free slot and was not appended.
    ASSERT_EQ(bytes.size(), AreaAFreeB().size());
    EXPECT_EQ(bytes.substr(64, 8), std::string("\x00\x00\x00\x01\x00\x00\x00\x03", 8));
    EXPECT_EQ(Slot(bytes, 1, false), Pad("volume_2", 1024));
    // The whole field has to be rewritten. Putting just "second" over "old value" would leave
    // "lue" behind it.
    EXPECT_EQ(Slot(bytes, 1, true), Pad("second", 1024));
    EXPECT_EQ(Slot(bytes, 2, true), Pad("iqn.example:t9", 1024));

    // With no free slot the record goes after the last slot read.
    ASSERT_EQ(ORVASpacePoolMetaOpen("/dev/vg1", O_RDWR, &meta, &ops), 0);
    EXPECT_EQ(ops.pfnAdd(&meta, "volume_3", "third"), 0);
    ORVASpacePoolMetaClose(&meta);
    const std::string grown = ReadFile(kArea);
    // The three slots are all in use now, so the file grows by one slot, from 6216 to 8264 bytes,
    // and the count goes from 3 to 4.
    ASSERT_EQ(grown.size(), 72u + 4 * 2048);
    EXPECT_EQ(Text(Slot(grown, 3, false)), "volume_3");
    EXPECT_EQ(grown.substr(68, 4), std::string("\x00\x00\x00\x04", 4));
}

// Deleting overwrites the key field and lowers the count from 2 to 1. What remains is the same
// kind of free slot that the fixture has in the middle, with the old value still in it.
TEST(PoolMeta, DeleteMarksTheKeyAndKeepsTheValue)
{
    WriteFile(kArea, AreaAFreeB());
    EXPECT_EQ(ORVASpacePoolMetaDelete("/dev/vg1", "volume_1"), 0);
    const std::string bytes = ReadFile(kArea);
    EXPECT_EQ(Slot(bytes, 0, false), Pad("@deleted", 1024));
    EXPECT_EQ(Slot(bytes, 0, true), Pad("first volume", 1024));
    EXPECT_EQ(bytes.substr(68, 4), std::string("\x00\x00\x00\x01", 4));
    std::string out;
    EXPECT_EQ(Lookup("volume_1", nullptr, &out), 0);
    // With a count of 1 the remaining record stands in the third slot, behind two free ones, and
    // must still be reached.
    EXPECT_EQ(Lookup("iscsi_0", nullptr, &out), 1);
    // Not there: nothing changes.
    EXPECT_EQ(ORVASpacePoolMetaDelete("/dev/vg1", "volume_1"), 0);
    // Deleting an absent key counts as success, but it must neither lower the count nor touch a
    // slot.
    EXPECT_EQ(ReadFile(kArea), bytes);
}

// Three of the areas hold a readable "iscsi_0" behind a bad header, so -1 must come from the
// header check; a missing record would give 0. The fourth is 70 bytes long, two short of a full
// header.
TEST(PoolMeta, ForeignOrDamagedAreasFailEverything)
{
    const std::vector<std::pair<const char *, std::string>> cases = {
        {"bad magic", Area(Pad("ORVATECH_SUPER_BLOCK", 64) + std::string("\x00\x00\x00\x01\x00\x00\x00\x01", 8),
                           {{"iscsi_0", "v"}})},
        {"version 2", Area(Pad(kMagic, 64) + std::string("\x00\x00\x00\x02\x00\x00\x00\x01", 8), {{"iscsi_0", "v"}})},
        {"magic without end", Area(std::string(64, 'O') + std::string("\x00\x00\x00\x01\x00\x00\x00\x01", 8),
                                   {{"iscsi_0", "v"}})},
        {"header cut", Pad(kMagic, 64) + std::string("\x00\x00\x00\x01\x00\x00", 6)},
    };
    for (const auto &[what, bytes] : cases) {
        WriteFile(kArea, bytes);
        ORVAPOOLMETA meta = {};
        ORVAPOOLMETAOPS ops = {};
        EXPECT_EQ(ORVASpacePoolMetaOpen("/dev/vg1", O_RDWR, &meta, &ops), -1) << what;
        // The structure started zeroed, that is with descriptor 0. A failed open has to set -1 so
        // that the handle does not appear to refer to standard input.
        EXPECT_EQ(meta.fd, -1) << what;
        EXPECT_EQ(ops.pfnAdd, nullptr) << what;
        std::string out;
        EXPECT_EQ(Lookup("iscsi_0", nullptr, &out), -1) << what;
        EXPECT_EQ(Lookup(nullptr, "v", &out), -1) << what;
        int r = 0;
        EnumAll(&r);
        EXPECT_EQ(r, -1) << what;
        EXPECT_EQ(ORVASpacePoolMetaDelete("/dev/vg1", "iscsi_0"), -1) << what;
        char szRef[64];
        uint32_t kind = 0;
        // Without a block the reference of "iscsi_0" has to come from the area, so the parse fails
        // along with it.
        ORVAPOOLLVPARSE ctx = {nullptr, "iscsi_0", "/dev/vg1"};
        EXPECT_EQ(ORVASpacePoolLvNameParse(&ctx, szRef, sizeof(szRef), &kind), -1) << what;
        // Neither the read-write open nor the delete may repair or alter an area it does not
        // accept.
        EXPECT_EQ(ReadFile(kArea), bytes) << what;
    }
    unlink(kArea);
    std::string out;
    EXPECT_EQ(Lookup("iscsi_0", nullptr, &out), -1);
    // A lookup in a missing area fails without creating the file.
    EXPECT_FALSE(FileExists(kArea));
}

TEST(PoolMeta, WalkStopsAtASlotCutShortOrUnterminated)
{
    // Count 2, but the second live slot is cut short.
    std::string bytes = Area(kV1Count2, {{"volume_1", "one"}});
    // The key field is complete but only 3 of the 1024 value bytes follow, so the slot ends early.
    bytes += Pad("iscsi_0", 1024) + "iqn";
    WriteFile(kArea, bytes);
    std::string out;
    size_t mark = SyslogMark();
    // The walk passes slot 0 without a match and then hits the cut slot. It cannot tell whether
    // the key exists, hence -1 and not 0.
    EXPECT_EQ(Lookup("volume_9", nullptr, &out), -1);
    EXPECT_TRUE(SyslogHas(mark, "space_pool_meta_ops:<digits> failed to read meta from /dev/vg1/orva_vg_reserved_area "));
    // A record found before the damage is still found.
    EXPECT_EQ(Lookup("volume_1", nullptr, &out), 1);
    // The key can be read, but its slot is incomplete. The delete fails and leaves the file as it
    // was.
    EXPECT_EQ(ORVASpacePoolMetaDelete("/dev/vg1", "iscsi_0"), -1);
    EXPECT_EQ(ReadFile(kArea), bytes);

    // Texts filling their whole field end at its last byte.
    WriteFile(kArea, Pad(kMagic, 64) + std::string("\x00\x00\x00\x01\x00\x00\x00\x01", 8) + std::string(1024, 'k') +
                         std::string(1024, 'v'));
    int r = -2;
    // There is no NUL anywhere in the slot. A reader looking for one would run from the key
    // straight into the value, so the field width has to end both texts.
    EXPECT_EQ(EnumAll(&r), (std::map<std::string, std::string>{{std::string(1024, 'k'), std::string(1024, 'v')}}));
    EXPECT_EQ(r, 0);
}

// The reference comes from one of three places: the block for the name "lv", the name itself for
// volumes, or the pool's area for iSCSI names. The outputs start as "unset" and 99, which shows
// where they must stay unwritten.
TEST(PoolLvName, Parse)
{
    WriteFile(kArea, AreaAFreeB());
    ORVA_BLOCK *pBlock = ORVASpaceBlockAlloc();
    pBlock->spaceType = ORVA_SPACE_TYPE_ISCSI;
    strcpy(pBlock->szReference, "iqn.example:single");
    struct Case {
        const char *szLv;
        const ORVA_BLOCK *pBlock;
        int result;
        uint32_t kind;
        const char *szRef;
    };
    // "volume_3" has no record in the area, yet parses to "/volume3", so that answer is built from
    // the name. The reserved area's own name succeeds without filling anything in. "foo" fails
    // although a block is given, so the block does not stand in for unknown names.
    const Case cases[] = {
        {"lv", pBlock, 0, ORVA_SPACE_TYPE_ISCSI, "iqn.example:single"},
        {"lv", nullptr, -1, 99, "unset"},
        {"volume_3", nullptr, 0, ORVA_SPACE_TYPE_VOLUME, "/volume3"},
        {"iscsi_0", nullptr, 0, ORVA_SPACE_TYPE_ISCSI, "iqn.example:t0"},
        {"orva_vg_reserved_area", nullptr, 0, 99, "unset"},
        {"foo", pBlock, -1, 99, "unset"},
    };
    for (const Case &c : cases) {
        char szRef[64] = "unset";
        uint32_t kind = 99;
        ORVAPOOLLVPARSE ctx = {c.pBlock, c.szLv, "/dev/vg1"};
        EXPECT_EQ(ORVASpacePoolLvNameParse(&ctx, szRef, sizeof(szRef), &kind), c.result) << c.szLv;
        EXPECT_EQ(kind, c.kind) << c.szLv;
        EXPECT_STREQ(szRef, c.szRef) << c.szLv;
    }
    // Freed after the loop because the table holds pointers to this block.
    ORVASpaceBlockFree(pBlock);
}

namespace {

// Pool /dev/vg1 on md2 whose group holds the given logical volumes.
void MapPoolWithLvs(const std::vector<std::string> &lvs)
{
    // Array number 2 is the "/dev/md2" that the map below names as the pool's raid.
    LiveArray(2, {"hdb5", "hdc5"});
    std::string trgs;
    for (const std::string &lv : lvs) {
        // For "iscsi_0" this gives the target "iqn.example:iscsi_0" on "/dev/vg1/iscsi_0". The
        // targets differ from those in the area, so a reference such as "iqn.example:t0" can't be
        // answered from the map.
        trgs += "<iscsitrg path=\"iqn.example:" + lv + "\" dev_path=\"/dev/vg1/" + lv + "\"></iscsitrg>";
    }
    WriteMap("<space path=\"/dev/vg1\" reference=\"@storage_pool\" ><device>"
             "<lvm path=\"/dev/vg1\" uuid=\"vg-uuid-1\" designed_pv_counts=\"1\" status=\"normal\" "
             "total_size=\"5000000000\" free_size=\"1000\" pe_size=\"4194304\"><raids>"
             "<raid path=\"/dev/md2\" uuid=\"u-md2\" level=\"raid5\" version=\"1.2\"></raid></raids></lvm></device>"
             "<reference><iscsitrgs>" + trgs + "</iscsitrgs></reference></space>\n");
}

int NameGet(const char *szRef, const char *szPool, std::string *pName)
{
    char sz[64] = "unset";
    ORVAPOOLLVNAME ctx = {szRef, szPool};
    int r = ORVASpacePoolLvNameGet(&ctx, sz, sizeof(sz));
    *pName = sz;
    return r;
}

}  // namespace

// Goes the opposite way to the parse, from a reference to a logical volume name. Volume references
// and "lv" are answered without a pool; iSCSI references need one, first to find a recorded name
// and otherwise to pick an unused one.
TEST(PoolLvName, Get)
{
    PortConfig();
    WriteFile(kArea, AreaAFreeB());
    MapPoolWithLvs({"iscsi_0", "iscsi_2"});
    std::string name;
    EXPECT_EQ(NameGet("/volume3", nullptr, &name), 0);
    EXPECT_EQ(name, "volume_3");
    EXPECT_EQ(NameGet("lv", nullptr, &name), 0);
    EXPECT_EQ(name, "lv");
    EXPECT_EQ(NameGet("iqn.example:t0", "/dev/vg1", &name), 0);
    EXPECT_EQ(name, "iscsi_0");
    EXPECT_EQ(NameGet("iqn.example:new", "/dev/vg1", &name), 0);
    // Numbers 0 and 2 are taken, so the new name fills the gap at 1 and does not continue with 3.
    EXPECT_EQ(name, "iscsi_1");
    EXPECT_EQ(NameGet("iqn.example:new", nullptr, &name), -1);

    std::vector<std::string> all;
    // Takes the numbers 0 to 999. The call then has to fail and must not hand out "iscsi_1000".
    for (int i = 0; i < 1000; i++) {
        all.push_back("iscsi_" + std::to_string(i));
    }
    MapPoolWithLvs(all);
    size_t mark = SyslogMark();
    EXPECT_EQ(NameGet("iqn.example:new", "/dev/vg1", &name), -1);
    EXPECT_TRUE(SyslogHas(mark, "space_pool_lv_name_get:<digits> failed to get new lv name for iqn.example:new"));
}

namespace {

const char kDmLog[] = "/var/log/dmsetup_remove_log";

// Sets up both tools, with the exit code of lvremove deciding which path the delete takes. The
// fake dmsetup writes to both output streams, and the log starts with old text, so a test can tell
// whether it was replaced or appended to.
void LvTools(int lvremoveExit)
{
    FakeProgram lvremove;
    lvremove.exitCode = lvremoveExit;
    InstallFakeProgram("/sbin/lvremove", lvremove);
    FakeProgram dmsetup;
    dmsetup.out = "dm says\n";
    dmsetup.err = "dm complains\n";
    InstallFakeProgram("/sbin/dmsetup", dmsetup);
    MkdirP("/var/log");
    WriteFile(kDmLog, "older run\n");
}

// Reduces the recorded calls to their argument lists, so one comparison checks the number of
// calls, their order and their exact arguments.
std::vector<std::vector<std::string>> Argvs(const std::string &path)
{
    std::vector<std::vector<std::string>> out;
    for (const FakeCall &c : FakeProgramCalls(path)) {
        out.push_back(c.argv);
    }
    return out;
}

}  // namespace

// The logical volume is given by its full path here, while the record is stored under the bare
// name, so the prefix has to be stripped before the record is deleted.
TEST(PoolLvDelete, RemovedLogicalVolumeLosesItsRecord)
{
    WriteFile(kArea, AreaAFreeB());
    LvTools(0);
    EXPECT_EQ(ORVASpacePoolLvDelete("/dev/vg1", "/dev/vg1/iscsi_0"), 0);
    EXPECT_EQ(Argvs("/sbin/lvremove"), (std::vector<std::vector<std::string>>{{"/sbin/lvremove", "-f", "/dev/vg1/iscsi_0"}}));
    EXPECT_TRUE(Argvs("/sbin/dmsetup").empty());
    std::string out;
    EXPECT_EQ(Lookup("iscsi_0", nullptr, &out), 0);
    EXPECT_EQ(Lookup("volume_1", nullptr, &out), 1);
}

// When lvremove fails, the node and the device mapper entry are cleaned up, but the call still
// returns -1 and the record stays.
TEST(PoolLvDelete, FailedRemovalCleansUpAndKeepsTheRecord)
{
    WriteFile(kArea, AreaAFreeB());
    LvTools(5);
    // Makes the node a directory with something in it, so a plain unlink would not be enough to
    // remove it.
    WriteFile("/dev/vg1/iscsi_0/left", "x");
    // Shares its first letters with the removed name and would be lost if the removal matched by
    // prefix.
    WriteFile("/dev/vg1/iscsi_01", "neighbour");
    size_t mark = SyslogMark();
    EXPECT_EQ(ORVASpacePoolLvDelete("/dev/vg1", "iscsi_0"), -1);
    EXPECT_TRUE(SyslogHas(mark, "space_pool_lv_delete:<digits> failed to remove lv 'iscsi_0' of space: /dev/vg1"));
    // The real rm removed exactly the logical volume's node.
    EXPECT_FALSE(FileExists("/dev/vg1/iscsi_0"));
    EXPECT_TRUE(FileExists("/dev/vg1/iscsi_01"));
    EXPECT_EQ(Argvs("/sbin/dmsetup"),
              (std::vector<std::vector<std::string>>{{"/sbin/dmsetup", "remove", "/dev/mapper/vg1-iscsi_0"}}));
    // Standard output and standard error both land in the log. "older run" is gone, so the file is
    // rewritten for this run.
    EXPECT_EQ(ReadFile(kDmLog), "dm says\ndm complains\n");
    EXPECT_EQ(ReadFile(kArea), AreaAFreeB());
}

TEST(PoolLvDelete, BadNamesRunNothing)
{
    WriteFile(kArea, AreaAFreeB());
    LvTools(0);
    // The first three names leave nothing usable once the pool prefix is gone: empty, ".." and
    // ".". The others have a pool path with ".." in it, a pool path that merely resembles
    // "/dev/vg1", or a null argument.
    const std::vector<std::pair<const char *, const char *>> cases = {
        {"/dev/vg1", "/dev/vg1/"}, {"/dev/vg1", ".."}, {"/dev/vg1", "/dev/vg1/."}, {"/dev/../x", "iscsi_0"},
        {"/dev/vg1x", "iscsi_0"},  {"/dev/vg", "iscsi_0"}, {nullptr, "iscsi_0"},   {"/dev/vg1", nullptr},
    };
    for (const auto &[pool, lv] : cases) {
        EXPECT_EQ(ORVASpacePoolLvDelete(pool, lv), -1) << (pool ? pool : "null") << " " << (lv ? lv : "null");
    }
    // Checked once after the loop, which covers all the pairs: a bad name has to be refused before
    // a tool is started.
    EXPECT_TRUE(Argvs("/sbin/lvremove").empty());
    EXPECT_TRUE(Argvs("/sbin/dmsetup").empty());
    EXPECT_EQ(ReadFile(kArea), AreaAFreeB());
}

TEST(PoolLvDelete, LockHeldElsewhere)
{
    WriteFile(kArea, AreaAFreeB());
    LvTools(0);
    // Lives until the end of the test, so the lock stays taken during the whole call.
    SpaceLockHolder holder(ORVA_SPACE_LOCK_LVM_VG);
    size_t mark = SyslogMark();
    OLIBCErrSet(0);
    // The 10 s wait for the lock is counted on the stand-in clock.
    SleepSwitch(true, true, true);
    EXPECT_EQ(ORVASpacePoolLvDelete("/dev/vg1", "iscsi_0"), -1);
    // The skipped time may fall up to half a second short of 10000 ms, but must not exceed it.
    EXPECT_GE(SkippedMs(), 9500u);
    EXPECT_LE(SkippedMs(), 10000u);
    EXPECT_EQ(OLIBCErrGet(), 0x2E00u);
    EXPECT_TRUE(SyslogHas(mark, "space_pool_lv_delete:<digits> lock 'storage manager failed, orvaerr=[0x2E00 <any>]"));
    // The lock comes before the removal, so a timeout leaves both the volume and its record alone.
    EXPECT_TRUE(Argvs("/sbin/lvremove").empty());
    EXPECT_EQ(ReadFile(kArea), AreaAFreeB());
}

TEST(SpaceMeta, StatusFile)
{
    ORVASPACEMETA *pList = nullptr;
    ORVASPACEMETA *pStray = ORVASpaceMetaAlloc();
    EXPECT_EQ(ORVASpaceMetaPush(nullptr, pStray), -1);
    EXPECT_EQ(ORVASpaceMetaPush(&pList, nullptr), -1);
    // Both pushes failed, so the entry still belongs to the caller and is freed here. The entries
    // pushed successfully below go with the list in a single free at the end.
    ORVASpaceMetaFree(pStray);
    ORVASPACEMETA *pA = ORVASpaceMetaAlloc();
    strcpy(pA->szName, "/dev/md2");
    strcpy(pA->szReuseSpaceId, "uuid-a");
    strcpy(pA->szDescription, "photos");
    ORVASPACEMETA *pB = ORVASpaceMetaAlloc();
    strcpy(pB->szName, "/dev/vg1/volume_1");
    // The line breaks would put "[/dev/md9]" on a line of its own, where it reads as another
    // section. Each CR or LF becomes one space in the file, hence the two spaces before the
    // closing quote.
    strcpy(pB->szDescription, "line one\n[/dev/md9]\r\n");
    ASSERT_EQ(ORVASpaceMetaPush(&pList, pA), 0);
    ASSERT_EQ(ORVASpaceMetaPush(&pList, pB), 0);
    ASSERT_EQ(ORVASpaceMetaDump2File(pList), 0);
    const std::string expected =
        "[/dev/md2]\n"
        "\t desc=\"photos\"\n"
        "\t reuse_space_id=\"uuid-a\"\n"
        "[/dev/vg1/volume_1]\n"
        "\t desc=\"line one [/dev/md9]  \"\n"
        "\t reuse_space_id=\"\"\n";
    EXPECT_EQ(ReadFile("/tmp/space/space_meta.status"), expected);

    // Dumping a null list would empty the file. If flush, fsync or rename fails, the old content
    // must survive whole, so the new text can't be written straight over it. The "*" in the
    // pattern also covers a temporary name with a suffix.
    for (FkOp op : {FK_OP_FLUSH, FK_OP_FSYNC, FK_OP_RENAME}) {
        FaultAdd(op, "/tmp/space/space_meta.status*", 1, EIO, 0);
        EXPECT_EQ(ORVASpaceMetaDump2File(nullptr), -1) << op;
        FaultClearAll();
        EXPECT_EQ(ReadFile("/tmp/space/space_meta.status"), expected) << op;
    }
    // A null list is valid input and produces an empty file, not an error.
    ASSERT_EQ(ORVASpaceMetaDump2File(nullptr), 0);
    EXPECT_EQ(ReadFile("/tmp/space/space_meta.status"), "");
    ORVASpaceMetaFree(pList);
}
