// The SSD-cache row of the layer table and the SSD-cache lookups, over a
// recording stand-in of the flash-cache library (tests/sharedobj).
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "sandbox/disk_harness.h"
#include "storage/fcache_fixture.h"
#include "storage/space_enum_fixture.h"
#include "storage/vspace_fixture.h"

using namespace orvatest;

namespace {

using Lines = std::vector<std::string>;

constexpr uint64_t kGB = 1ull << 30;
constexpr char kCreate[] = "Create ssd=/dev/md4 dev=/dev/md2 reserved=0 size=";
constexpr char kSetSpace1[] =
    "ConfigSet ssduuid=u-md4 ssd=/dev/md4 raid=u-md2 dev=/dev/md2 ref=/volume1 "
    "settings=0102030405060708090a0b0c0d0e0f10";

const VSPACE_LAYER_IMPLEMENT &Fc()
{
    return Row(VSPACE_LAYER_TYPE_FCACHE);
}

// Stand-in md nodes: "/dev/md2" of 1 TB, "/dev/md4" of 200 GB.
void MdSizes()
{
    MdArray array;
    array.cbSize = 1024 * kGB;
    MdNode("/dev/md2", array, kMdMajor, 2);
    array.cbSize = 200 * kGB;
    MdNode("/dev/md4", array, kMdMajor, 4);
}

// Pairs the SSD array md4 with the volume array md2, as MdSizes and CacheMap set them up. Each
// string is a separate allocation, so a test can free and replace one field; the record itself
// goes back through FreeConfig.
ORVAFLASHCACHECONF *Config1()
{
    return MakeConfig("u-md4", "/dev/md4", "u-md2", "/dev/md2", "/volume1");
}

// The size field of the create call ("" when there was none).
std::string CreatedSize()
{
    for (const std::string &line : FcCalls()) {
        if (line.rfind("Create ", 0) == 0) {
            // The 6 skips " size=" itself, so "... reserved=0 size=209715200 settings=..." gives
            // "209715200". Were the size the last field, find would return npos and substr would
            // stop at the end of the line.
            size_t at = line.find(" size=") + 6;
            return line.substr(at, line.find(' ', at) - at);
        }
    }
    return "";
}

// Searches the full log, since FcCalls leaves out RamNeedGet and CountByMemSize by default. The
// first match wins, and an empty result means that no such call was made.
std::string CallStartingWith(const std::string &prefix)
{
    for (const std::string &line : FcCalls(true)) {
        if (line.rfind(prefix, 0) == 0) {
            return line;
        }
    }
    return "";
}

// md2 carries "/volume1", md4 and md5 are SSD caches (uuids u-md4, u-md5).
void CacheMap(bool fWithSsd = true)
{
    // The reference of an SSD space names the uuid of the space it caches: md4 belongs to u-md2
    // and md5 to u-md3, which has no array here. The sizes differ, 200 GB and 100 GB, so that the
    // size in a create call shows which SSD was chosen. Without the SSD part the map holds only
    // the volume.
    PortConfig();
    LiveArray(2, {"hdb5", "hdc5"}, 1024 * kGB);
    std::string map = MapArraySpace("md2", "/volume1");
    if (fWithSsd) {
        LiveArray(4, {"hdd5", "hde5"}, 200 * kGB, 1);
        LiveArray(5, {"hdf5", "hdg5"}, 100 * kGB, 1);
        map += MapArraySpace("md4", "@ssd_cache:u-md2", "raid1") + MapArraySpace("md5", "@ssd_cache:u-md3", "raid1");
    }
    WriteMap(map);
}

// Gives the space u-md2 an FCACHE layer. Its path, /dev/mapper/cachedev, is the key under which
// the statistics are then asked for; without this line the lookup by reference fails before it
// reaches the library.
void CacheLine()
{
    WriteFile("/tmp/vspace_layer.status", "u-md2=\"SPACE:/dev/md2,FCACHE:/dev/mapper/cachedev,REFERENCE:/volume1\"\n");
}

}  // namespace

