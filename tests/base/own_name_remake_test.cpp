// A planted tree at a fixed folder name taken away whatever its depth, and
// by several processes at once without one removing what another made; a
// tree its owner keeps writing into holds no one up and costs root no more
// names than he planted, on tmpfs, ext4 and btrfs; without the lock of the
// makers and takers nothing is taken away.
#include <dirent.h>
#include <errno.h>
#include <string.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>
#include <tuple>

#include "orva/base.h"
#include "orva/fs.h"
#include "orva/ownfile.h"
#include "sandbox/after_call_harness.h"
#include "sandbox/disk_harness.h"
#include "sandbox/harness.h"
#include "sandbox/planted_harness.h"
#include "sandbox/rename_probe_harness.h"

using namespace orvatest;

namespace {

const std::string kWork = "/tmp/owork";

// Each of eight processes opens the folder and makes its own file "f<i>"
// in it: 0, the open's errno, or 1000 and the making's.
int OpenAndMake(int i)
{
    const int fd = OLIBCFileOwnDirOpen(kWork.c_str(), 0755, OLIB_FILE_OWN_REMAKE);
    if (fd < 0) {
        return errno;
    }
    const std::string name = "f" + std::to_string(i);
    const int fdFile = openat(fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    return fdFile >= 0 ? 0 : 1000 + errno;
}
const char kAllMade[] = "f0 f1 f2 f3 f4 f5 f6 f7 ";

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
    for (bool fPlanted : {true, false}) {
        for (int round = 0; round < 20; round++) {
            SCOPED_TRACE(std::string(fPlanted ? "planted" : "nothing planted") + ", round " + std::to_string(round));
            RunProgram({"/bin/rm", "-rf", kWork});
            if (fPlanted) {
                PlantedDir planted(kWork, DirPlant::kForeignOpen);
            }
            EXPECT_EQ(AtOnce(8, OpenAndMake), std::vector<int>(8, 0));
            ASSERT_TRUE(RootsFolderHolding(kWork, 0755, kAllMade));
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

// Without the lock root takes nothing away, so no racing caller can lose
// what another made: a user's folder is refused by all, each saying why;
// a missing folder is still made, and all take it.
TEST(OwnNameRemake, WithoutTheLockNothingIsTakenAway)
{
    for (const LockFault &fault : LockFaults()) {
        SCOPED_TRACE(fault.szName);
        LayLockFault(fault);
        // Each caller without the lock refuses on its own, whatever the others
        // do: a few rounds show it.
        for (int round = 0; round < 3; round++) {
            SCOPED_TRACE("round " + std::to_string(round));
            RunProgram({"/bin/rm", "-rf", kWork});
            PlantedDir planted(kWork, DirPlant::kForeignOpen);
            const size_t mark = SyslogMark();
            EXPECT_EQ(AtOnce(8, OpenAndMake), std::vector<int>(8, fault.err));
            EXPECT_TRUE(planted.Untouched());
            EXPECT_EQ(NamesStartingWith("/tmp", "owork"), std::vector<std::string>{"owork"});
            const std::string why = "file_own_name_remake:<digits> failed to lock /var/run/orva-own-names, errno=" +
                                    std::string(strerror(fault.err)) + ": /tmp/owork not taken away";
            int logged = 0;
            for (const std::string &text : SyslogTextsSince(mark)) {
                logged += TextMatches(why, text) ? 1 : 0;
            }
            EXPECT_EQ(logged, 8);

            RunProgram({"/bin/rm", "-rf", kWork});
            EXPECT_EQ(AtOnce(8, OpenAndMake), std::vector<int>(8, 0));
            EXPECT_TRUE(RootsFolderHolding(kWork, 0755, kAllMade));
        }
        FaultClearAll();
    }
}

// A user who keeps writing into the tree taken away, through descriptors he
// opened before: root's caller returns while he writes, with its own folder
// at the name; what could not be removed stays in root's private folder.
TEST(OwnNameRemake, UserWritingIntoTheTreeHoldsNoCaller)
{
    {
        FeedingUser user(kWork);
        const size_t mark = SyslogMark();
        const int fd = ORVAFSWorkDirOpen(kWork.c_str(), static_cast<uid_t>(-1), static_cast<gid_t>(-1), 0755,
                                         ORVA_FS_WORKDIR_REMAKE);
        EXPECT_TRUE(user.Writing());
        EXPECT_GE(fd, 0);
        user.Stop();
        EXPECT_TRUE(RootsFolderHolding(kWork, 0755, ""));
        EXPECT_TRUE(NothingOrRootsLeftover(kWork, mark));
    }
    // Removed where it stands: given up, not chased.
    const std::string fed = "/tmp/ofed";
    FeedingUser user(fed);
    errno = 0;
    EXPECT_EQ(OLIBCFileRemoveTree(fed.c_str()), -1);
    EXPECT_EQ(errno, EAGAIN);
    EXPECT_TRUE(user.Writing());
}

// A second root caller started right after the first one's look at a
// planted folder waits for it, and then takes the folder it made: that
// folder never leaves the name.
TEST(OwnNameRemake, SecondCallerWaitsForTheFirst)
{
    PlantedDir planted(kWork, DirPlant::kForeignOpen);
    Gated second([] {
        const int fd = OLIBCFileOwnDirOpen(kWork.c_str(), 0755, OLIB_FILE_OWN_REMAKE);
        return fd >= 0 && mkdirat(fd, "b", 0755) == 0 ? 0 : 1000 + errno;
    });
    // The first close is of the open's own check, the second the remake's.
    ReleaseAfterCall("close", kWork + "/", 2, second);
    const size_t mark = SyslogMark();
    const int fd = OLIBCFileOwnDirOpen(kWork.c_str(), 0755, OLIB_FILE_OWN_REMAKE);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(mkdirat(fd, "a", 0755), 0);
    EXPECT_TRUE(AfterCallActed());
    EXPECT_EQ(second.Result(), 0);
    EXPECT_TRUE(RootsFolderHolding(kWork, 0755, "a b "));
    EXPECT_EQ(NamesStartingWith("/tmp", "owork"), std::vector<std::string>{"owork"});
    for (const std::string &text : SyslogTextsSince(mark)) {
        EXPECT_EQ(text.find("put back"), std::string::npos) << text;
    }
}

// A maker that does not wait for the lock (the work folder's plain open)
// takes the planted folder over right after the taker's look: the taker
// puts it back, and everything made in it stays.
TEST(OwnNameRemake, MakerOutsideTheLockKeepsItsFolder)
{
    PlantedDir planted(kWork, DirPlant::kForeignOpen);
    Gated maker([] {
        const int fd = ORVAFSWorkDirOpen(kWork.c_str(), static_cast<uid_t>(-1), static_cast<gid_t>(-1), 0755, 0);
        return fd >= 0 && mkdirat(fd, "b", 0755) == 0 ? 0 : 1000 + errno;
    });
    ReleaseAfterCall("close", kWork + "/", 2, maker);
    const int fd = OLIBCFileOwnDirOpen(kWork.c_str(), 0755, OLIB_FILE_OWN_REMAKE);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(mkdirat(fd, "a", 0755), 0);
    EXPECT_TRUE(AfterCallActed());
    EXPECT_EQ(maker.Result(), 0);
    EXPECT_TRUE(RootsFolderHolding(kWork, 0755, "a b mine "));
    EXPECT_EQ(NamesStartingWith("/tmp", "owork"), std::vector<std::string>{"owork"});
}

namespace {

// Where a case runs: the root's "/tmp" (tmpfs), or a fresh ext4 or btrfs
// mounted for it; "" when this machine cannot have it (*pMissing says why).
std::string FsDir(const std::string &type, std::string *pMissing, const std::vector<std::string> &moreArgs = {})
{
    if (type == "tmpfs") {
        return "/tmp";
    }
    const std::string dir = "/mnt/" + type;
    *pMissing = MountScratchFs(type, dir, moreArgs);
    return pMissing->empty() ? dir : "";
}

class OwnNameRemakeOn : public ::testing::TestWithParam<std::string> {};

}  // namespace

INSTANTIATE_TEST_SUITE_P(FileSystems, OwnNameRemakeOn, ::testing::Values("tmpfs", "ext4", "btrfs"),
                         [](const auto &info) { return info.param; });

namespace {

// The user's folders of the feeding case: the name, how it is fed and the
// files planted in "big".
struct FedCase {
    const char *szName;
    FedFolder::Kind kind;
    int files;
};
const FedCase kFedCases[] = {
    {"owork", FedFolder::kFeeding, 20000},
    {"ogrown", FedFolder::kGrown, 10},
    {"olong", FedFolder::kLongNames, 2000},
};

// Each folder on each file system a case of its own: a fresh mount is
// cheap beside what is made and removed there.
class OwnNameRemakeFed : public ::testing::TestWithParam<std::tuple<std::string, FedCase>> {};

}  // namespace

INSTANTIATE_TEST_SUITE_P(FileSystems, OwnNameRemakeFed,
                         ::testing::Combine(::testing::Values("tmpfs", "ext4", "btrfs"), ::testing::ValuesIn(kFedCases)),
                         [](const auto &info) {
                             return std::get<0>(info.param) + "_" + std::get<1>(info.param).szName;
                         });

// A user feeding "big" from before, once root is removing inside it (2,000
// files made before root goes on, past the margin): three of his processes
// into a folder of 20,000 files; eight, unpaced, into one grown with long
// names and emptied before (10 files planted), or into one of 2,000 long
// names that he unlinks himself. Root removes no more names than it counted
// and the margin, whatever the folder's size, and its own folder stands at
// the name (or the open fails).
TEST_P(OwnNameRemakeFed, UserFeedingTheFolderBeingEmptiedGetsNoMoreThanHisNames)
{
    const auto &[type, c] = GetParam();
    std::string missing;
    const std::string dir = FsDir(type, &missing);
    if (dir.empty()) {
        GTEST_SKIP() << "missing " << missing;
    }
    const std::string path = dir + "/" + c.szName;
    FedFolder fed(path, c.files, c.kind, 2000);
    const int fd =
        ORVAFSWorkDirOpen(path.c_str(), static_cast<uid_t>(-1), static_cast<gid_t>(-1), 0755, ORVA_FS_WORKDIR_REMAKE);
    EXPECT_TRUE(AfterCallActed());
    const long made = fed.Stop();
    const long removed = fed.Planted() + made - NamesLeftBeside(path);
    EXPECT_GE(made, 2000);
    EXPECT_LE(removed, MostNamesRemoved(fed.Planted())) << made << " made";
    if (fd >= 0) {
        EXPECT_TRUE(RootsFolderHolding(path, 0755, ""));
        close(fd);
    }
}

// Nobody writing: a tree of 20,000 files, their names 1 to 255 bytes long,
// is removed whole.
TEST_P(OwnNameRemakeOn, UntouchedTreeIsRemovedWhole)
{
    std::string missing;
    const std::string dir = FsDir(GetParam(), &missing);
    if (dir.empty()) {
        GTEST_SKIP() << "missing " << missing;
    }
    const std::string path = dir + "/otree";
    MkdirP(path + "/big");
    const int fd = open((path + "/big").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < 20000; i++) {
        std::string name = std::to_string(i);
        name.resize(std::max<size_t>(name.size(), static_cast<size_t>(i % 255) + 1), 'x');
        close(openat(fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    }
    close(fd);
    EXPECT_EQ(OLIBCFileRemoveTree(path.c_str()), 0) << strerror(errno);
    EXPECT_FALSE(FileExists(path));
}

// The folder "later" changed once root is removing inside "big" (2,000
// files made there, more than the margin, before root goes on): the removal
// ends at it, however near to its start, also on a file clock of whole
// seconds (ext4 of 128-byte inodes), and root removes no name made there.
TEST(OwnNameRemake, FolderChangedAfterTheStartEndsTheRemoval)
{
    std::string missing;
    for (const char *szType : {"tmpfs", "ext4"}) {
        SCOPED_TRACE(szType);
        const std::string dir = FsDir(szType, &missing, {"-I", "128"});
        if (dir.empty()) {
            continue;
        }
        const std::string path = dir + "/olater";
        FedFolder fed(path, 10, FedFolder::kLater, 2000);
        EarlyInASecond();
        errno = 0;
        EXPECT_EQ(OLIBCFileRemoveTree(path.c_str()), -1);
        EXPECT_EQ(errno, EAGAIN);
        EXPECT_TRUE(AfterCallActed());
        EXPECT_EQ(fed.Stop(), 2000);
        EXPECT_TRUE(FileExists(path + "/big/later/w0.0"));
        EXPECT_TRUE(FileExists(path + "/big/later/w0.1999"));
    }
    if (!missing.empty()) {
        GTEST_SKIP() << "not run on ext4, missing " << missing;
    }
}
