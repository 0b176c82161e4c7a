// Entries another user may put at a fixed name under "/tmp" before root
// writes there, and the proof that root's call left their targets alone.
#ifndef ORVA_TEST_PLANTED_HARNESS_H
#define ORVA_TEST_PLANTED_HARNESS_H

#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace orvatest {

class Gated;

// What stands at the name: a link to a file of root's ("/tmp/.planted/victim",
// "victim\n", 0644), a link to a missing file in "/etc/cron.d" (a new file
// there would be a root job), a hard link to the same victim, and a file
// (0666) of uid 1000 holding "mine\n"; for readers also a FIFO (a reader
// that opens it waits for ever) and a link to "/dev/zero" (endless).
enum class Plant { kLink, kDanglingLink, kHardLink, kForeignFile, kFifo, kZeroLink };
const std::vector<Plant> &AllPlants();
// What a reader of a fixed name may find: link, hard link, foreign file,
// FIFO, link to "/dev/zero".
const std::vector<Plant> &ReadPlants();
std::string PlantName(Plant plant);

// Lays the plant at path (its folder made when missing); keeps a descriptor
// of the foreign file, so that its content can be read after the name went.
// content, when given, replaces "victim\n" and "mine\n": what a reader
// would take for a file of root's.
class Planted {
public:
    Planted(const std::string &path, Plant plant, const std::string &content = "");
    ~Planted();
    Planted(const Planted &) = delete;
    Planted &operator=(const Planted &) = delete;
    // The victim as laid, the link's missing target still missing, the
    // foreign file's content and owner as laid.
    ::testing::AssertionResult Untouched() const;
    // Untouched, and the very entry laid still stands at the name (not
    // replaced by a file written from what was read through it).
    ::testing::AssertionResult Kept() const;

private:
    std::string m_path;
    Plant m_plant;
    std::string m_victim;
    std::string m_mine;
    int m_fd = -1;
    dev_t m_dev = 0;
    ino_t m_ino = 0;
};

// Runs call in a child process and gives its result in *pResult: failure
// when it has not returned within seconds (it is then killed), e.g. a read
// of a planted FIFO or of "/dev/zero".
::testing::AssertionResult ReturnsWithin(int seconds, const std::function<int()> &call, int *pResult);

// A chain of depth folders of uid 1000 ("dddd/dddd/..."), made by that
// user, at path (what stood there goes), with the file "mine" at its
// bottom; at depth linkAt (0: none) a link "away" to linkTarget. With 1500
// levels it is deeper than the open-file limit of a daemon (1024) and its
// path longer than PATH_MAX.
void PlantDeepChain(const std::string &path, int depth, int linkAt = 0, const std::string &linkTarget = "");

// A user who planted a chain of 40 folders of his at path and, from three
// processes, each through a descriptor of its middle folder opened before
// root takes the tree away, keeps making files there, one after another,
// for 40 s at most: the folder grows while root removes the tree. Made once
// every writer has made a file.
class FeedingUser {
public:
    explicit FeedingUser(const std::string &path);
    ~FeedingUser();
    FeedingUser(const FeedingUser &) = delete;
    FeedingUser &operator=(const FeedingUser &) = delete;
    // Whether every writer is still at it (its 40 s not over).
    bool Writing() const;
    // Stops the writers.
    void Stop();

private:
    std::vector<pid_t> m_pids;
};

