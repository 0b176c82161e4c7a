// The listings and the removal against Debian's lvm2 on loop-backed disks
// named "/dev/hdb" (an internal port) and "/dev/sdc" (a USB port).
#include <stdlib.h>
#include <string.h>

#include "orva/storage.h"
#include "sandbox/harness.h"
#include "sandbox/lvm_harness.h"

using namespace orvatest;

namespace {

const char kLvUuid[] = "Lv1Uid-aaaa-bbbb-cccc-dddd-eeee-ffffff";

// Each test starts from two real volume groups: vg1 on /dev/hdb with one logical volume, and vg10
// on /dev/sdc with none. The name vg1 is a prefix of vg10, so code that compares only the start of
// a group name would mix the two up.
class RealLvm : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip raised in SetUp also keeps the test body from running, so on a machine without
        // the tools nothing below touches a disk.
        if (!LvmToolsPresent()) {
            GTEST_SKIP() << "lvm2 (/sbin/lvm) is not installed";
        }
        FakeProgram raid;
        raid.out = "yes\n";
        InstallFakeProgram("/bin/get_key_value", raid);
        // The port mask counts disk letters from bit 0 for "a", so 0x4 has only bit 2 set, which
        // is sdc; hdb, at bit 1, stays internal.
        WriteFile("/etc.defaults/orvainfo.conf", "supportraid=\"yes\"\nusbportcfg=\"0x4\"\n");
        LvmConfWrite();
        LvmDisk("/dev/hdb");
        LvmDisk("/dev/sdc");
        // The disks have to be physical volumes before the groups are made on them, and vg1 must
        // exist before a volume is declared in it.
        LvmRun({"/sbin/pvcreate", "/dev/hdb", "/dev/sdc"});
        LvmRun({"/sbin/vgcreate", "vg1", "/dev/hdb"});
        LvmRun({"/sbin/vgcreate", "vg10", "/dev/sdc"});
        // Two extents of 4194304 bytes make the volume 8388608 bytes, the size the listing test
        // expects.
        LvmDeclareLv("vg1", "volume_1", kLvUuid, 2);
    }

    static std::vector<std::string> Groups() { return LvmListing({"/sbin/vgs", "--noheading", "-o", "vg_name"}); }
    static std::vector<std::string> Pvs()
    {
        return LvmListing({"/sbin/pvs", "--noheading", "-o", "pv_name,vg_name", "--separator", "|"});
    }
};

}  // namespace

