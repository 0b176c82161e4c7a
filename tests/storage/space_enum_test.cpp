// The space enumeration: the map's spaces with their live arrays and sizes,
// pools fanned out into their logical volumes, the building files merged
// in, the filter, the layer devices.
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "sandbox/disk_harness.h"
#include "storage/space_enum_fixture.h"

using namespace orvatest;

// Filters are written with designated fields; the others are null.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

// Other tests edit this text by search, so its wording matters: one swaps the 15 characters of the
// status attribute, another erases the whole /volume2 element. The total_size value returns as the
// pool's expected size, and the raid uuid as the uuid of the array in each record.
const std::string kPool1 =
    "<space path=\"/dev/vg1\" reference=\"@storage_pool\" ><device>"
    "<lvm path=\"/dev/vg1\" uuid=\"vg-uuid-1\" designed_pv_counts=\"1\" status=\"normal\" total_size=\"5000000000\" "
    "free_size=\"1000\" pe_size=\"4194304\"><raids>"
    "<raid path=\"/dev/md2\" uuid=\"u-md2\" level=\"raid5\" version=\"1.2\"></raid></raids></lvm></device>"
    "<reference><volumes>"
    "<volume path=\"/volume1\" dev_path=\"/dev/vg1/volume_1\"></volume>"
    "<volume path=\"/volume2\" dev_path=\"/dev/vg1/volume_2\"></volume></volumes>"
    "<iscsitrgs><iscsitrg path=\"iqn.2000-01.com.example:target-1\" dev_path=\"/dev/vg1/iscsi_0\"></iscsitrg>"
    "</iscsitrgs></reference></space>\n";

// The pool with its array and three logical volumes of 8, 12 and 16 MiB.
void LayPool1()
{
    // Members on partition 5 below a volume group are what make these records device type 1 with
    // fault tolerance 1.
    LiveArray(2, {"hdb5", "hdc5"});
    MkdirP("/dev/mapper");
    // The three sizes differ so that a volume given another one's size shows up in the checks.
    const std::vector<std::pair<std::string, uint64_t>> lvs = {
        {"volume_1", 8}, {"volume_2", 12}, {"iscsi_0", 16}};
    for (const auto &[name, mib] : lvs) {
        // The shift turns MiB into bytes, so 8 becomes 8388608. The node carries the device-mapper
        // name vg1-volume_1, while the map says /dev/vg1/volume_1; the enumeration has to get from
        // one to the other to find the size.
        MakeImage("/tmp/img-" + name, mib << 20);
        LoopAttach("/tmp/img-" + name, "/dev/mapper/vg1-" + name);
    }
}

// Clears the out pointer first, because the enumeration refuses one that already holds a list. The
// caller must have freed its earlier list, or the only pointer to it is lost here.
int Enum(const ORVASPACEFILTER *pFilter, ORVASPACEINFO **ppList)
{
    *ppList = nullptr;
    return ORVASpaceInfoEnum(pFilter, ppList);
}

}  // namespace

