// A service's data folder and "@database" at their fixed names on a volume:
// whatever another user put there first is never followed, and the link
// ends at a real folder that only the service's owner may change.
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "sandbox/planted_harness.h"
#include "svcdata_fixture.h"

using namespace orvatest;
using namespace svcdatatest;

TEST(ServiceDataPlanted, FolderAndDatabaseParentTakenOver)
{
    struct Case {
        int id;
        const char *szPlant;   // where the plant stands
        const char *szFolder;  // the data folder the link must reach
        const char *szLink;
    } const cases[] = {
        {ORVA_SERVICE_DOWNLOAD, "/volume1/@download", "/volume1/@download", "/var/services/download"},
        {ORVA_SERVICE_MYSQL, "/volume1/@database", "/volume1/@database/mysql", "/var/services/mysql"},
        {ORVA_SERVICE_MYSQL, "/volume1/@database/mysql", "/volume1/@database/mysql", "/var/services/mysql"},
    };
    for (const Case &c : cases) {
        for (DirPlant plant : HostileDirPlants()) {
            SCOPED_TRACE(std::string(c.szPlant) + ": " + DirPlantName(plant));
            LayWorld();
            if (std::string(c.szPlant) != c.szFolder) {
                MkdirP(std::string(c.szPlant).substr(0, std::string(c.szPlant).rfind('/')));
            }
            PlantedDir planted(c.szPlant, plant);
            EXPECT_EQ(ORVAServiceSet(c.id, "/volume1"), 0);
            EXPECT_TRUE(planted.TakenOver(1024, 100, 0755));
            EXPECT_EQ(OwnerOf(c.szFolder), (Owner{1024, 100, 0755}));
            EXPECT_EQ(LinkOf(c.szLink), c.szFolder);
            umount2("/volume1", MNT_DETACH);
            umount2("/volume2", MNT_DETACH);
        }
    }
}

// The move to another volume finds a plant at the new "@database".
TEST(ServiceDataPlanted, MoveIntoAPlantedDatabaseFolder)
{
    for (DirPlant plant : HostileDirPlants()) {
        SCOPED_TRACE(DirPlantName(plant));
        LayWorld();
        WriteFile("/volume1/@database/mysql/ibdata1", "data");
        Link("/var/services/mysql", "/volume1/@database/mysql");
        PlantedDir planted("/volume2/@database", plant);
        EXPECT_EQ(ORVAServiceSet(ORVA_SERVICE_MYSQL, "/volume2"), 0);
        EXPECT_TRUE(planted.TakenOver(1024, 100, 0755));
        EXPECT_EQ(ReadFile("/volume2/@database/mysql/ibdata1"), "data");
        EXPECT_EQ(LinkOf("/var/services/mysql"), "/volume2/@database/mysql");
        umount2("/volume1", MNT_DETACH);
        umount2("/volume2", MNT_DETACH);
    }
}

// A pipe or a file at the data folder's name is replaced; the call never
// waits on the pipe.
TEST(ServiceDataPlanted, NonFolderAtTheNameReplaced)
{
    LayWorld();
    ASSERT_EQ(mkfifo("/volume1/@download", 0666), 0);
    EXPECT_EQ(ORVAServiceSet(ORVA_SERVICE_DOWNLOAD, "/volume1"), 0);
    EXPECT_TRUE(IsDir("/volume1/@download"));
    EXPECT_EQ(OwnerOf("/volume1/@download"), (Owner{1024, 100, 0755}));
    EXPECT_EQ(LinkOf("/var/services/download"), "/volume1/@download");
}
