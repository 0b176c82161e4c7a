// "/tmp/backup" and the working list's files under it: a folder another
// user made, or a link, a hard link or another user's file at a name, is
// never used for root's list and locks.
#include <unistd.h>

#include "bkpwork_fixture.h"
#include "sandbox/planted_harness.h"

using namespace bkpworktest;

// The work folder belongs to the backup: a planted one is made anew.
TEST(BkpPlanted, WorkFolderOfAnotherUserIsMadeAnew)
{
    for (DirPlant plant : AllDirPlants()) {
        SCOPED_TRACE(DirPlantName(plant));
        PlantedDir planted("/tmp/backup", plant);
        char *szDir = ORVABkpCreateWorkDir();
        ASSERT_NE(szDir, nullptr);
        EXPECT_EQ(std::string(szDir), "/tmp/backup/" + SelfPid());
        EXPECT_TRUE(planted.Remade(0755));
        EXPECT_TRUE(planted.Untouched());
        EXPECT_EQ(ORVABkpRemoveWorkDir(szDir), 0);
        EXPECT_EQ(ORVABkpRemoveDir("/tmp/backup"), 0);
    }
}

// The list's own calls do not make it anew (another root process may be
// working in it): they refuse it and put nothing there.
TEST(BkpPlanted, ListInAFolderOfAnotherUserIsRefused)
{
    List shares = MakeList({"photo"});
    for (DirPlant plant : AllDirPlants()) {
        SCOPED_TRACE(DirPlantName(plant));
        PlantedDir planted("/tmp/backup", plant);
        EXPECT_EQ(ORVACheckIfShareRestoring(shares.get()), -1);
        EXPECT_EQ(ORVABkpShareWorkingListRemove(shares.get()), -1);
        EXPECT_TRUE(planted.Untouched());
        EXPECT_EQ(ORVABkpRemoveDir("/tmp/backup"), 0);
    }
}

TEST(BkpPlanted, ListFilesTouchNothingPlanted)
{
    List shares = MakeList({"photo"});
    for (const char *szPath : {kList, kLock}) {
        for (Plant plant : AllPlants()) {
            SCOPED_TRACE(std::string(szPath) + ": " + PlantName(plant));
            WorkDir();
            unlink(kList);
            unlink(kLock);
            Planted planted(szPath, plant);
            EXPECT_EQ(ORVACheckIfShareRestoring(shares.get()), -1);
            EXPECT_EQ(ORVABkpShareWorkingListRemove(shares.get()), -1);
            EXPECT_TRUE(planted.Untouched());
        }
    }
}