// Sizes through the create call, on sparse images of loop devices; memory
// from a fixture over "/proc/meminfo": 1,000,000 KB free, buffers and
// cached, so that a quarter of it is 256,000,000 bytes.
TEST(FlashCacheMaxSize, Table)
{
    InstallFlashCache();
    MakeImage("/tmp/ssd.img", 200 * kGB);
    LoopAttach("/tmp/ssd.img", "/dev/md4");
    MakeImage("/tmp/vol.img", 1024 * kGB);
    LoopAttach("/tmp/vol.img", "/dev/md2");
    FakeProcFile("/proc/meminfo",
                 "MemTotal:        2000000 kB\nMemFree:          600000 kB\nBuffers:          100000 kB\n"
                 "Cached:           300000 kB\n");
    // The size starts at the smaller of the SSD and max_cache_gb: 100 GB is 104857600 KB. It drops
    // to the served size only if the RAM needed exceeds the memory offered and the served size is
    // below that bound. With 300,000,000 bytes needed and 256,000,000 offered, 10737418240 bytes
    // served become 10485760 KB. Factor 2 offers half of the memory, 512,000,000 bytes, so the
    // full size stays. A failing memory question leaves the bound as it is.
    struct Case {
        const char *szName;
        const char *szDefaults;  // /etc.defaults/orvainfo.conf
        const char *szFixture;
        const char *szSize;      // KB
        const char *szCount;     // the memory offered to CountByMemSize; "" none asked
    } cases[] = {
        {"no max_cache_gb: the SSD bounds", "", "ramneed 0\n", "209715200", "mem=256000000"},
        {"max_cache_gb 100", "max_cache_gb=\"100\"\n", "", "104857600", "mem=256000000"},
        {"max_cache_gb above both", "max_cache_gb=\"5000\"\n", "", "209715200", "mem=256000000"},
        {"memory short: the served size", "", "ramneed 300000000\nserved 10737418240\n", "10485760",
         "mem=256000000"},
        {"factor 0 is 4", "mem_for_cache_factor=\"0\"\n", "ramneed 300000000\nserved 10737418240\n", "10485760",
         "mem=256000000"},
        {"factor 2: enough memory", "mem_for_cache_factor=\"2\"\n", "ramneed 300000000\nserved 10737418240\n",
         "209715200", "mem=512000000"},
        {"served above the bound", "", "ramneed 300000000\nserved 322122547200\n", "209715200", "mem=256000000"},
        {"RamNeedGet failing", "", "ramneed 300000000\nserved 1073741824\nfail ORVAFlashCacheRamNeedGet\n",
         "209715200", ""},
        {"CountByMemSize failing", "", "ramneed 300000000\nserved 1073741824\nfail ORVAFlashCacheCountByMemSize\n",
         "209715200", "mem=256000000"},
    };
    ORVAFLASHCACHECONF *pConf = Config1();
    ORVASPACEINFO *pSpace = MakeSpace("/dev/md2", "/volume1", ORVA_SPACE_TYPE_VOLUME, 3);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.szName);
        // Rewritten for each case, so the test relies on both keys being read anew by each create
        // call.
        WriteFile("/etc.defaults/orvainfo.conf", c.szDefaults);
        FcFixture(c.szFixture);
        // CreatedSize and CallStartingWith return the first match, so a line left from the
        // previous case would be taken for this one.
        FcClear();
        VSPACE_LAYER_INPUT in = {const_cast<char *>("/dev/md2"), pSpace, pConf};
        char szOut[128] = {};
        EXPECT_EQ(Fc().pfnCreate(&in, szOut), 0);
        // The check after this one picks its byte count by looking for "100" in the defaults: only
        // max_cache_gb="100" contains it, while "5000" does not and is asked with the SSD's 200
        // GB. A new case with "100" anywhere in its defaults would be expected to ask for 100 GB.
        EXPECT_EQ(CreatedSize(), c.szSize);
        // Asked for the bound of the devices and "max_cache_gb", in bytes.
        EXPECT_EQ(CallStartingWith("RamNeedGet"),
                  std::string("RamNeedGet bytes=") + (strstr(c.szDefaults, "100") ? "107374182400" : "214748364800") +
                      " block=4096 flags=0");
        // CountByMemSize is asked even when no RAM is needed, as in the first case. Only a failed
        // RamNeedGet skips it, which the empty szCount stands for.
        const std::string count = CallStartingWith("CountByMemSize");
        EXPECT_EQ(count, *c.szCount ? std::string("CountByMemSize ") + c.szCount + " block=4096 flags=0" : "");
    }
    // A device that cannot be sized: no cache.
    FcClear();
    // The field owns its string, so the old one is freed before the new one goes in; FreeConfig
    // releases the new one later.
    free(pConf->szSsdPath);
    pConf->szSsdPath = strdup("/dev/nothere");
    VSPACE_LAYER_INPUT in = {const_cast<char *>("/dev/md2"), pSpace, pConf};
    char szOut[128] = "keep";
    size_t mark = SyslogMark();
    EXPECT_EQ(Fc().pfnCreate(&in, szOut), -1);
    EXPECT_TRUE(SyslogHas(mark, "fcache_max_size:<digits> Failed to get size of [/dev/nothere] [0x0900 <any>]"));
    EXPECT_TRUE(SyslogHas(mark, "fcache_create:<digits> Failed to get max cache size"));
    // Even the memory questions are missing from the full log: sizing the devices comes before any
    // call into the library.
    EXPECT_TRUE(FcCalls(true).empty());
    EXPECT_STREQ(szOut, "keep");
    FreeConfig(pConf);
    ORVASpaceInfoFree(pSpace);
}