// Goes through the failures in the order the enumeration meets them: bad parameters, an unreadable
// map, then an unreadable building file. Each must return -1 without handing out a list, whereas a
// root with no map at all is an empty result of 0.
TEST(SpaceInfoEnum, EmptyRootAndFailures)
{
    PortConfig();
    ORVASPACEINFO *pList = nullptr;
    EXPECT_EQ(ORVASpaceInfoEnum(nullptr, &pList), 0);
    EXPECT_EQ(pList, nullptr);

    // An out pointer that is not null counts as a bad parameter. The record must come back
    // untouched, since the caller still owns it and frees it below.
    ORVASPACEINFO *pHeld = ORVASpaceInfoAlloc();
    ORVASPACEINFO *pSame = pHeld;
    size_t mark = SyslogMark();
    // Resets the error code so that the 0x0D00 read afterwards can only come from this call.
    OLIBCErrSet(0);
    EXPECT_EQ(ORVASpaceInfoEnum(nullptr, &pHeld), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_EQ(pHeld, pSame);
    EXPECT_TRUE(SyslogHas(mark, "space_info_enum:<digits> Bad parameters"));
    ORVASpaceInfoFree(pHeld);

    // The XML stops in the middle of a tag. Two log lines are expected, one from the map parser
    // with the file name and one from the enumeration that passes the failure on.
    WriteFile("/tmp/space/space_mapping.xml", "<?xml version=\"1.0\"?>\n<spaces><space path=\"/dev/md2\"\n");
    mark = SyslogMark();
    EXPECT_EQ(ORVASpaceInfoEnum(nullptr, &pList), -1);
    EXPECT_EQ(pList, nullptr);
    EXPECT_TRUE(SyslogHas(mark, "space_map_list_get:<digits> failed to parse spaces of /tmp/space/space_mapping.xml"));
    EXPECT_TRUE(SyslogHas(mark, "space_info_enum:<digits> Failed to enum spaces from mapping file"));

    // A live builder's empty file fails the whole call; the map list built
    // first is freed (the sanitizer reports a leak otherwise).
    LiveArray(4, {"hdb3", "hdc3"});
    WriteMap(MapArraySpace("md4", "/volume2"));
    // Written directly because WriteBuildingFile would put a pid line in front and the file would
    // not be empty. The process id in the name is what marks the builder as alive.
    WriteFile("/tmp/space/space_building_" + std::to_string(getpid()) + "_1", "");
    mark = SyslogMark();
    EXPECT_EQ(ORVASpaceInfoEnum(nullptr, &pList), -1);
    EXPECT_EQ(pList, nullptr);
    EXPECT_TRUE(SyslogHas(mark, "space_info_enum:<digits> Failed to enum spaces from building file"));
}

// One map space becomes four records: the volumes, then the iSCSI target, then the pool itself at
// the end. The round count serves the two ways of releasing them, as a whole list and one by one.
TEST(SpaceInfoEnum, PoolFansOutIntoItsVolumesSharingOneGroup)
{
    PortConfig();
    LayPool1();
    WriteMap(kPool1);
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round);
        ORVASPACEINFO *pList = nullptr;
        ASSERT_EQ(Enum(nullptr, &pList), 4);
        EXPECT_EQ(Paths(pList), (std::vector<std::string>{"/dev/vg1/volume_1", "/dev/vg1/volume_2", "/dev/vg1/iscsi_0",
                                                          "/dev/vg1"}));
        // The records are collected up front because splitting them out later changes the links of
        // the list.
        std::vector<ORVASPACEINFO *> recs;
        for (ORVASPACEINFO *p = pList; p != nullptr; p = p->pNext) {
            recs.push_back(p);
        }
        const std::vector<uint32_t> types = {1, 1, 2, 4};
        // The pool record carries its own path as reference, not the "@storage_pool" written in
        // the map.
        const std::vector<std::string> refs = {"/volume1", "/volume2", "iqn.2000-01.com.example:target-1", "/dev/vg1"};
        // The volume sizes come from the loop devices, the pool size from the total_size attribute
        // of the map.
        const std::vector<uint64_t> sizes = {8ull << 20, 12ull << 20, 16ull << 20, 5000000000ull};
        for (size_t i = 0; i < recs.size(); i++) {
            EXPECT_EQ(recs[i]->spaceType, types[i]) << i;
            EXPECT_STREQ(recs[i]->szReference, refs[i].c_str());
            EXPECT_EQ(recs[i]->ullSize, sizes[i]) << i;
            EXPECT_STREQ(recs[i]->szPoolPath, "/dev/vg1");
            EXPECT_EQ(recs[i]->devType, 1u) << i;
            EXPECT_EQ(recs[i]->faultTolerance, 1u) << i;
            EXPECT_EQ(recs[i]->diskContainer, 2u) << i;
            EXPECT_EQ(recs[i]->status.status, 1u);
            ASSERT_NE(recs[i]->pRaidList, nullptr);
            EXPECT_STREQ(recs[i]->pRaidList->pInfo->szUuid, "u-md2");
        }
        ORVAVGINFO *pShared = recs[0]->pVgInfo;
        ASSERT_NE(pShared, nullptr);
        EXPECT_EQ(recs[1]->pVgInfo, pShared);
        EXPECT_EQ(recs[2]->pVgInfo, pShared);
        // Only the three logical volumes hold this group. The pool has a separate copy, so freeing
        // the pool does not touch the count.
        EXPECT_EQ(pShared->refCount, 3u);
        ASSERT_NE(recs[3]->pVgInfo, nullptr);
        EXPECT_NE(recs[3]->pVgInfo, pShared);
        EXPECT_STREQ(recs[3]->pVgInfo->szUUID, "vg-uuid-1");
        if (round == 0) {
            ORVASpaceInfoFree(pList);
        } else {
            // Split out and freed one by one in another order: the shared
            // group goes with the last holder, exactly once.
            for (int i : {1, 3, 0, 2}) {
                // The order covers a middle record, the last, the head and finally the only one
                // left, so the list head must be updated through the pointer. A record has to be
                // split out before it is freed, because freeing a record also frees what follows
                // it, as round 0 relies on.
                ASSERT_EQ(ORVASpaceSplitFromList(&pList, recs[i]), recs[i]);
                ORVASpaceInfoFree(recs[i]);
            }
            EXPECT_EQ(pList, nullptr);
        }
    }
}