TEST_F(RealLvm, ListsGroupsVolumesAndUuids)
{
    // The UUID is new for each created group, so it is read from the tool; at(0) throws when the
    // listing is empty.
    std::string vg1Uuid = LvmListing({"/sbin/vgs", "--noheading", "-o", "vg_uuid", "vg1"}).at(0);

    LVM_VG_SB_LIST *pList = nullptr;
    ASSERT_EQ(ORVALvmVgSbEnum(&pList), 2);
    LVM_VG_SB *pVg1 = nullptr;
    // The group's listing pads its one column: the PV must still match.
    LVM_VG_SB_FILTER byPV = {nullptr, "/dev/hdb"};
    ASSERT_EQ(ORVALvmVgSbListSearch(pList, &byPV, &pVg1), 1);
    EXPECT_STREQ(pVg1->szName, "vg1");
    EXPECT_STREQ(pVg1->szPath, "/dev/vg1");
    EXPECT_EQ(pVg1->szUUID, vg1Uuid);
    EXPECT_EQ(pVg1->ullExtentSize, 4194304u);
    EXPECT_GT(pVg1->ullSize, 0u);
    // A group holds whole extents, so its size leaves no remainder, and the free space is that
    // size less the volume's two extents.
    EXPECT_EQ(pVg1->ullSize % 4194304u, 0u);
    EXPECT_EQ(pVg1->ullFree, pVg1->ullSize - 2 * 4194304u);
    ASSERT_EQ(pVg1->pslPVList->nItem, 1);
    EXPECT_STREQ(pVg1->pslPVList->item[0], "/dev/hdb");
    ASSERT_NE(pVg1->pLVList, nullptr);
    EXPECT_STREQ(pVg1->pLVList->szName, "volume_1");
    EXPECT_STREQ(pVg1->pLVList->szPath, "/dev/vg1/volume_1");
    EXPECT_STREQ(pVg1->pLVList->szUUID, kLvUuid);
    EXPECT_EQ(pVg1->pLVList->ullSize, 8388608u);
    EXPECT_EQ(pVg1->pLVList->pNext, nullptr);
    LVM_VG_SB *pVg10 = nullptr;
    LVM_VG_SB_FILTER byPV10 = {nullptr, "/dev/sdc"};
    ASSERT_EQ(ORVALvmVgSbListSearch(pList, &byPV10, &pVg10), 1);
    EXPECT_STREQ(pVg10->szPath, "/dev/vg10");
    EXPECT_EQ(pVg10->pLVList, nullptr);
    ORVALvmVgSbListFree(pList);

    LVM_PV_SB_LIST *pPvs = nullptr;
    ASSERT_EQ(ORVALvmPvSbEnum(&pPvs), 2);
    // Collecting the pairs in a map makes the check independent of the order in which the physical
    // volumes are listed.
    std::map<std::string, std::string> vgOfPv;
    for (LVM_PV_SB_LIST *p = pPvs; p != nullptr; p = p->pNext) {
        vgOfPv[p->pPvSb->szPVName] = p->pPvSb->szVGPath;
        EXPECT_EQ(p->pPvSb->pvCount, 1);
        if (strcmp(p->pPvSb->szPVName, "/dev/hdb") == 0) {
            EXPECT_EQ(p->pPvSb->szVGUUID, vg1Uuid);
        }
    }
    EXPECT_EQ(vgOfPv, (std::map<std::string, std::string>{{"/dev/hdb", "/dev/vg1"}, {"/dev/sdc", "/dev/vg10"}}));
    ORVALvmPvSbListFree(pPvs);

    char szLV[256] = "";
    EXPECT_EQ(ORVALvmGetLvpath("/dev/hdb", szLV, sizeof(szLV)), 0);
    EXPECT_STREQ(szLV, "/dev/vg1/volume_1");
    char szUuid[64] = "";
    EXPECT_EQ(ORVALvmLvUuidGet("/dev/vg1/volume_1", szUuid, sizeof(szUuid)), 0);
    EXPECT_STREQ(szUuid, kLvUuid);
}

TEST_F(RealLvm, RemovesWhatLivesOnAPhysicalVolume)
{
    // One call on the physical volume takes away its logical volume, its group and the volume
    // label, while the other disk keeps both.
    EXPECT_EQ(ORVALvmRmLvpath("/dev/hdb"), 0);
    EXPECT_EQ(Groups(), std::vector<std::string>{"vg10"});
    EXPECT_EQ(Pvs(), std::vector<std::string>{"/dev/sdc|vg10"});

    // A whole group with its physical volume list.
    OLIBSZLIST *pslPVs = OLIBCSzListAlloc(0);
    ASSERT_GE(OLIBCSzListPush(&pslPVs, "/dev/sdc"), 0);
    EXPECT_EQ(ORVALvmRemove("/dev/vg10", pslPVs), 0);
    OLIBCSzListFree(pslPVs);
    EXPECT_EQ(Groups(), std::vector<std::string>{});
    EXPECT_EQ(Pvs(), std::vector<std::string>{});
}

TEST_F(RealLvm, CleanupRemovesTheUnitsVolumesAndKeepsTheUsbDisk)
{
    // vg10 survives because its disk lies on a port named in usbportcfg.
    EXPECT_EQ(ORVALvmPVCleanup(), 0);
    EXPECT_EQ(Groups(), std::vector<std::string>{"vg10"});
    EXPECT_EQ(Pvs(), std::vector<std::string>{"/dev/sdc|vg10"});
}