TEST(FlashCacheLayer, CreateStoresTheConfigurationOrTakesTheCacheBack)
{
    InstallFlashCache();
    MdSizes();
    ORVASPACEINFO *pSpace = MakeSpace("/dev/md2", "/volume1", ORVA_SPACE_TYPE_VOLUME, 3);
    char szOut[128] = "keep";
    // Without a configuration there is nothing to cache: create succeeds, leaves the output as it
    // was and does not call the library, so not even the log file exists.
    VSPACE_LAYER_INPUT in = {const_cast<char *>("/dev/md2"), pSpace, nullptr};
    EXPECT_EQ(Fc().pfnCreate(&in, szOut), 0);
    EXPECT_STREQ(szOut, "keep");
    EXPECT_FALSE(FileExists(kFcLog));

    ORVAFLASHCACHECONF *pConf = Config1();
    in.pConfig = pConf;
    FcFixture("create /dev/mapper/cache1\n");
    EXPECT_EQ(Fc().pfnCreate(&in, szOut), 0);
    EXPECT_STREQ(szOut, "/dev/mapper/cache1");
    // The layer input carries no length for the output buffer, and the create call passes cb=128,
    // so a buffer given to pfnCreate or pfnLoad has to hold 128 bytes, as those in these tests do.
    // FcCalls drops the memory questions, whose figures this test does not fix.
    const std::string create = std::string(kCreate) + "209715200 settings=" + kSettingsHex + " cb=128";
    EXPECT_EQ(FcCalls(), (Lines{create, kSetSpace1}));

    // A cache whose configuration cannot be stored is taken back.
    FcClear();
    FcFixture("create /dev/mapper/cache1\nfail ORVAFlashCacheConfigSet\n");
    // The successful create above wrote its path here, so the marker is set again to show that a
    // failing create leaves the buffer alone.
    strcpy(szOut, "keep");
    size_t mark = SyslogMark();
    EXPECT_EQ(Fc().pfnCreate(&in, szOut), -1);
    EXPECT_EQ(FcCalls(), (Lines{create, kSetSpace1, "Delete dev=/dev/mapper/cache1 stat=(null)"}));
    EXPECT_TRUE(SyslogHas(mark, "fcache_create:<digits> failed to remove cache config /dev/md2"));
    EXPECT_STREQ(szOut, "keep");

    // When the create call itself fails there is nothing to take back: neither ConfigSet nor
    // Delete may follow.
    FcClear();
    FcFixture("fail ORVAFlashCacheCreate\n");
    EXPECT_EQ(Fc().pfnCreate(&in, szOut), -1);
    EXPECT_EQ(FcCalls(), (Lines{create}));
    EXPECT_STREQ(szOut, "keep");
    FreeConfig(pConf);
    ORVASpaceInfoFree(pSpace);
}

// Unload removes only the running cache, so its log holds a single Delete and no ConfigDelete.
// Load then builds the cache again from the stored configuration and, unlike create, does not
// store it a second time.
TEST(FlashCacheLayer, UnloadThenLoadFindsTheSsdSpaceByUuid)
{
    InstallFlashCache();
    CacheMap();
    ORVASPACEINFO *pSpace = MakeSpace("/dev/md2", "/volume1", ORVA_SPACE_TYPE_VOLUME, 3);
    VSPACE_LAYER_INPUT in = {const_cast<char *>("/dev/mapper/cachedev"), pSpace, nullptr};
    EXPECT_EQ(Fc().pfnUnload(&in), 0);
    EXPECT_EQ(FcCalls(true), (Lines{"Delete dev=/dev/mapper/cachedev stat=(null)"}));

    FcClear();
    // The stored path is stale on purpose: the SSD space has to be found by its uuid. u-md5 leads
    // to /dev/md5 of 100 GB, hence 104857600 KB in the create call, and /dev/old does not appear
    // in it.
    ORVAFLASHCACHECONF *pConf = MakeConfig("u-md5", "/dev/old", "u-md2", "/dev/md2", "/volume1");
    in = {const_cast<char *>("/dev/md2"), pSpace, pConf};
    char szOut[128] = {};
    EXPECT_EQ(Fc().pfnLoad(&in, szOut), 0);
    EXPECT_STREQ(szOut, "/dev/mapper/cachedev");
    EXPECT_EQ(FcCalls(), (Lines{std::string("Create ssd=/dev/md5 dev=/dev/md2 reserved=0 size=104857600 settings=") +
                                kSettingsHex + " cb=128"}));

    FcClear();
    free(pConf->szSsdUuid);
    // The input still points to this record, so the next load sees the new uuid. No space has it,
    // and the load stops before sizing anything or calling the library.
    pConf->szSsdUuid = strdup("u-md9");
    strcpy(szOut, "keep");
    size_t mark = SyslogMark();
    EXPECT_EQ(Fc().pfnLoad(&in, szOut), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x8100u);
    EXPECT_TRUE(SyslogHas(mark, "fcache_create:<digits> No SSD Cache space found, UUID: u-md9[<any>]"));
    EXPECT_TRUE(FcCalls(true).empty());
    EXPECT_STREQ(szOut, "keep");
    FreeConfig(pConf);
    ORVASpaceInfoFree(pSpace);
}