// A user who planted at path his folder holding "big", a folder of `files`
// empty files "f0", "f1", ...; processes of his hold a folder of the tree
// open from before root takes it away and start making files in it only
// once a file of "big" is gone (root is removing inside it): the stand-in
// kernel's act after that unlink lets them go, and root's unlink returns
// once they have made `count` files, whatever the machine's speed.
// kFeeding: three of them make files in "big" until Stop(). kLater: "big"
// also holds the empty folder "later", and one of them makes `count` files
// there. kGrown: "big" was grown to 8,000 names of 200 bytes and emptied
// before its files were made (an ext4 folder keeps its size); eight of them
// make files there until Stop(), unpaced. kLongNames: the files' names are
// 250 bytes long, and once let go one more process of his unlinks them
// (root goes on once he has); then eight make files as in kGrown.
class FedFolder {
public:
    enum Kind { kFeeding, kLater, kGrown, kLongNames };
    FedFolder(const std::string &path, int files, Kind kind = kFeeding, int count = 0);
    ~FedFolder();
    FedFolder(const FedFolder &) = delete;
    FedFolder &operator=(const FedFolder &) = delete;
    // The names planted below path ("big", its files, "later").
    long Planted() const { return m_planted; }
    // Stops the makers: the names they made.
    long Stop();

private:
    struct Shared;
    long m_planted = 0;
    Shared *m_pShared = nullptr;
    std::vector<pid_t> m_pids;
    std::unique_ptr<Gated> m_pStarter;
};

// The most names that may be gone of a tree of `planted` names, on any file
// system, whatever its owner does meanwhile: root removes no more than it
// counted and a margin of 1024, he no more than he planted.
long MostNamesRemoved(long planted);

// The names below the entries of root's private folders ("<name>.XXXXXX")
// beside path: what root left of the trees it took away from there.
long NamesLeftBeside(const std::string &path);

// What a taken-away tree its owner kept changing may leave beside path:
// nothing, or one folder of root's "<name>.XXXXXX" (0700) and one line of
// the syslog since mark telling it was not removed.
::testing::AssertionResult NothingOrRootsLeftover(const std::string &path, size_t mark);

// Ways root cannot have the lock of the makers and takers of fixed names
// ("/var/run/orva-own-names"): its making fails (a full or read-only
// "/run"), or root's file stands at its name. err is what a caller meets.
struct LockFault {
    const char *szName;
    int err;
};
const std::vector<LockFault> &LockFaults();
// Lays the fault until FaultClearAll() (and the file is removed).
void LayLockFault(const LockFault &fault);

// The names in dir that start with prefix, sorted: what a taken-away entry
// left beside a fixed name.
std::vector<std::string> NamesStartingWith(const std::string &dir, const std::string &prefix);

// Runs call in a child process whose open-file limit is limit; its result,
// or -99 when the child did not return it.
int WithFileLimit(unsigned limit, const std::function<int()> &call);

// Runs call(i) in n child processes released at once (each waits until all
// are started); their results in order, -99 for a child that returned none.
std::vector<int> AtOnce(int n, const std::function<int(int)> &call);

// A folder of uid 1000, mode 0777, holding the file "mine"; or a link to
// the folder "/tmp/.planted/dir" of uid 1000 holding "mine"; or, also
// holding "mine" of uid 1000, a folder of uid 1000 that only he may write
// (0755), or root's folder that everybody may write (0777). Whatever stood
// at the name before goes.
// kRootsLink: a link to root's own 0755 folder "/tmp/.planted/dir" (holding
// "mine"), which an owner check alone would take (in no list). Links are
// laid as root's, so the kernel's protected-links switch never hides a
// follow.
enum class DirPlant { kForeignOpen, kLink, kForeignClosed, kRootOpen, kRootsLink };
// The first two (folders under "/tmp").
const std::vector<DirPlant> &AllDirPlants();
// All four: the forms at a fixed folder name on a volume.
const std::vector<DirPlant> &HostileDirPlants();
std::string DirPlantName(DirPlant plant);

class PlantedDir {
public:
    PlantedDir(const std::string &path, DirPlant plant);
    // The planted (or linked) folder, while it is still there, holds only
    // "mine" with its owner and mode as laid.
    ::testing::AssertionResult Untouched() const;
    // The name now holds a real folder of root's with that mode, without
    // the planted content.
    ::testing::AssertionResult Remade(mode_t mode) const;
    // The name now holds a real folder with that owner and mode: the
    // planted folder itself, its content kept, or for a link a new folder
    // (the linked one as laid).
    ::testing::AssertionResult TakenOver(uid_t uid, gid_t gid, mode_t mode) const;

private:
    std::string m_path;
    DirPlant m_plant;
    dev_t m_dev = 0;
    ino_t m_ino = 0;
};

}  // namespace orvatest

#endif