TEST(SpaceInfoEnum, GroupNotNormalMarksOnlyThePool)
{
    PortConfig();
    LayPool1();
    std::string pool = kPool1;
    // 15 is the length of status="normal", quotes included. The replacement is one character
    // longer, which a string replace allows.
    pool.replace(pool.find("status=\"normal\""), 15, "status=\"crashed\"");
    WriteMap(pool);
    ORVASPACEINFO *pList = nullptr;
    ASSERT_EQ(Enum(nullptr, &pList), 4);
    std::vector<uint32_t> flags;
    for (const ORVASPACEINFO *p = pList; p != nullptr; p = p->pNext) {
        flags.push_back(p->status.flags);
    }
    // Flag 4 is the one for a group that is not normal. Only the last record, the pool, gets it;
    // its volumes keep 0.
    EXPECT_EQ(flags, (std::vector<uint32_t>{0, 0, 0, 4}));
    ORVASpaceInfoFree(pList);
}

// All rows run against one layout of six records: a pool with a volume and an iSCSI target, a
// volume on md4, an SSD cache on md6 and a USB disk. Each row checks both the returned count and
// the paths in map order.
TEST(SpaceInfoEnum, FilterTable)
{
    PortConfig();
    LayPool1();
    LiveArray(4, {"hde3", "hdf3"});
    LiveArray(6, {"hdd3"}, 1ull << 30, 1);
    MakeImage("/tmp/img-sdc", 32ull << 20);
    LoopAttach("/tmp/img-sdc", "/dev/sdc1");
    std::string pool = kPool1;
    // Takes /volume2 out of the pool because md4 uses that reference below. The logical volume's
    // device stays attached, but without a map entry it yields no record.
    pool.erase(pool.find("<volume path=\"/volume2\""), std::string("<volume path=\"/volume2\" dev_path=\"/dev/vg1/volume_2\"></volume>").size());
    WriteMap(pool + MapArraySpace("md4", "/volume2") + MapArraySpace("md6", "@ssd_cache:u-md4", "raid1") +
             "<space path=\"/dev/sdc1\" reference=\"/volumeUSB1\" ><device></device><reference>"
             "<volume path=\"/volumeUSB1\" dev_path=\"/dev/sdc1\"/></reference></space>\n");
    // The line is found by the array uuid u-md4. It supplies the cache device that the "layer
    // device" row searches for and the snapshot origin checked after the table.
    WriteFile("/tmp/vspace_layer.status",
              "u-md4=\"SPACE:/dev/md4,FCACHE:/dev/mapper/cachedev_0,SNAPSHOT_ORG:/dev/mapper/vol2-origin,"
              "REFERENCE:/volume2\"\n");

    // The filter holds pointers, with null for no condition, so these values must outlive the
    // table. The type values are bits: 3 asks for volumes (1) and iSCSI targets (2) together.
    uint32_t t1 = 1, t3 = 3, t4 = 4, t8 = 8, s1 = 1, s3 = 3;
    const std::vector<std::string> kAll = {"/dev/vg1/volume_1", "/dev/vg1/iscsi_0", "/dev/vg1", "/dev/md4", "/dev/md6",
                                           "/dev/sdc1"};
    const std::vector<std::string> kPoolAll = {"/dev/vg1/volume_1", "/dev/vg1/iscsi_0", "/dev/vg1"};
    struct Case {
        const char *szName;
        ORVASPACEFILTER filter;
        std::vector<std::string> paths;
    };
    // A disk filter compares whole disks for a single-disk space, so /dev/sdc3 finds /dev/sdc1. A
    // member such as /dev/hdc5 finds every record over its array, the pool and its volumes alike.
    // The cache is found by the part of its reference after "@ssd_cache:". A pool is left out of
    // both reference and pool path matches, although its own fields hold /dev/vg1.
    const std::vector<Case> cases = {
        {"none", {}, kAll},
        {"types 4", {.pTypes = &t4}, {"/dev/vg1"}},
        {"types 3", {.pTypes = &t3}, {"/dev/vg1/volume_1", "/dev/vg1/iscsi_0", "/dev/md4", "/dev/sdc1"}},
        {"types 1", {.pTypes = &t1}, {"/dev/vg1/volume_1", "/dev/md4", "/dev/sdc1"}},
        {"types 8", {.pTypes = &t8}, {"/dev/md6"}},
        {"layer device", {.szPath = "/dev/mapper/cachedev_0"}, {"/dev/md4"}},
        {"path", {.szPath = "/dev/vg1/iscsi_0"}, {"/dev/vg1/iscsi_0"}},
        {"disk of a single-disk space", {.szDisk = "/dev/sdc3"}, {"/dev/sdc1"}},
        {"disk of an array", {.szDisk = "/dev/hdc5"}, kPoolAll},
        {"reference", {.szReference = "/volume1"}, {"/dev/vg1/volume_1"}},
        {"reference of the cache", {.szReference = "u-md4"}, {"/dev/md6"}},
        {"reference never a pool", {.szReference = "/dev/vg1"}, {}},
        {"array path", {.szArrayPath = "/dev/md4"}, {"/dev/md4"}},
        {"pool path", {.szPoolPath = "/dev/vg1"}, {"/dev/vg1/volume_1", "/dev/vg1/iscsi_0"}},
        // Logical-volume records are filtered before they get the shared
        // group, so only the pool passes a group filter.
        {"group path", {.szVgPath = "/dev/vg1"}, {"/dev/vg1"}},
        {"group uuid", {.szVgUuid = "vg-uuid-1"}, {"/dev/vg1"}},
        {"status 1", {.pStatus = &s1}, kAll},
        {"status 3", {.pStatus = &s3}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.szName);
        ORVASPACEINFO *pList = nullptr;
        EXPECT_EQ(Enum(&c.filter, &pList), static_cast<int>(c.paths.size()));
        EXPECT_EQ(Paths(pList), c.paths);
        // Rows that match nothing pass a null list here.
        ORVASpaceInfoFree(pList);
    }

    // The layer devices of the status line; sizes of the devices.
    ORVASPACEINFO *pList = nullptr;
    ASSERT_EQ(ORVASpaceInfoGet("/dev/md4", &pList), 1);
    EXPECT_STREQ(pList->szSnapOriginDev, "/dev/mapper/vol2-origin");
    // The status line names both a cache device and a snapshot origin; the origin counts as the
    // topmost.
    EXPECT_STREQ(pList->szTopLayerDev, "/dev/mapper/vol2-origin");
    EXPECT_EQ(pList->ullSize, 1ull << 30);
    EXPECT_EQ(pList->devType, 2u);
    ORVASpaceInfoFree(pList);
    // The freed pointer has to be cleared before the next call, which would otherwise refuse it as
    // a list already held.
    pList = nullptr;
    ASSERT_EQ(ORVASpaceInfoGet("/dev/sdc1", &pList), 1);
    EXPECT_EQ(pList->ullSize, 32ull << 20);
    EXPECT_EQ(pList->devType, 3u);
    EXPECT_EQ(pList->diskContainer, 2u);
    EXPECT_STREQ(pList->szTopLayerDev, "");
    ORVASpaceInfoFree(pList);
    pList = nullptr;
    // An unknown path is no error: it gives 0 and no list, unlike the null path below, which gives
    // -1.
    EXPECT_EQ(ORVASpaceInfoGet("/dev/md9", &pList), 0);
    EXPECT_EQ(pList, nullptr);
    EXPECT_EQ(ORVASpaceInfoGet(nullptr, &pList), -1);

    // For type 1 the three are volume_1, md4 and sdc1; type 3 adds the iSCSI target and makes
    // four.
    const std::vector<std::pair<uint32_t, int>> byType = {{1, 3}, {3, 4}, {4, 1}, {8, 1}};
    for (const auto &[types, n] : byType) {
        pList = nullptr;
        EXPECT_EQ(ORVASpaceInfoEnumByType(types, &pList), n) << types;
        ORVASpaceInfoFree(pList);
    }
}