TEST(FlashCacheLayer, LoadWithoutAnySsdSpace)
{
    InstallFlashCache();
    // With only the volume in the map the search has no SSD space to compare with. That gives
    // another message than an unknown uuid, but the same error 0x8100.
    CacheMap(false);
    ORVAFLASHCACHECONF *pConf = Config1();
    ORVASPACEINFO *pSpace = MakeSpace("/dev/md2", "/volume1", ORVA_SPACE_TYPE_VOLUME, 3);
    VSPACE_LAYER_INPUT in = {const_cast<char *>("/dev/md2"), pSpace, pConf};
    char szOut[128] = {};
    size_t mark = SyslogMark();
    EXPECT_EQ(Fc().pfnLoad(&in, szOut), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x8100u);
    EXPECT_TRUE(SyslogHas(mark, "fcache_create:<digits> No SSD Cache found, [<any>]"));
    // A missing configuration is an error for load, 0x0D00, whereas create accepts it and does
    // nothing.
    in.pConfig = nullptr;
    EXPECT_EQ(Fc().pfnLoad(&in, szOut), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    FreeConfig(pConf);
    ORVASpaceInfoFree(pSpace);
}

// The SSD space (here one the map does not know: nothing to remove) goes
// between the cache and its configuration; the statistics are freed on
// every path once they were asked for.
TEST(FlashCacheLayer, DeleteTable)
{
    InstallFlashCache();
    // Leaves every SSD space out of the map, so /dev/md9 is unknown to it while /dev/md2 is known
    // as a volume. The table uses both as the SSD path in the statistics.
    CacheMap(false);
    ORVASPACEINFO *pSpace = MakeSpace("/dev/md2", "/volume1", ORVA_SPACE_TYPE_VOLUME, 3);
    const std::string statGet = "StatGet mode=6 zero=0,0 key=/dev/mapper/cachedev ref=(null)";
    const std::string del = "Delete dev=/dev/mapper/cachedev stat=/dev/md9";
    const std::string cfgDel = "ConfigDelete mode=5 zero=0,0 key=(null) ref=/volume1";
    // The expected calls show how far each case gets. Statistics that were not obtained are not
    // freed, and a failed Delete leaves the configuration in place. An SSD path that belongs to a
    // volume is turned down after the cache is deleted but before ConfigDelete, so the
    // configuration stays there too.
    struct Case {
        const char *szName;
        std::string fixture;
        int result;
        Lines calls;
    } cases[] = {
        {"deleted", "stat /dev/mapper/cachedev /dev/md9\n", 0, {statGet, del, cfgDel, "StatFree"}},
        {"no statistics", "", -1, {statGet}},
        {"statistics failing", "fail ORVAFlashCacheStatGet\n", -1, {statGet}},
        {"delete failing", "stat /dev/mapper/cachedev /dev/md9\nfail ORVAFlashCacheDelete\n", -1,
         {statGet, del, "StatFree"}},
        {"SSD path of a volume", "stat /dev/mapper/cachedev /dev/md2\n", -1,
         {statGet, "Delete dev=/dev/mapper/cachedev stat=/dev/md2", "StatFree"}},
        {"config delete failing", "stat /dev/mapper/cachedev /dev/md9\nfail ORVAFlashCacheConfigDelete\n", -1,
         {statGet, del, cfgDel, "StatFree"}},
    };
    // Records its calls, so the check after the loop can show that no case touched an array, not
    // even the one whose statistics name the volume's own /dev/md2.
    InstallFakeProgram("/sbin/mdadm");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.szName);
        FcFixture(c.fixture);
        FcClear();
        VSPACE_LAYER_INPUT in = {const_cast<char *>("/dev/mapper/cachedev"), pSpace, nullptr};
        EXPECT_EQ(Fc().pfnDelete(&in), c.result);
        EXPECT_EQ(FcCalls(), c.calls);
    }
    EXPECT_TRUE(FakeProgramCalls("/sbin/mdadm").empty());
    EXPECT_NE(ReadFile("/tmp/space/space_mapping.xml").find("/dev/md2"), std::string::npos);
    ORVASpaceInfoFree(pSpace);
}

