// The parts of a space record that the enumeration works out from its path,
// arrays and volume group: device type with fault tolerance, status block,
// disk container. Arrays are built by hand: this unit's array information
// never reports a rebuild, so the rebuild rows are reachable only this way.
#include <string>
#include <vector>

#include "../../sdk/storage/space/space_internal.h"
#include "storage/space_enum_fixture.h"

using namespace orvatest;

// Each row hangs its arrays on a hand-made record, runs DevTypeSet once and checks the two fields
// it works out. Partition 5 under a group gives type 1 with a tolerance taken from the RAID level:
// 1 for RAID 1 and 5, 2 for RAID 6. Type 6 takes both a group and a second array on partition 3;
// with either one missing the rows expect 2.
TEST(SpaceDevType, Table)
{
    PortConfig();
    struct Case {
        const char *szName;
        const char *szPath;
        std::vector<RAID_INFO *> arrays;
        bool fVg;
        uint32_t devType;
        uint32_t faultTolerance;
        const char *szLog;
    };
    // The arrays are allocated while this table is built, and each row hands its pointers to one
    // record, so a row can be run only once. The RAID 0 row covers the fallback: the level is
    // logged as unknown and the tolerance still becomes 1.
    const std::vector<Case> cases = {
        {"md101 alone", "/dev/md101", {HandArray("/dev/md101", ORVA_RAID_LEVEL_1, {"/dev/hdb5"})}, false, 4, 7, nullptr},
        {"md101 with md2", "/dev/vg1",
         {HandArray("/dev/md2", ORVA_RAID_LEVEL_5, {"/dev/hdb5"}), HandArray("/dev/md101", ORVA_RAID_LEVEL_1, {"/dev/hdc5"})},
         true, 5, 7, nullptr},
        {"one array", "/dev/md2", {HandArray("/dev/md2", ORVA_RAID_LEVEL_5, {"/dev/hdb3", "/dev/hdc3"})}, false, 2, 0, nullptr},
        {"group over partition 5, RAID 1", "/dev/vg1", {HandArray("/dev/md2", ORVA_RAID_LEVEL_1, {"/dev/hdb5", "/dev/hdc5"})},
         true, 1, 1, nullptr},
        {"group over partition 5, RAID 5", "/dev/vg1", {HandArray("/dev/md2", ORVA_RAID_LEVEL_5, {"/dev/hdb5", "/dev/hdc5"})},
         true, 1, 1, nullptr},
        {"group over partition 5, RAID 6", "/dev/vg1", {HandArray("/dev/md2", ORVA_RAID_LEVEL_6, {"/dev/hdb5", "/dev/hdc5"})},
         true, 1, 2, nullptr},
        {"group over partition 5, RAID 0", "/dev/vg1", {HandArray("/dev/md2", ORVA_RAID_LEVEL_0, {"/dev/hdb5", "/dev/hdc5"})},
         true, 1, 1, "space_dev_type_set:<digits> unknown RAID level: 1"},
        {"group over two arrays on partition 3", "/dev/vg1",
         {HandArray("/dev/md2", ORVA_RAID_LEVEL_5, {"/dev/hdb3"}), HandArray("/dev/md3", ORVA_RAID_LEVEL_5, {"/dev/hdc3"})},
         true, 6, 0, nullptr},
        {"group over one array on partition 3", "/dev/vg1", {HandArray("/dev/md2", ORVA_RAID_LEVEL_5, {"/dev/hdb3"})}, true,
         2, 0, nullptr},
        {"two arrays on partition 3 without group", "/dev/vg1",
         {HandArray("/dev/md2", ORVA_RAID_LEVEL_5, {"/dev/hdb3"}), HandArray("/dev/md3", ORVA_RAID_LEVEL_5, {"/dev/hdc3"})},
         false, 2, 0, nullptr},
        {"USB disk", "/dev/sdc1", {}, false, 3, 0, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.szName);
        ORVASPACEINFO *pSpace = HandSpace(c.szPath);
        for (RAID_INFO *p : c.arrays) {
            AddArray(pSpace, p);
        }
        // The group stays as allocated, because its mere presence separates rows with the same
        // arrays: md2 and md3 on partition 3 give 6 with it and 2 without.
        if (c.fVg) {
            pSpace->pVgInfo = ORVALvmVgInfoAlloc();
        }
        // A marker outside the computed results 0, 1 and 2. The two md101 rows expect the 7 back,
        // which shows that DevTypeSet leaves the field alone for types 4 and 5.
        pSpace->faultTolerance = 7;
        size_t mark = SyslogMark();
        orva::space::DevTypeSet(pSpace);
        EXPECT_EQ(pSpace->devType, c.devType);
        EXPECT_EQ(pSpace->faultTolerance, c.faultTolerance);
        // A null szLog means that the row does not look at the log, not that the log must stay
        // empty.
        if (c.szLog != nullptr) {
            EXPECT_TRUE(SyslogHas(mark, c.szLog));
        }
        ORVASpaceInfoFree(pSpace);
    }
}

