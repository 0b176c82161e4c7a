// A planted tree at a fixed folder name taken away whatever its depth, and
// by several processes at once without one removing what another made.
#include <dirent.h>
#include <errno.h>
#include <string.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>

#include "orva/base.h"
#include "orva/ownfile.h"
#include "sandbox/after_call_harness.h"
#include "sandbox/harness.h"
#include "sandbox/planted_harness.h"
#include "sandbox/rename_probe_harness.h"

using namespace orvatest;

namespace {

const std::string kWork = "/tmp/owork";

// A real folder of root's with that mode holding exactly the names given.
::testing::AssertionResult RootsFolderHolding(const std::string &path, mode_t mode, const std::string &names)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != 0 || (st.st_mode & 07777) != mode) {
        return ::testing::AssertionFailure() << path << " is not root's folder of mode " << std::oct << mode;
    }
    std::set<std::string> sorted;
    if (DIR *pDir = opendir(path.c_str())) {
        while (struct dirent *pEnt = readdir(pDir)) {
            if (strcmp(pEnt->d_name, ".") != 0 && strcmp(pEnt->d_name, "..") != 0) {
                sorted.insert(pEnt->d_name);
            }
        }
        closedir(pDir);
    }
    std::string held;
    for (const std::string &name : sorted) {
        held += name + " ";
    }
    if (held != names) {
        return ::testing::AssertionFailure() << path << " holds \"" << held << "\", not \"" << names << "\"";
    }
    return ::testing::AssertionSuccess();
}

}  // namespace

// A chain deeper than the open-file limit, its path longer than PATH_MAX,
// with a link to a folder of root's inside: removed, the linked folder kept.
TEST(OwnNameRemake, DeepTreeIsRemovedUnderTheDaemonsFileLimit)
{
    const std::string roots = ReplacementPath("/tmp", "roots");
    WriteFile(roots + "/kept", "kept\n", 0600);
    PlantDeepChain(kWork, 1500, 700, roots);
    EXPECT_EQ(WithFileLimit(1024, [] { return OLIBCFileRemoveTree(kWork.c_str()); }), 0);
    struct stat st;
    EXPECT_NE(lstat(kWork.c_str(), &st), 0);
    EXPECT_EQ(ReadFile(roots + "/kept"), "kept\n");

    PlantDeepChain(kWork, 1500, 1400, roots);
    const int fd = WithFileLimit(1024, [] {
        const int fdDir = OLIBCFileOwnDirOpen(kWork.c_str(), 0755, OLIB_FILE_OWN_REMAKE);
        return fdDir >= 0 ? 0 : errno;
    });
    EXPECT_EQ(fd, 0);
    EXPECT_TRUE(RootsFolderHolding(kWork, 0755, ""));
    EXPECT_EQ(NamesStartingWith("/tmp", "owork"), std::vector<std::string>{"owork"});
    EXPECT_EQ(ReadFile(roots + "/kept"), "kept\n");
}

// Eight opens at once meet a user's folder, each making a file in the
// folder it got: every open succeeds and every file stays, as when nothing
// was planted.
TEST(OwnNameRemake, OpensAtOnceKeepEachOthersFiles)
{
    std::string all;
    for (int i = 0; i < 8; i++) {
        all += "f" + std::to_string(i) + " ";
    }
    for (bool fPlanted : {true, false}) {
        for (int round = 0; round < 20; round++) {
            SCOPED_TRACE(std::string(fPlanted ? "planted" : "nothing planted") + ", round " + std::to_string(round));
            RunProgram({"/bin/rm", "-rf", kWork});
            if (fPlanted) {
                PlantedDir planted(kWork, DirPlant::kForeignOpen);
            }
            const std::vector<int> results = AtOnce(8, [](int i) {
                const int fd = OLIBCFileOwnDirOpen(kWork.c_str(), 0755, OLIB_FILE_OWN_REMAKE);
                if (fd < 0) {
                    return errno;
                }
                const std::string name = "f" + std::to_string(i);
                const int fdFile = openat(fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
                return fdFile >= 0 ? 0 : 1000 + errno;
            });
            EXPECT_EQ(results, std::vector<int>(8, 0));
            ASSERT_TRUE(RootsFolderHolding(kWork, 0755, all));
            EXPECT_EQ(NamesStartingWith("/tmp", "owork"), std::vector<std::string>{"owork"});
        }
    }
}

// The folder the walk is in moved out of the tree meanwhile (by its owner,
// through a descriptor): the walk never goes up into where it was moved.
TEST(OwnNameRemake, FolderMovedOutOfTheTreeIsNotFollowed)
{
    const std::string tree = "/tmp/otree";
    MkdirP(tree + "/a/b/c/d");
    WriteFile(tree + "/a/b/c/d/f", "f\n");
    const std::string outside = ReplacementPath("/tmp", "outside");
    WriteFile(outside + "/keep", "keep\n");
    // Closed as the walk goes down from b into c.
    RenameAfterCall("close", tree + "/a/b/", 1, tree + "/a/b", outside + "/b");
    EXPECT_EQ(OLIBCFileRemoveTree(tree.c_str()), 0);
    EXPECT_TRUE(AfterCallActed());
    EXPECT_FALSE(FileExists(tree));
    EXPECT_TRUE(RootsFolderHolding(outside + "/b", 0755, ""));
    EXPECT_EQ(ReadFile(outside + "/keep"), "keep\n");
}