TEST(FlashCacheLayer, ReferenceChangeFlags)
{
    InstallFlashCache();
    FcFixture("conf u-md4 /dev/md4 u-md2 /dev/md2 /volume1\nconf u-md5 /dev/md5 u-md3 /dev/md3 /volume2\n");
    ORVASPACEINFO *pSpace = MakeSpace("/dev/md3", "/volume2", ORVA_SPACE_TYPE_VOLUME, 2);
    // The configuration is searched by the uuid of the space's RAID, so the space needs an array
    // with u-md3. Once pushed, the array belongs to the space's list and is not freed on its own.
    RAID_INFO *pArray = ORVARaidInfoAlloc();
    strcpy(pArray->szPath, "/dev/md3");
    strcpy(pArray->szUuid, "u-md3");
    ORVARaidListPush(&pSpace->pRaidList, pArray);
    auto change = [&](uint32_t flags, const char *szNewRef) {
        VSPACE_REFERENCE_CHANGE ch = {flags, pSpace, nullptr, nullptr, const_cast<char *>(szNewRef)};
        return Fc().pfnReferenceChange(&ch);
    };
    // Flags 0 are refused, while 4 succeeds without a library call. Flag 1 changes the reference
    // and needs the new one; flag 2 changes the RAID uuid.
    EXPECT_EQ(change(0, "/volume9"), -1);
    EXPECT_EQ(change(4, "/volume9"), 0);
    EXPECT_TRUE(FcCalls().empty());
    EXPECT_EQ(change(1, nullptr), -1);
    EXPECT_EQ(FcCalls().back(), "ConfigFree");
    EXPECT_EQ(Fc().pfnReferenceChange(nullptr), -1);

    // Only this space's configuration changes, though the set holds two.
    FcClear();
    // The settings of the second record run from 0x11 to 0x20 and those of the first from 0x01 to
    // 0x10. The expected ConfigSet line thus proves that the second record was written back with
    // nothing but its reference changed.
    EXPECT_EQ(change(1, "/volume9"), 0);
    EXPECT_EQ(FcCalls(), (Lines{"ConfigGet key=(null)", "ConfSearch mode=2 zero=0,0 key=u-md3 ref=(null)",
                                "ConfigSet ssduuid=u-md5 ssd=/dev/md5 raid=u-md3 dev=/dev/md3 ref=/volume9 "
                                "settings=1112131415161718191a1b1c1d1e1f20",
                                "ConfigFree"}));
    // A RAID-uuid change needs both uuids.
    FcClear();
    // Only the old uuid is given. The change fails, yet the last call is ConfigFree: the set is
    // released on the error path as well.
    VSPACE_REFERENCE_CHANGE ch = {2, pSpace, const_cast<char *>("u-md3"), nullptr, nullptr};
    EXPECT_EQ(Fc().pfnReferenceChange(&ch), -1);
    EXPECT_EQ(FcCalls().back(), "ConfigFree");
    ORVASpaceInfoFree(pSpace);
}

namespace {

// A member disk carrying the version-4 block of an SSD cache that caches
// the space of uuid u-md2 (fields laid out by hand).
std::string SsdBlockDisk()
{
    // The image is zero-filled, so each text field ends at the first untouched byte. The block
    // begins 20480 bytes into the disk, and replacing exactly as many bytes as are written keeps
    // the image at 40 KB.
    std::string img(40 * 1024, '\0');
    const size_t at = 20480;
    auto text = [&](size_t off, const std::string &s) { img.replace(at + off, s.size(), s); };
    auto be32 = [&](size_t off, uint32_t v) {
        // Writes the highest byte first whatever the byte order of the host: 4 becomes 00 00 00
        // 04.
        img.replace(at + off, 4, {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                                  static_cast<char>(v)});
    };
    text(0, "ORVATECH_SUPER_BLOCK");
    be32(64, 4);
    be32(68, 8);
    text(72, "u-md2");
    text(328, "ssd-uuid-1");
    be32(1364, 1);
    text(1368, "u-md4");
    return img;
}

// Reads the 256-byte field at offset 72 of the block, the one SsdBlockDisk fills with u-md2, and
// cuts it at the first zero byte.
std::string Reference(const std::string &disk)
{
    std::string ref = ReadFile(disk).substr(20480 + 72, 256);
    return ref.substr(0, ref.find('\0'));
}

}  // namespace

TEST(FlashCacheLayer, RaidUuidChangeRewritesTheSsdBlock)
{
    InstallFlashCache();
    CacheMap();
    CacheLine();
    // hdd and hde are the disks of the SSD array md4, and the block lies on the whole disk, not on
    // the partitions hdd5 and hde5. Both copies are checked, since a change on one member alone
    // would leave them disagreeing.
    WriteFile("/dev/hdd", SsdBlockDisk());
    WriteFile("/dev/hde", SsdBlockDisk());
    FcFixture("conf u-md4 /dev/md4 u-md2 /dev/md2 /volume1\nstat /dev/mapper/cachedev /dev/md4\n");
    ORVASPACEINFO *pSpace = MakeSpace("/dev/md2", "/volume1", ORVA_SPACE_TYPE_VOLUME, 2);
    VSPACE_REFERENCE_CHANGE ch = {2, pSpace, const_cast<char *>("u-md2"), const_cast<char *>("u-md7"), nullptr};
    EXPECT_EQ(Fc().pfnReferenceChange(&ch), 0);
    EXPECT_EQ(Reference("/dev/hdd"), "u-md7");
    EXPECT_EQ(Reference("/dev/hde"), "u-md7");
    // The order matters. The configuration is found under the old uuid, and the statistics of the
    // layer path from CacheLine name the SSD space, /dev/md4. The record is stored under u-md7
    // before the one under u-md2 is deleted, so there is no moment without a stored configuration.
    // The statistics and the set are both freed.
    EXPECT_EQ(FcCalls(), (Lines{"ConfigGet key=(null)", "ConfSearch mode=2 zero=0,0 key=u-md2 ref=(null)",
                                "StatGet mode=6 zero=0,0 key=/dev/mapper/cachedev ref=(null)", "StatFree",
                                "ConfigSet ssduuid=u-md4 ssd=/dev/md4 raid=u-md7 dev=/dev/md2 ref=/volume1 "
                                "settings=0102030405060708090a0b0c0d0e0f10",
                                "ConfigDelete mode=2 zero=0,0 key=u-md2 ref=(null)", "ConfigFree"}));
    ORVASpaceInfoFree(pSpace);
}