TEST(SpaceInfoEnum, BuildingFilesMergeTable)
{
    PortConfig();
    LayPool1();
    // md4 is degraded: its map record has flag 2.
    MdArray degraded;
    // Two active disks out of three make the array degraded. LiveArray cannot build this, as it
    // sets both counts to the number of members.
    degraded.level = 5;
    degraded.raidDisks = 3;
    degraded.activeDisks = 2;
    degraded.cbSize = 1ull << 30;
    MdNode("/dev/md4", degraded, kMdMajor, 4);
    SysMdMember("md4", "hdb3", "in_sync\n", "0\n");
    SysMdMember("md4", "hdc3", "in_sync\n", "1\n");
    WriteMap(kPool1 + MapArraySpace("md4", "/volume2"));

    // Only the paths listed in statusFlags are checked for status and flags; a record that is not
    // listed passes without a look.
    struct Case {
        const char *szName;
        std::string building;
        std::map<std::string, std::pair<uint32_t, uint32_t>> statusFlags;  // path: status, flags
        std::vector<std::string> paths;
        int unavailableOfMd4;
    };
    const std::vector<std::string> kMapPaths = {"/dev/vg1/volume_1", "/dev/vg1/volume_2", "/dev/vg1/iscsi_0", "/dev/vg1",
                                                "/dev/md4"};
    // The space being made has no device yet, so its path is empty, and it comes after the map's
    // records.
    std::vector<std::string> withNew = kMapPaths;
    withNew.push_back("");
    // A space under construction gets status 3. Task 2 on md4 leaves its degraded flag 2 in place,
    // while task 3 expects 8 alone, not 10, and makes the space unavailable. Building the pool
    // also sets status 3 on its logical volumes, but not on md4.
    const std::vector<Case> cases = {
        {"new space listed last",
         "path=/volume9\nspace_type=1\ndevice_type=2\nbuild_task=1\nstep=1\ndisks=/dev/hdd3,/dev/hde3\nraid_level=4\n",
         {{"/dev/md4", {1, 2}}, {"/dev/vg1", {1, 0}}},
         withNew, 0},
        {"space in the map keeps its flags",
         "path=/volume2\nspace_type=1\ndevice_type=2\nbuild_task=2\nstep=1\n",
         {{"/dev/md4", {3, 2}}, {"/dev/vg1", {1, 0}}, {"/dev/vg1/volume_1", {1, 0}}},
         kMapPaths, 0},
        {"building pool",
         "path=/dev/vg1\nspace_type=4\ndevice_type=1\nbuild_task=2\nstep=1\n",
         {{"/dev/vg1", {3, 0}}, {"/dev/vg1/volume_1", {3, 0}}, {"/dev/vg1/iscsi_0", {3, 0}}, {"/dev/md4", {1, 2}}},
         kMapPaths, 0},
        {"task 3 takes the space out of use",
         "path=/volume2\nspace_type=1\ndevice_type=2\nbuild_task=3\nstep=1\n",
         {{"/dev/md4", {3, 8}}},
         kMapPaths, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.szName);
        // The same file number in each row overwrites the previous file, so only one building file
        // exists at a time.
        WriteBuildingFile(1, c.building);
        ORVASPACEINFO *pList = nullptr;
        ASSERT_EQ(Enum(nullptr, &pList), static_cast<int>(c.paths.size()));
        EXPECT_EQ(Paths(pList), c.paths);
        for (ORVASPACEINFO *p = pList; p != nullptr; p = p->pNext) {
            auto it = c.statusFlags.find(p->szPath);
            if (it != c.statusFlags.end()) {
                EXPECT_EQ(p->status.status, it->second.first) << p->szPath;
                EXPECT_EQ(p->status.flags, it->second.second) << p->szPath;
                // The builder is the process named in the pid line of the building file, here the
                // test itself.
                if (it->second.first == 3) {
                    EXPECT_EQ(p->status.builder, static_cast<uint32_t>(getpid()));
                }
            }
            if (strcmp(p->szPath, "/dev/md4") == 0) {
                EXPECT_EQ(ORVASpaceIsUnavailable(p), c.unavailableOfMd4);
            }
            // The empty last path marks the one row that adds a space; its array comes from the
            // file's disks line, first disk first.
            if (p->pNext == nullptr && c.paths.back().empty()) {
                // The space being made, with the array being built.
                EXPECT_STREQ(p->szReference, "/volume9");
                EXPECT_EQ(p->status.status, 3u);
                EXPECT_EQ(p->status.task, 1);
                ASSERT_NE(p->pRaidList, nullptr);
                ASSERT_NE(p->pRaidList->pInfo->pDisks, nullptr);
                EXPECT_STREQ(p->pRaidList->pInfo->pDisks->szDevPath, "/dev/hdd3");
            }
        }
        ORVASpaceInfoFree(pList);
    }
}

