// Root's files of fixed name under "/tmp" that the account library writes: a
// link, a dangling link, a hard link or another user's file put there first
// is refused, and nothing outside is touched.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "orva/domain.h"
#include "orva/user_files.h"
#include "sandbox/domain_harness.h"
#include "sandbox/harness.h"
#include "sandbox/planted_harness.h"

using namespace orvatest;

// The mark of a user database change is root's own file while the change
// runs, and gone after it.
TEST(TmpPlanted, UserDBSetMarkTouchesNothingPlanted)
{
    const std::string path = "/tmp/.db.user.set";
    for (Plant plant : AllPlants()) {
        SCOPED_TRACE(PlantName(plant));
        MkdirP("/tmp/lock");
        Planted planted(path, plant);
        OLIBCErrSet(0);
        EXPECT_EQ(ORVAUserDBSetBegin(), 0);
        struct stat st;
        EXPECT_TRUE(lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == 0 && st.st_nlink == 1 &&
                    (st.st_mode & 07777) == 0600);
        ORVAUserDBSetEnd();
        EXPECT_TRUE(planted.Untouched());
        EXPECT_FALSE(FileExists(path));
        unlink(path.c_str());
    }
}

// A domain list fetch reads and writes its pid file as root: a plant there,
// even one naming a live process (pid 1), is neither believed nor written,
// and the fetch still runs.
TEST(TmpPlanted, DomainFetchWritesNoPlantedPidFile)
{
    WriteDomainMember(DomainMember());
    InstallDomainTool("net", "exit 1");
    InstallDomainTool("wbinfo", "printf 'WG\\\\u1\\n'; printf 'WG\\\\g1:\\n'");
    std::vector<Plant> plants = AllPlants();
    plants.insert(plants.end(), {Plant::kFifo, Plant::kZeroLink});
    for (unsigned fGroup : {0u, 1u}) {
        const std::string pidFile = fGroup ? "/tmp/domain_group.pid" : "/tmp/domain_user.pid";
        for (Plant plant : plants) {
            SCOPED_TRACE(pidFile + ": " + PlantName(plant));
            Planted planted(pidFile, plant, "1\n");
            const pid_t pidSelf = getpid();
            const int ret = ORVAWinGetDomainUG(fGroup);
            if (getpid() != pidSelf) {
                _exit(ret == 0 ? 0 : 1);
            }
            EXPECT_EQ(ret, 0);
            EXPECT_EQ(ReapFetch(pidFile), 0);
            EXPECT_TRUE(planted.Untouched());
        }
    }
}