TEST(FlashCacheLayer, SmallOperations)
{
    InstallFlashCache();
    const VSPACE_LAYER_IMPLEMENT &row = Fc();
    // The row has no online resize, so a caller has to test this pointer before using it.
    EXPECT_EQ(row.pfnOnlineResize, nullptr);
    EXPECT_EQ(row.pfnInit(1), 0);
    // With fFirst set, types 1 and 2 are accepted without a configuration and type 4 is refused
    // even with one. Otherwise actions 0, 2 and 4 are refused without a configuration, 2 and 4 are
    // accepted with one, and 1 and 11 do not need it. Type 8 is refused for action 3 despite its
    // configuration.
    struct CanDo {
        uint32_t type, action, fFirst;
        bool fConfig;
        int expected;
    } canDo[] = {
        {1, 0, 1, false, 1}, {2, 0, 1, false, 1}, {4, 0, 1, true, 0},  {8, 3, 0, true, 0},
        {1, 0, 0, false, 0}, {1, 2, 0, false, 0}, {1, 4, 0, false, 0}, {1, 2, 0, true, 1},
        {2, 4, 0, true, 1},  {1, 1, 0, false, 1}, {1, 11, 0, false, 1},
    };
    int one = 1;
    for (const CanDo &c : canDo) {
        // The configuration is a pointer to a plain int, so these cases hold only as long as the
        // check asks whether the pointer is set and does not read a record through it. The order
        // of the fields also differs from that of the table.
        VSPACE_CAN_DO_INPUT in = {c.type, c.fConfig ? &one : nullptr, c.action, c.fFirst};
        EXPECT_EQ(row.pfnCanDo(&in), c.expected) << c.type << " " << c.action << " " << c.fFirst << " " << c.fConfig;
    }
    EXPECT_EQ(row.pfnCanDo(nullptr), 0);
    WriteFile("/etc.defaults/orvainfo.conf", "support_ssd_cache=\"yes\"\n");
    EXPECT_EQ(row.pfnSupported(), 1);
    WriteFile("/etc.defaults/orvainfo.conf", "support_ssd_cache=\"no\"\n");
    EXPECT_EQ(row.pfnSupported(), 0);

    // The set and a search in it.
    FcFixture("conf u-md4 /dev/md4 u-md2 /dev/md2 /volume1\nconf u-md5 /dev/md5 u-md3 /dev/md3 /volume2\n"
              "stat /dev/md2 /dev/md4\n");
    // The caller owns the set and returns it through pfnConfigFree. The searches run before that,
    // while the set they look in still exists.
    void *pSet = row.pfnConfigGet();
    ASSERT_NE(pSet, nullptr);
    void *pFound = nullptr;
    VSPACE_CONF_SEARCH search = {const_cast<char *>("u-md3"), nullptr, pSet};
    EXPECT_EQ(row.pfnConfigSearch(&search, &pFound), 1);
    ASSERT_NE(pFound, nullptr);
    EXPECT_STREQ(static_cast<ORVAFLASHCACHECONF *>(pFound)->szReference, "/volume2");
    search.szUuid = const_cast<char *>("u-md9");
    EXPECT_EQ(row.pfnConfigSearch(&search, &pFound), 0);
    // A null uuid counts as not found, 0, and not as an error.
    search.szUuid = nullptr;
    EXPECT_EQ(row.pfnConfigSearch(&search, &pFound), 0);
    row.pfnConfigFree(pSet);
    row.pfnConfigFree(nullptr);
    EXPECT_EQ(FcCalls().back(), "ConfigFree");

    // Alive: the statistics of the space's path.
    ORVASPACEINFO *pSpace = MakeSpace("/dev/md2", "/volume1", ORVA_SPACE_TYPE_VOLUME, 3);
    // The layer path is null here: the check uses the path of the space, /dev/md2, for which the
    // fixture has statistics.
    VSPACE_LAYER_INPUT in = {nullptr, pSpace, nullptr};
    int fAlive = 0;
    EXPECT_EQ(row.pfnAliveCheck(&in, &fAlive), 0);
    EXPECT_EQ(fAlive, 1);
    EXPECT_EQ(FcCalls().back(), "StatFree");
    // The fixture has no statistics for /dev/md3, so the check fails and leaves the flag at the 0
    // set here.
    strcpy(pSpace->szPath, "/dev/md3");
    fAlive = 0;
    size_t mark = SyslogMark();
    EXPECT_EQ(row.pfnAliveCheck(&in, &fAlive), -1);
    EXPECT_TRUE(SyslogHas(mark, "fcache_ops:<digits> no flashcache found for space [/dev/md3]"));
    EXPECT_EQ(fAlive, 0);
    ORVASpaceInfoFree(pSpace);
}

