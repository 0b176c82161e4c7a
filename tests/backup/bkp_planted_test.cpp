// "/tmp/backup" and the working list's files under it: a folder another
// user made, or a link, a hard link or another user's file at a name, is
// never used for root's list and locks.
#include <sys/stat.h>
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

// Also a chain of folders deeper than a daemon's open-file limit.
TEST(BkpPlanted, DeepWorkFolderOfAnotherUserIsMadeAnew)
{
    PlantDeepChain("/tmp/backup", 1500);
    const int result = WithFileLimit(1024, [] {
        char *szDir = ORVABkpCreateWorkDir();
        return szDir != nullptr && ORVABkpRemoveWorkDir(szDir) == 0 ? 0 : -1;
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(NamesStartingWith("/tmp", "backup"), std::vector<std::string>{"backup"});
    EXPECT_EQ(TreePicture("/tmp/backup"), "");
    struct stat st;
    ASSERT_EQ(lstat("/tmp/backup", &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode) && st.st_uid == 0 && (st.st_mode & 07777) == 0755);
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