// The same path as the USB row of the table, but without PortConfig it comes out as type 2 instead
// of 3. This holds only while no port configuration from another test is present in the root.
TEST(SpaceDevType, DiskWithoutPortConfigIsNotAnExternalDisk)
{
    ORVASPACEINFO *pSpace = HandSpace("/dev/sdc1");
    orva::space::DevTypeSet(pSpace);
    EXPECT_EQ(pSpace->devType, 2u);
    ORVASpaceInfoFree(pSpace);
}

// Flag 1 stands for a crashed array, 2 for a degraded one and 4 for a group that is not normal.
// Status is 2 while an array rebuilds and 1 otherwise. A degraded array that is already rebuilding
// expects no flag 2.
TEST(SpaceStatus, Table)
{
    PortConfig();
    struct Case {
        const char *szName;
        std::vector<RAID_INFO *> arrays;
        int vgNormal;  // -1: no group
        uint32_t flags;
        uint32_t status;
        int32_t task;
        uint64_t done, total;
        int unavailable;
    };
    // State 0 means no rebuild, and those rows pass the normal status explicitly, since the
    // default is degraded.
    auto rebuilding = [](uint32_t level, uint32_t state, uint64_t done, uint64_t total,
                         uint32_t status = ORVA_RAID_STATUS_DEGRADED) {
        RAID_INFO *p = HandArray("/dev/md2", level, {"/dev/hdb3"}, status);
        p->rebuild = {state, done, total};
        return p;
    };
    // Progress is summed over the rebuilding arrays: 10 of 100 and 5 of 50 give 15 of 150. State 2
    // adds to the total only, so 7 of 70 becomes 0 of 70. The expected task fits the first array's
    // level, not that of the rebuilding one: RAID 1 first gives 12, a crashed RAID 5 ahead of a
    // rebuilding RAID 1 gives 13. RAID 0 keeps -1.
    const std::vector<Case> cases = {
        {"normal", {rebuilding(ORVA_RAID_LEVEL_5, 0, 0, 0, ORVA_RAID_STATUS_NORMAL)}, -1, 0, 1, -1, 0, 0, 0},
        {"crashed", {HandArray("/dev/md2", ORVA_RAID_LEVEL_5, {"/dev/hdb3"}, ORVA_RAID_STATUS_CRASHED)}, -1, 1, 1, -1, 0, 0, 1},
        {"degraded", {HandArray("/dev/md2", ORVA_RAID_LEVEL_5, {"/dev/hdb3"}, ORVA_RAID_STATUS_DEGRADED)}, -1, 2, 1, -1, 0, 0, 0},
        {"rebuilding RAID 1 and RAID 5",
         {rebuilding(ORVA_RAID_LEVEL_1, 1, 10, 100), rebuilding(ORVA_RAID_LEVEL_5, 1, 5, 50)}, -1, 0, 2, 12, 15, 150, 0},
        {"rebuilding RAID 5", {rebuilding(ORVA_RAID_LEVEL_5, 1, 1, 2)}, -1, 0, 2, 13, 1, 2, 0},
        {"rebuilding RAID 6", {rebuilding(ORVA_RAID_LEVEL_6, 1, 1, 2)}, -1, 0, 2, 13, 1, 2, 0},
        {"rebuilding RAID 10", {rebuilding(ORVA_RAID_LEVEL_10, 1, 1, 2)}, -1, 0, 2, 13, 1, 2, 0},
        {"rebuilding RAID 0", {rebuilding(ORVA_RAID_LEVEL_0, 1, 1, 2)}, -1, 0, 2, -1, 1, 2, 0},
        {"total only", {rebuilding(ORVA_RAID_LEVEL_5, 2, 7, 70)}, -1, 0, 2, 13, 0, 70, 0},
        {"crashed and rebuilding", {HandArray("/dev/md3", ORVA_RAID_LEVEL_5, {"/dev/hdb3"}, ORVA_RAID_STATUS_CRASHED),
                                    rebuilding(ORVA_RAID_LEVEL_1, 1, 3, 30)}, -1, 1, 2, 13, 3, 30, 1},
        {"group not normal", {rebuilding(ORVA_RAID_LEVEL_5, 0, 0, 0, ORVA_RAID_STATUS_NORMAL)}, 0, 4, 1, -1, 0, 0, 1},
        {"group normal", {rebuilding(ORVA_RAID_LEVEL_5, 0, 0, 0, ORVA_RAID_STATUS_NORMAL)}, 1, 0, 1, -1, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.szName);
        ORVASPACEINFO *pSpace = HandSpace("/dev/vg1", ORVA_SPACE_TYPE_POOL);
        for (RAID_INFO *p : c.arrays) {
            AddArray(pSpace, p);
        }
        if (c.vgNormal >= 0) {
            pSpace->pVgInfo = ORVALvmVgInfoAlloc();
            pSpace->pVgInfo->fNormal = static_cast<uint32_t>(c.vgNormal);
        }
        // Stale values that StatusSet has to clear; on a fresh record the two zero checks below
        // would prove nothing.
        pSpace->status.step = 5;
        pSpace->status.builder = 77;
        orva::space::StatusSet(pSpace);
        EXPECT_EQ(pSpace->status.flags, c.flags);
        EXPECT_EQ(pSpace->status.status, c.status);
        EXPECT_EQ(pSpace->status.task, c.task);
        EXPECT_EQ(pSpace->status.ullProgressDone, c.done);
        EXPECT_EQ(pSpace->status.ullProgressTotal, c.total);
        EXPECT_EQ(pSpace->status.step, 0u);
        EXPECT_EQ(pSpace->status.builder, 0u);
        // Follows from the flags just set: 1 and 4 make the space unavailable, while a merely
        // degraded one (2) stays in use.
        EXPECT_EQ(ORVASpaceIsUnavailable(pSpace), c.unavailable);
        ORVASpaceInfoFree(pSpace);
    }
}