// Nothing is installed here, so the library itself cannot be opened, which is recorded as 0x0900.
// A library that opens but lacks a symbol gives 0x8000 instead, as the parameterized test below
// expects.
TEST(FlashCacheLayer, NoLibrary)
{
    ORVASPACEINFO *pSpace = MakeSpace("/dev/md2", "/volume1", ORVA_SPACE_TYPE_VOLUME, 3);
    VSPACE_LAYER_INPUT in = {const_cast<char *>("/dev/mapper/cachedev"), pSpace, nullptr};
    size_t mark = SyslogMark();
    EXPECT_EQ(Fc().pfnUnload(&in), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0900u);
    EXPECT_TRUE(SyslogHas(mark, "fcache_delete:<digits> Failed to dlopen [ORVAFlashCacheDelete] of "
                                "[/lib/liborvaflashcache.so]"));
    EXPECT_EQ(Fc().pfnConfigGet(), nullptr);
    EXPECT_EQ(OLIBCErrGet(), 0x0900u);
    ORVASpaceInfoFree(pSpace);
}

// Each variant of the stand-in lacks one symbol; an operation that needs it
// fails (or, for the memory questions, falls back to the device bound)
// with the lookup logged and 0x8000 recorded.
class FlashCacheMissingSymbol : public testing::TestWithParam<const char *> {};

TEST_P(FlashCacheMissingSymbol, IsLoggedAndFails)
{
    const std::string symbol = GetParam();
    InstallFlashCache(symbol);
    // An empty file sets no max_cache_gb, so the fallback size of the two memory symbols is the
    // full 200 GB of md4.
    WriteFile("/etc.defaults/orvainfo.conf", "");
    MdSizes();
    CacheLine();
    FcFixture("conf u-md4 /dev/md4 u-md2 /dev/md2 /volume1\nstat /dev/mapper/cachedev /dev/md9\n");
    ORVASPACEINFO *pSpace = MakeSpace("/dev/md2", "/volume1", ORVA_SPACE_TYPE_VOLUME, 2);
    ORVAFLASHCACHECONF *pConf = Config1();
    char szOut[128] = "keep";
    VSPACE_LAYER_INPUT create = {const_cast<char *>("/dev/md2"), pSpace, pConf};
    VSPACE_LAYER_INPUT layer = {const_cast<char *>("/dev/mapper/cachedev"), pSpace, nullptr};
    // Maps each symbol to an operation that needs it, and only the one looked up is run. Each
    // returns -1 when the outcome is the expected one. For the two memory questions the result is
    // turned round, since there create has to succeed without the symbol.
    const std::map<std::string, std::function<int()>> ops = {
        {"ORVAFlashCacheCreate", [&] { return Fc().pfnCreate(&create, szOut); }},
        {"ORVAFlashCacheConfigSet", [&] { return Fc().pfnCreate(&create, szOut); }},
        {"ORVAFlashCacheDelete", [&] { return Fc().pfnUnload(&layer); }},
        {"ORVAFlashCacheStatGet", [&] { return Fc().pfnDelete(&layer); }},
        {"ORVAFlashCacheConfigDelete", [&] { return Fc().pfnDelete(&layer); }},
        {"ORVAFlashCacheConfigGet", [&] { return Fc().pfnConfigGet() == nullptr ? -1 : 0; }},
        {"ORVAFlashCacheConfigFree",
         [&] {
             // A reference change gets the set, searches it, stores the record and frees the set,
             // so it needs ConfigFree as well as ConfSearch and serves for both symbols.
             VSPACE_REFERENCE_CHANGE ch = {1, pSpace, nullptr, nullptr, const_cast<char *>("/volume9")};
             return Fc().pfnReferenceChange(&ch);
         }},
        {"ORVAFlashCacheConfSearch",
         [&] {
             VSPACE_REFERENCE_CHANGE ch = {1, pSpace, nullptr, nullptr, const_cast<char *>("/volume9")};
             return Fc().pfnReferenceChange(&ch);
         }},
        // No statistics are given here, so none is left unfreed.
        {"ORVAFlashCacheStatFree",
         [&] {
             FcFixture("");
             ORVASPACEINFO *pList = nullptr;
             VSPACE_SSD_CACHE_QUERY q = {const_cast<char *>("/volume1"), nullptr, nullptr};
             return ORVASpaceSsdCacheInfoGet(&q, &pList);
         }},
        {"ORVAFlashCacheRamNeedGet", [&] { return Fc().pfnCreate(&create, szOut) == 0 ? -1 : 0; }},
        {"ORVAFlashCacheCountByMemSize", [&] { return Fc().pfnCreate(&create, szOut) == 0 ? -1 : 0; }},
    };
    size_t mark = SyslogMark();
    // Cleared so that the 0x8000 checked below can only come from the operation.
    OLIBCErrSet(0);
    EXPECT_EQ(ops.at(symbol)(), -1);
    EXPECT_TRUE(SyslogHas(mark, "<any>:<digits> Failed to dlopen [" + symbol + "] of [/lib/liborvaflashcache.so]"));
    if (symbol == "ORVAFlashCacheRamNeedGet" || symbol == "ORVAFlashCacheCountByMemSize") {
        EXPECT_EQ(CreatedSize(), "209715200");
    } else {
        EXPECT_EQ(OLIBCErrGet(), 0x8000u);
        // Nothing made or removed once a symbol is missing.
        for (const std::string &line : FcCalls()) {
            // Holds even when only ConfigSet is missing: create must look up its symbols before it
            // makes the cache. rfind with position 0 matches only at the start of a line, so
            // "ConfigDelete" does not count as "Delete".
            EXPECT_EQ(line.rfind("Create", 0), std::string::npos) << line;
            EXPECT_EQ(line.rfind("Delete", 0), std::string::npos) << line;
        }
    }
    FreeConfig(pConf);
    ORVASpaceInfoFree(pSpace);
}