// Two troubles that must not fail the enumeration: an array in the map that no longer runs, and a
// layer lookup that cannot be done. The pool has no volumes, so one record is expected.
TEST(SpaceInfoEnum, VanishedArrayAndFailingLayerCheck)
{
    PortConfig();
    LiveArray(7, {"hdb6"});
    // The node exists but holds no array, so md8 is dropped from the record while md7 stays.
    MdNodeWithoutArray("/dev/md8", kMdMajor, 8);
    WriteMap("<space path=\"/dev/vg3\" reference=\"@storage_pool\" ><device>"
             "<lvm path=\"/dev/vg3\" uuid=\"vg-uuid-3\" designed_pv_counts=\"2\" status=\"normal\" total_size=\"9\" "
             "free_size=\"0\" pe_size=\"4194304\"><raids>"
             "<raid path=\"/dev/md7\" uuid=\"u-md7\" level=\"raid1\" version=\"1.2\"></raid>"
             "<raid path=\"/dev/md8\" uuid=\"u-md8\" level=\"raid1\" version=\"1.2\"></raid></raids></lvm></device>"
             "<reference></reference></space>\n");
    // A planted link as lock file: every layer check fails, which only logs.
    WriteFile("/tmp/vspace_layer.status", "x=\"SPACE:/dev/vg3,HA:/dev/drbd3,REFERENCE:/dev/vg3\"\n");
    ASSERT_EQ(symlink("/tmp/planted", "/tmp/vspace_layer.lock"), 0);
    size_t mark = SyslogMark();
    ORVASPACEINFO *pList = nullptr;
    ASSERT_EQ(Enum(nullptr, &pList), 1);
    std::vector<std::string> arrays;
    for (const ORVARAIDLIST *p = pList->pRaidList; p != nullptr; p = p->pNext) {
        arrays.emplace_back(p->pInfo->szPath);
    }
    EXPECT_EQ(arrays, (std::vector<std::string>{"/dev/md7"}));
    // The status file does name an HA device for this pool; the field stays empty because the
    // lookup failed.
    EXPECT_STREQ(pList->szTopLayerDev, "");
    EXPECT_TRUE(SyslogHas(mark, "space_info_enum:<digits> failed to check virtual space. [0x0400 <any>]"));
    ORVASpaceInfoFree(pList);
}