TEST(SpaceContainer, InternalMembersAndSingleDisks)
{
    PortConfig();
    ORVASPACEINFO *pInternal = HandSpace("/dev/md2");
    AddArray(pInternal, HandArray("/dev/md2", ORVA_RAID_LEVEL_5, {"/dev/hda3", "/dev/hdb3"}));
    // ContainerSet takes the type as input and DevTypeSet is not run here, so each record gets its
    // type by hand. For the disk record, which has no arrays, type 3 alone leads to container 2.
    pInternal->devType = 2;
    orva::space::ContainerSet(pInternal);
    EXPECT_EQ(pInternal->diskContainer, 2u);

    ORVASPACEINFO *pDisk = HandSpace("/dev/sdc1");
    pDisk->devType = 3;
    orva::space::ContainerSet(pDisk);
    EXPECT_EQ(pDisk->diskContainer, 2u);

    // "sd" members count as neither kind: the container stays 0.
    ORVASPACEINFO *pUsb = HandSpace("/dev/md3");
    AddArray(pUsb, HandArray("/dev/md3", ORVA_RAID_LEVEL_1, {"/dev/sdc1", "/dev/sdd1"}));
    pUsb->devType = 2;
    orva::space::ContainerSet(pUsb);
    EXPECT_EQ(pUsb->diskContainer, 0u);
    for (ORVASPACEINFO *p : {pInternal, pDisk, pUsb}) {
        ORVASpaceInfoFree(p);
    }
}
