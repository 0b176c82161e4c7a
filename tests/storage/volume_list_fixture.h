// Internal volumes over the real space enumeration: a space map written by
// the map file's own writer, arrays of the md stand-in, a building file, a
// layer-status line and tmpfs mounts.
#ifndef ORVA_TEST_VOLUME_LIST_FIXTURE_H
#define ORVA_TEST_VOLUME_LIST_FIXTURE_H

#include <errno.h>
#include <sys/mount.h>

#include <string>
#include <vector>

#include "sandbox/disk_harness.h"
#include "storage/space_enum_fixture.h"

namespace orvatest {

// A running RAID 5 "/dev/md<n>" of raidDisks slots, inSync of them filled
// by in-sync members "hd<letter><n>" (3 and 1 in sync: crashed; 3 and 2:
// degraded).
inline void VolArray(int n, int raidDisks, int inSync)
{
    MdArray array;
    array.level = 5;
    array.raidDisks = raidDisks;
    array.activeDisks = inSync;
    array.cbSize = 1ull << 30;
    array.sizeKiB = 1 << 20;
    const std::string md = "md" + std::to_string(n);
    MdNode("/dev/" + md, array, kMdMajor, static_cast<unsigned>(n));
    for (int i = 0; i < inSync; i++) {
        SysMdMember(md, std::string("hd") + static_cast<char>('b' + i) + std::to_string(n), "in_sync\n",
                    std::to_string(i) + "\n");
    }
}

inline RAID_INFO *VolMapArray(int n)
{
    std::string path = "/dev/md" + std::to_string(n);
    RAID_INFO *r = HandArray(path.c_str(), ORVA_RAID_LEVEL_5, {});
    snprintf(r->szUuid, sizeof(r->szUuid), "u-md%d", n);
    r->majorVersion = 1;
    r->minorVersion = 2;
    return r;
}

// A volume space on one array, appended to the list.
inline void VolSpace(ORVASPACEINFO **ppList, int md, const char *szReference)
{
    std::string path = "/dev/md" + std::to_string(md);
    ORVASPACEINFO *s = HandSpace(path.c_str());
    snprintf(s->szReference, sizeof(s->szReference), "%s", szReference);
    ORVARaidListPush(&s->pRaidList, VolMapArray(md));
    ORVASpaceInfoPush(ppList, s);
}

// A volume space directly on volume group "/dev/vg<n>" (over md<n>), whose
// group is not in normal state.
inline void VolGroupSpace(ORVASPACEINFO **ppList, int n, const char *szReference)
{
    std::string path = "/dev/vg" + std::to_string(n);
    ORVASPACEINFO *s = HandSpace(path.c_str());
    snprintf(s->szReference, sizeof(s->szReference), "%s", szReference);
    s->pVgInfo = ORVALvmVgInfoAlloc();
    ORVAVGINFO *vg = s->pVgInfo;
    snprintf(vg->szPath, sizeof(vg->szPath), "%s", path.c_str());
    snprintf(vg->szUUID, sizeof(vg->szUUID), "vg-uuid-%d", n);
    vg->designedPVCount = 1;
    vg->fNormal = 0;
    vg->ullTotalSize = 1ull << 30;
    vg->ullExtentSize = 4194304;
    ORVALVINFO *lv = ORVALvmLvInfoAlloc();
    lv->referenceType = ORVA_SPACE_TYPE_VOLUME;
    snprintf(lv->szName, sizeof(lv->szName), "volume_1");
    snprintf(lv->szPath, sizeof(lv->szPath), "%s/volume_1", path.c_str());
    snprintf(lv->szReference, sizeof(lv->szReference), "%s", szReference);
    ORVALvmLvListAppend(&vg->pLVList, lv);
    ORVARaidListPush(&s->pRaidList, VolMapArray(n));
    ORVASpaceInfoPush(ppList, s);
}

// The map through its writer, spaces in this order (volume numbers 3, 1, 2):
//   md1 "/volume3"   normal, mounted
//   md2 "/volume1"   normal, a flash-cache layer "/dev/mapper/cachedev_0", 8 MiB
//   md3 "/volumeX2"  degraded, mounted read-write
//   md4 "/volume4"   crashed, mounted read-write
//   vg5 "/volume5"   volume group not normal, mounted read-write
//   md6 "/volume6"   built with task 3, mounted read-write
//   md7 "/volume7"   mounted read-only
//   md8 "/volume8"   not mounted
//   md10 "/volume10" normal, mounted
// extra spaces (already typed) go after them.
inline void LayInternalVolumes(const std::vector<std::pair<int, const char *>> &extra = {})
{
    PortConfig();
    VolArray(1, 2, 2);
    VolArray(2, 2, 2);
    VolArray(3, 3, 2);
    VolArray(4, 3, 1);
    VolArray(5, 2, 2);
    VolArray(6, 2, 2);
    VolArray(7, 2, 2);
    VolArray(8, 2, 2);
    VolArray(10, 2, 2);
    ORVASPACEINFO *pList = nullptr;
    VolSpace(&pList, 1, "/volume3");
    VolSpace(&pList, 2, "/volume1");
    VolSpace(&pList, 3, "/volumeX2");
    VolSpace(&pList, 4, "/volume4");
    VolGroupSpace(&pList, 5, "/volume5");
    VolSpace(&pList, 6, "/volume6");
    VolSpace(&pList, 7, "/volume7");
    VolSpace(&pList, 8, "/volume8");
    VolSpace(&pList, 10, "/volume10");
    for (const auto &[md, szRef] : extra) {
        VolArray(md, 2, 2);
        VolSpace(&pList, md, szRef);
    }
    ASSERT_EQ(ORVASpaceTmpFolderCreate(), 0);
    ASSERT_EQ(ORVASpaceMapFileWrite(pList), 0);
    ORVASpaceInfoFree(pList);
    WriteBuildingFile(1, "path=/volume6\nspace_type=1\ndevice_type=2\nbuild_task=3\nstep=1\n");
    WriteFile("/tmp/vspace_layer.status",
              "u-md2=\"SPACE:/dev/md2,FCACHE:/dev/mapper/cachedev_0,REFERENCE:/volume1\"\n");
    MountTmpfs("/volume1", 0, "size=8m");
    for (const char *sz : {"/volume3", "/volumeX2", "/volume4", "/volume5", "/volume6", "/volume10"}) {
        MountTmpfs(sz);
    }
    MountTmpfs("/volume7", MS_RDONLY);
}

// The allocations fn makes (counted by the stand-in kernel), so a test can
// fail only those of a later part of a call.
template <typename F>
unsigned MallocCalls(F fn)
{
    int id = FaultAdd(FK_OP_MALLOC, "", 0xFFFFFFF0u, ENOMEM);
    fn();
    unsigned calls = __atomic_load_n(&FakeKernel()->faults[id].calls, __ATOMIC_ACQUIRE);
    FaultClearAll();
    return calls;
}

inline std::vector<std::string> MountPoints(const ORVAVOLINFOLIST *p)
{
    std::vector<std::string> v;
    for (; p != nullptr; p = p->pNext) {
        v.emplace_back(p->szMountPoint);
    }
    return v;
}

}  // namespace orvatest

#endif