INSTANTIATE_TEST_SUITE_P(Symbols, FlashCacheMissingSymbol,
                         testing::Values("ORVAFlashCacheCreate", "ORVAFlashCacheDelete", "ORVAFlashCacheStatGet",
                                         "ORVAFlashCacheStatFree", "ORVAFlashCacheConfigGet",
                                         "ORVAFlashCacheConfigSet", "ORVAFlashCacheConfigDelete",
                                         "ORVAFlashCacheConfSearch", "ORVAFlashCacheConfigFree",
                                         "ORVAFlashCacheRamNeedGet", "ORVAFlashCacheCountByMemSize"));

TEST(SpaceSsdCacheInfoGet, ByReferenceSpacePathOrSsdPath)
{
    InstallFlashCache();
    CacheMap();
    CacheLine();
    FcFixture("stat /dev/mapper/cachedev /dev/md4\n");
    VSPACE_SSD_CACHE_QUERY queries[] = {
        {const_cast<char *>("/volume1"), nullptr, nullptr},
        {nullptr, const_cast<char *>("/dev/md2"), nullptr},
        {nullptr, nullptr, const_cast<char *>("/dev/md4")},
    };
    // The reference and the space path lead through the layer path to the statistics, which name
    // /dev/md4. The SSD path names the space directly, so that query makes no library call. md5 is
    // a cache too, but it must not appear in the list.
    for (const VSPACE_SSD_CACHE_QUERY &q : queries) {
        FcClear();
        ORVASPACEINFO *pList = nullptr;
        ASSERT_EQ(ORVASpaceSsdCacheInfoGet(&q, &pList), 0);
        EXPECT_EQ(Paths(pList), (std::vector<std::string>{"/dev/md4"}));
        EXPECT_EQ(pList->spaceType, static_cast<uint32_t>(ORVA_SPACE_TYPE_CACHE));
        ORVASpaceInfoFree(pList);
        const Lines expected = q.szSsdPath != nullptr
                                   ? Lines{}
                                   : Lines{"StatGet mode=6 zero=0,0 key=/dev/mapper/cachedev ref=(null)", "StatFree"};
        EXPECT_EQ(FcCalls(), expected);
    }
}

TEST(SpaceSsdCacheInfoGet, Failures)
{
    InstallFlashCache();
    // The map alone gives the volume no FCACHE layer, because CacheLine is called only further
    // down. The first lookup therefore fails without asking the library.
    CacheMap();
    ORVASPACEINFO *pList = nullptr;
    VSPACE_SSD_CACHE_QUERY byRef = {const_cast<char *>("/volume1"), nullptr, nullptr};
    size_t mark = SyslogMark();
    // No FCACHE layer on the space.
    EXPECT_EQ(ORVASpaceSsdCacheInfoGet(&byRef, &pList), -1);
    EXPECT_TRUE(SyslogHas(mark, "space_ssd_cache_info_get:<digits> failed to get layer path of [/volume1] or []<any>"));
    EXPECT_TRUE(FcCalls().empty());

    CacheLine();
    // A failed StatGet hands over no statistics, so no StatFree may follow; the next step, where
    // they were obtained, does expect one.
    FcFixture("fail ORVAFlashCacheStatGet\n");
    EXPECT_EQ(ORVASpaceSsdCacheInfoGet(&byRef, &pList), -1);
    EXPECT_EQ(FcCalls(), (Lines{"StatGet mode=6 zero=0,0 key=/dev/mapper/cachedev ref=(null)"}));

    // An SSD path no space has: the statistics are still freed.
    FcClear();
    FcFixture("stat /dev/mapper/cachedev /dev/md9\n");
    EXPECT_EQ(ORVASpaceSsdCacheInfoGet(&byRef, &pList), -1);
    EXPECT_TRUE(SyslogHas(
        mark, "space_ssd_cache_info_get:<digits> failed to get SSD space [/dev/md9] of flashcache, ret=0"));
    EXPECT_EQ(FcCalls(), (Lines{"StatGet mode=6 zero=0,0 key=/dev/mapper/cachedev ref=(null)", "StatFree"}));
    // None of the failed lookups may leave a list behind that the caller would have to free.
    EXPECT_EQ(pList, nullptr);

    // A query needs at least one of its three fields; with none set it is refused as a bad
    // argument, 0x0D00.
    VSPACE_SSD_CACHE_QUERY none = {nullptr, nullptr, nullptr};
    EXPECT_EQ(ORVASpaceSsdCacheInfoGet(&none, &pList), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_EQ(ORVASpaceSsdCacheInfoGet(&byRef, nullptr), -1);
}
