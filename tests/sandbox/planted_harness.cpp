/*
 * Lays the files, links and folders that an ordinary account could leave in root's way, and checks
 * afterwards what a call under test did with them. Planted and PlantedDir remember device and
 * inode, which tells an object that was kept from one made anew at the same name. FeedingUser and
 * FedFolder run processes that go on making files while root works, and their Stop reaps them.
 * ReturnsWithin, WithFileLimit and AtOnce run a call in forked children, so what it changes in
 * memory is lost and only its int comes back.
 */
#include "sandbox/planted_harness.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <set>

#include "sandbox/after_call_harness.h"
#include "sandbox/harness.h"

namespace orvatest {

namespace {

// The victims and the cron file have fixed names shared by all plants, so laying a new plant
// resets what an earlier one checks.
constexpr char kVictim[] = "/tmp/.planted/victim";
constexpr char kVictimDir[] = "/tmp/.planted/dir";
constexpr char kCronTarget[] = "/etc/cron.d/planted";
constexpr uid_t kUser = 1000;

std::string Parent(const std::string &path)
{
    // "/a/b" gives "/a", and "/a" gives the empty string. The path must not end in a slash.
    return path.substr(0, path.find_last_of('/'));
}

// The names in a folder open at fd, "." and ".." aside.
std::set<std::string> Names(int fd)
{
    std::set<std::string> names;
    // closedir closes the descriptor handed to fdopendir, so a duplicate is given away and the
    // caller keeps fd.
    const int fdDup = dup(fd);
    DIR *pDir = fdDup >= 0 ? fdopendir(fdDup) : nullptr;
    if (pDir == nullptr) {
        return names;
    }
    // A duplicate shares its read position with fd, so the listing has to start over explicitly.
    rewinddir(pDir);
    while (struct dirent *e = readdir(pDir)) {
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") {
            names.insert(e->d_name);
        }
    }
    closedir(pDir);
    return names;
}

::testing::AssertionResult FolderAsLaid(const std::string &dir, uid_t uid)
{
    struct stat st;
    // O_NOFOLLOW refuses a link put in the folder's place. Owner and names are then read through
    // one descriptor and belong to the same folder.
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 || fstat(fd, &st) != 0) {
        if (fd >= 0) {
            close(fd);
        }
        return ::testing::AssertionFailure() << dir << " cannot be read";
    }
    const std::set<std::string> names = Names(fd);
    close(fd);
    // Exactly one name is accepted: an added file fails the check as much as a lost "mine" does.
    if (names != std::set<std::string>{"mine"}) {
        std::string list;
        for (const std::string &name : names) {
            list += " " + name;
        }
        return ::testing::AssertionFailure() << dir << " holds" << list;
    }
    if (st.st_uid != uid) {
        return ::testing::AssertionFailure() << dir << " changed owner to " << st.st_uid;
    }
    if (ReadFile(dir + "/mine") != "mine\n") {
        return ::testing::AssertionFailure() << dir << "/mine changed";
    }
    return ::testing::AssertionSuccess();
}

}  // namespace

const std::vector<Plant> &ReadPlants()
{
    // A plain open of the FIFO for reading waits for a writer, and "/dev/zero" has no end, so a
    // careless reader hangs on either. The dangling link is left out, having nothing behind it to
    // read.
    static const std::vector<Plant> plants = {Plant::kLink, Plant::kHardLink, Plant::kForeignFile, Plant::kFifo,
                                              Plant::kZeroLink};
    return plants;
}

const std::vector<Plant> &AllPlants()
{
    static const std::vector<Plant> plants = {Plant::kLink, Plant::kDanglingLink, Plant::kHardLink,
                                              Plant::kForeignFile};
    return plants;
}

std::string PlantName(Plant plant)
{
    switch (plant) {
    case Plant::kLink:
        return "link";
    case Plant::kDanglingLink:
        return "dangling link";
    case Plant::kHardLink:
        return "hard link";
    case Plant::kForeignFile:
        return "foreign file";
    case Plant::kFifo:
        return "FIFO";
    case Plant::kZeroLink:
        return "link to /dev/zero";
    }
    return "?";
}

// Without content, the victim and the user's file hold different texts, which shows which of them
// was read. With content, both hold the same.
Planted::Planted(const std::string &path, Plant plant, const std::string &content)
    : m_path(path), m_plant(plant), m_victim(content.empty() ? "victim\n" : content),
      m_mine(content.empty() ? "mine\n" : content)
{
    MkdirP(Parent(path));
    MkdirP("/etc/cron.d");
    // Untouched takes a file at this name as proof that the link was followed, so one left by an
    // earlier case has to go.
    unlink(kCronTarget);
    WriteFile(kVictim, m_victim, 0644);
    // Removes a file or link left at the name; a folder there would stay, and laying the plant
    // would then fail.
    unlink(path.c_str());
    switch (plant) {
    case Plant::kLink:
        EXPECT_EQ(symlink(kVictim, path.c_str()), 0) << path;
        break;
    case Plant::kDanglingLink:
        EXPECT_EQ(symlink(kCronTarget, path.c_str()), 0) << path;
        break;
    case Plant::kHardLink:
        EXPECT_EQ(link(kVictim, path.c_str()), 0) << path;
        break;
    case Plant::kForeignFile:
        WriteFile(path, m_mine, 0666, kUser, kUser);
        // The open descriptor keeps the user's file readable after its name is unlinked or
        // replaced, so Untouched can still check it.
        m_fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_GE(m_fd, 0) << path;
        break;
    case Plant::kFifo:
        EXPECT_EQ(mkfifo(path.c_str(), 0666), 0) << path;
        EXPECT_EQ(lchown(path.c_str(), kUser, kUser), 0) << path;
        break;
    case Plant::kZeroLink:
        EXPECT_EQ(symlink("/dev/zero", path.c_str()), 0) << path;
        break;
    }
    struct stat st;
    // lstat records the link itself for the symbolic links; for the hard link the inode is the
    // victim's own.
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    m_dev = st.st_dev;
    m_ino = st.st_ino;
}

Planted::~Planted()
{
    if (m_fd >= 0) {
        close(m_fd);
    }
}

::testing::AssertionResult Planted::Untouched() const
{
    // Passes when nothing was written through the plant, even if the name itself was removed or
    // replaced. Kept asks for more: the same object must still be at the name.
    struct stat st;
    // lstat counts even a dangling link at this name as created.
    if (lstat(kCronTarget, &st) == 0) {
        return ::testing::AssertionFailure() << kCronTarget << " was created through " << m_path;
    }
    // Mode and owner are compared as well, so a chmod or chown that went through the link is
    // noticed, not only a write.
    if (ReadFile(kVictim) != m_victim || stat(kVictim, &st) != 0 || (st.st_mode & 07777) != 0644 ||
        st.st_uid != 0) {
        return ::testing::AssertionFailure() << kVictim << " changed through " << m_path;
    }
    if (m_fd >= 0) {
        // One byte more than expected, so that appended text shows: for "mine\n" up to 6 bytes are
        // read, and only exactly 5 can match.
        std::string buf(m_mine.size() + 1, '\0');
        const ssize_t cb = pread(m_fd, buf.data(), buf.size(), 0);
        buf.resize(cb < 0 ? 0 : static_cast<size_t>(cb));
        if (buf != m_mine || fstat(m_fd, &st) != 0 || st.st_uid != kUser ||
            (st.st_mode & 07777) != 0666) {
            return ::testing::AssertionFailure() << "the foreign file at " << m_path << " was written";
        }
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult Planted::Kept() const
{
    struct stat st;
    if (lstat(m_path.c_str(), &st) != 0 || st.st_dev != m_dev || st.st_ino != m_ino) {
        return ::testing::AssertionFailure() << "the " << PlantName(m_plant) << " at " << m_path << " was replaced";
    }
    return Untouched();
}

::testing::AssertionResult ReturnsWithin(int seconds, const std::function<int()> &call, int *pResult)
{
    // The call runs in a child, since a call that hangs can only be ended by killing its process.
    // What it does to files lasts, but its changes to variables do not reach the test.
    int fds[2];
    if (pipe(fds) != 0) {
        return ::testing::AssertionFailure() << "no pipe";
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const int result = call();
        (void)!write(fds[1], &result, sizeof(result));
        _exit(0);
    }
    // With the parent's copy closed, a child that dies without a result ends the wait at once: the
    // read gives 0 bytes and the check fails.
    close(fds[1]);
    // A real wait, even where the sleep switch skips time-outs.
    struct pollfd pfd = {fds[0], POLLIN, 0};
    const struct timespec limit = {seconds, 0};
    const bool fReturned = syscall(SYS_ppoll, &pfd, 1, &limit, nullptr, 0) == 1;
    int result = 0;
    const bool fRead = fReturned && read(fds[0], &result, sizeof(result)) == static_cast<ssize_t>(sizeof(result));
    close(fds[0]);
    // Only a child without a result is killed; the other is about to exit by itself. Both are
    // reaped below.
    if (!fRead) {
        kill(pid, SIGKILL);
    }
    waitpid(pid, nullptr, 0);
    if (!fRead) {
        return ::testing::AssertionFailure() << "the call had not returned after " << seconds << " s";
    }
    *pResult = result;
    return ::testing::AssertionSuccess();
}

// depth counts path itself: 3 gives path/dddd/dddd with "mine" in the last folder. The link "away"
// goes into folder number linkAt, where path is 1, so 2 puts it at path/dddd/away. A linkAt below
// 1, or of depth and more, makes no link.
void PlantDeepChain(const std::string &path, int depth, int linkAt, const std::string &linkTarget)
{
    RunProgram({"/bin/rm", "-rf", path});
    MkdirP(Parent(path));
    // Made by the user himself, holding one folder open at a time.
    const pid_t pid = fork();
    if (pid == 0) {
        // setgid must come before setuid, which gives up the right to change groups. The exit
        // codes tell the steps apart: 2 for the start, 3 for the link, 4 for the chain or its
        // file.
        if (setgid(kUser) != 0 || setuid(kUser) != 0 || mkdir(path.c_str(), 0755) != 0) {
            _exit(2);
        }
        int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY);
        for (int i = 1; fd >= 0 && i < depth; i++) {
            if (i == linkAt && symlinkat(linkTarget.c_str(), fd, "away") != 0) {
                _exit(3);
            }
            // Each step is relative to the open folder, so the chain may outgrow the longest path
            // a call accepts: 1000 levels make about 5000 bytes, over the 4096 of PATH_MAX.
            const int fdSub = mkdirat(fd, "dddd", 0755) == 0 ? openat(fd, "dddd", O_RDONLY | O_DIRECTORY) : -1;
            close(fd);
            fd = fdSub;
        }
        const int fdMine = fd >= 0 ? openat(fd, "mine", O_WRONLY | O_CREAT | O_EXCL, 0644) : -1;
        _exit(fdMine >= 0 && write(fdMine, "mine\n", 5) == 5 ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "chain of " << depth << " at " << path << ": status " << status;
}

// Lays a chain of 40 folders and starts three processes of the user that fill its middle one.
// Returns once each has tried its first file, so the folder is already growing when root begins.
FeedingUser::FeedingUser(const std::string &path)
{
    constexpr int kWriters = 3;
    constexpr int kDepth = 40;
    PlantDeepChain(path, kDepth);
    std::string middle = path;
    // Adds 19 levels, which leads to the 20th folder of the 40.
    for (int i = 1; i < kDepth / 2; i++) {
        middle += "/dddd";
    }
    int ready[2];
    if (pipe(ready) != 0) {
        ADD_FAILURE() << "no pipe";
        return;
    }
    for (int w = 0; w < kWriters; w++) {
        const pid_t pid = fork();
        if (pid == 0) {
            close(ready[0]);
            // The folder is held open, so the writer goes on in it even when the chain is renamed
            // meanwhile.
            const int fd = setgid(kUser) == 0 && setuid(kUser) == 0 ? open(middle.c_str(), O_RDONLY | O_DIRECTORY) : -1;
            if (fd < 0) {
                _exit(2);
            }
            // The real clock: the stand-in's switches never shorten this.
            struct timespec start;
            struct timespec now;
            syscall(SYS_clock_gettime, CLOCK_MONOTONIC, &start);
            for (unsigned long n = 0;; n++) {
                const std::string name = "w" + std::to_string(w) + "." + std::to_string(n);
                const int fdFile = openat(fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
                if (fdFile >= 0) {
                    close(fdFile);
                }
                if (n == 0) {
                    (void)!write(ready[1], "r", 1);
                    close(ready[1]);
                }
                syscall(SYS_clock_gettime, CLOCK_MONOTONIC, &now);
                // Ends a writer that was never stopped, as when the test process itself died.
                if (now.tv_sec - start.tv_sec >= 40) {
                    _exit(0);
                }
            }
        }
        m_pids.push_back(pid);
    }
    // Without this close, the reads below would wait for ever for a writer that died before
    // reporting.
    close(ready[1]);
    char c;
    for (int w = 0; w < kWriters; w++) {
        if (read(ready[0], &c, 1) != 1) {
            ADD_FAILURE() << "a writer did not start";
        }
    }
    close(ready[0]);
}

FeedingUser::~FeedingUser()
{
    Stop();
}

// True only while all writers are running, which lets a test confirm that they outlasted the call.
// A writer that has ended makes it false, and so does having none.
bool FeedingUser::Writing() const
{
    for (pid_t pid : m_pids) {
        if (waitpid(pid, nullptr, WNOHANG) != 0) {
            return false;
        }
    }
    return !m_pids.empty();
}

void FeedingUser::Stop()
{
    // The writers watch no flag, so they are killed. Clearing the list makes the destructor's
    // second Stop do nothing.
    for (pid_t pid : m_pids) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    m_pids.clear();
}

// Placed in a shared mapping, because the makers and the test are separate processes: ordinary
// memory would be copied at fork and the counts would never meet.
struct FedFolder::Shared {
    std::atomic<long> made;
    std::atomic<int> stop;
    std::atomic<int> unlinked;
};

namespace {

// The name of planted file i: "f<i>", or that padded to 250 bytes.
std::string PlantedName(int i, bool fLong)
{
    // The padding stays below the usual limit of 255 bytes for a name. The filler is no digit, so
    // "f1" and "f11" remain distinct when padded.
    std::string name = "f" + std::to_string(i);
    if (fLong) {
        name.resize(250, 'x');
    }
    return name;
}

}  // namespace

// Works in three stages: a child plants the files as the user, the makers start and wait at a
// gate, and a starter opens that gate during root's removal. Three makers feed "big" for kFeeding,
// one makes count files in "big/later" for kLater, and eight run unpaced for the other kinds. An
// early return leaves fewer stages done, which Stop and the destructor allow for.
FedFolder::FedFolder(const std::string &path, int files, Kind kind, int count)
{
    const bool fLong = kind == kLongNames;
    const bool fPaced = kind == kFeeding || kind == kLater;
    RunProgram({"/bin/rm", "-rf", path});
    MkdirP(Parent(path));
    const std::string big = path + "/big";
    const std::string target = kind == kLater ? big + "/later" : big;
    const pid_t pidPlant = fork();
    if (pidPlant == 0) {
        if (setgid(kUser) != 0 || setuid(kUser) != 0 || mkdir(path.c_str(), 0755) != 0 ||
            mkdir(big.c_str(), 0755) != 0 || (kind == kLater && mkdir(target.c_str(), 0755) != 0)) {
            _exit(2);
        }
        const int fd = open(big.c_str(), O_RDONLY | O_DIRECTORY);
        // Grown to 8,000 names of 200 bytes and emptied again: an ext4
        // folder keeps its size.
        for (int pass = 0; fd >= 0 && kind == kGrown && pass < 2; pass++) {
            for (int i = 0; i < 8000; i++) {
                std::string name = "g" + std::to_string(i);
                name.resize(200, 'x');
                if ((pass == 0 ? mknodat(fd, name.c_str(), S_IFREG | 0644, 0) : unlinkat(fd, name.c_str(), 0)) != 0) {
                    _exit(5);
                }
            }
        }
        // Empty files made by one call each, no descriptor opened.
        for (int i = 0; fd >= 0 && i < files; i++) {
            if (mknodat(fd, PlantedName(i, fLong).c_str(), S_IFREG | 0644, 0) != 0) {
                _exit(3);
            }
        }
        _exit(fd >= 0 ? 0 : 4);
    }
    int status = 0;
    if (waitpid(pidPlant, &status, 0) != pidPlant || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ADD_FAILURE() << "folder of " << files << " files at " << path << ": status " << status;
        return;
    }
    // Counts the names below path: "big", its files and, for kLater, "later". With 100 files that
    // is 101, or 102.
    m_planted = 1 + files + (kind == kLater ? 1 : 0);
    void *p = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) {
        ADD_FAILURE() << "no shared counter";
        return;
    }
    // unlinked starts at 1 unless the names are long, so that makers wait only when there is an
    // unlinking process to wait for.
    m_pShared = new (p) Shared{{0}, {0}, {fLong ? 0 : 1}};
    // The makers report through ready that they hold the folder, and then each takes one byte from
    // gate before it goes on.
    int gate[2];
    int ready[2];
    if (pipe(gate) != 0 || pipe(ready) != 0) {
        ADD_FAILURE() << "no pipe";
        return;
    }
    // Each of the user's processes: through a descriptor opened now, once
    // let go, makes files (w >= 0) or unlinks the planted ones (w < 0).
    auto run = [this, target, gate, ready, files, fLong, fPaced](int w, int n) {
        // A maker that kept this write end would hold its own gate open, and its read could never
        // end when the test gives up.
        close(gate[1]);
        close(ready[0]);
        // Opened before the gate, so that the maker still reaches the folder after root has
        // renamed it.
        const int fd = setgid(kUser) == 0 && setuid(kUser) == 0 ? open(target.c_str(), O_RDONLY | O_DIRECTORY) : -1;
        char c;
        if (fd < 0 || write(ready[1], "r", 1) != 1 || read(gate[0], &c, 1) != 1) {
            _exit(2);
        }
        if (w < 0) {
            for (int i = 0; i < files; i++) {
                unlinkat(fd, PlantedName(i, fLong).c_str(), 0);
            }
            m_pShared->unlinked = 1;
            _exit(0);
        }
        // The real clock: a case that never stops them ends in 40 s.
        struct timespec start;
        struct timespec now;
        syscall(SYS_clock_gettime, CLOCK_MONOTONIC, &start);
        // Long names are unlinked first: the makers would only slow that.
        const struct timespec wait = {0, 100000};
        while (m_pShared->unlinked.load() == 0 && m_pShared->stop.load() == 0) {
            nanosleep(&wait, nullptr);
        }
        // A negative n sets no limit, and the maker then runs until stop is set or 40 s have
        // passed.
        for (long i = 0; n < 0 || i < n; i++) {
            syscall(SYS_clock_gettime, CLOCK_MONOTONIC, &now);
            if (m_pShared->stop.load() != 0 || now.tv_sec - start.tv_sec >= 40) {
                break;
            }
            const std::string name = "w" + std::to_string(w) + "." + std::to_string(i);
            const int fdFile = openat(fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (fdFile >= 0) {
                // Counted only when the file was really made, so failed attempts do not add to the
                // total that Stop returns.
                m_pShared->made++;
                close(fdFile);
            }
            // Paced, so that root is not slowed by the folder's lock alone:
            // still thousands a second.
            const struct timespec pause = {0, 100000};
            if (fPaced) {
                nanosleep(&pause, nullptr);
            }
        }
        _exit(0);
    };
    const int makers = kind == kFeeding ? 3 : kind == kLater ? 1 : 8;
    const int procs = makers + (fLong ? 1 : 0);
    for (int w = 0; w < procs; w++) {
        const pid_t pid = fork();
        if (pid == 0) {
            // run ends in _exit, so the child never gets to the lines below. With long names the
            // process numbered after the last maker gets -1 and unlinks the planted files.
            run(w < makers ? w : -1, kind == kLater ? count : -1);
        }
        m_pids.push_back(pid);
    }
    close(gate[0]);
    close(ready[1]);
    char c;
    for (int w = 0; w < procs; w++) {
        if (read(ready[0], &c, 1) != 1) {
            ADD_FAILURE() << "a maker did not start";
        }
    }
    close(ready[0]);
    // The starter lets them go and waits until they have made count files
    // (and unlinked the planted ones), so that root goes on only then.
    const int fdGate = gate[1];
    Shared *pShared = m_pShared;
    m_pStarter = std::make_unique<Gated>([fdGate, procs, count, pShared] {
        for (int w = 0; w < procs; w++) {
            if (write(fdGate, "g", 1) != 1) {
                return 1;
            }
        }
        const struct timespec pause = {0, 1000000};
        // stop ends this wait too; otherwise a starter whose count is never reached would go on
        // waiting after the test is done.
        while ((pShared->made.load() < count || pShared->unlinked.load() == 0) && pShared->stop.load() == 0) {
            nanosleep(&pause, nullptr);
        }
        return 0;
    });
    // The starter needs its own copy by now. With this one closed, the gate shuts when the starter
    // goes.
    close(fdGate);
    // The pattern fits the planted names, which start with "f", and not those of the makers, which
    // start with "w". The starter is thus tied to root's own removal of a planted file.
    ReleaseAfterCall("unlink", "*/big/f*", 1, *m_pStarter);
}

FedFolder::~FedFolder()
{
    // Has to come before munmap, as it still sets the flag and reads the count in the mapping.
    Stop();
    if (m_pShared != nullptr) {
        munmap(m_pShared, sizeof(Shared));
    }
}

long FedFolder::Stop()
{
    // Without the mapping no maker was ever started, so there is nothing to stop.
    if (m_pShared == nullptr) {
        return 0;
    }
    // The flag is set first, so that starter and makers leave their loops. The count is read last,
    // when all makers have been reaped and it can no longer grow. A second call returns the same
    // number.
    m_pShared->stop = 1;
    m_pStarter.reset();  // makers never let go see their gate shut
    for (pid_t pid : m_pids) {
        waitpid(pid, nullptr, 0);
    }
    m_pids.clear();
    return m_pShared->made.load();
}

namespace {

// nftw hands its callback no argument of the caller's, so the count has to be global;
// NamesLeftBeside resets it before each use.
long g_nftwCount;

int CountOne(const char *, const struct stat *, int, struct FTW *pFtw)
{
    // Level 0 is the leftover itself and level 1 what lies directly in it, such as "big"; only
    // names deeper than that are counted.
    g_nftwCount += pFtw->level >= 2 ? 1 : 0;
    return 0;
}

}  // namespace

long MostNamesRemoved(long planted)
{
    // The bound depends on what was planted and not on what the makers added: 1001 planted names
    // allow 3026.
    return 2 * planted + 1024;
}

long NamesLeftBeside(const std::string &path)
{
    const std::string dir = Parent(path);
    const std::string name = path.substr(dir.size() + 1);
    g_nftwCount = 0;
    // For "/tmp/x" this looks at names such as "/tmp/x.ab12", and not at "/tmp/x" itself. FTW_PHYS
    // keeps the walk from following links out of the tree.
    for (const std::string &left : NamesStartingWith(dir, name + ".")) {
        nftw((dir + "/" + left).c_str(), CountOne, 16, FTW_PHYS);
    }
    return g_nftwCount;
}

::testing::AssertionResult NothingOrRootsLeftover(const std::string &path, size_t mark)
{
    // Accepts two outcomes: nothing beside path and nothing logged of it since mark, or exactly
    // one leftover with exactly one log line. A leftover nobody logged fails, and so does a line
    // without a leftover.
    const std::string dir = Parent(path);
    const std::string name = path.substr(dir.size() + 1);
    std::vector<std::string> beside = NamesStartingWith(dir, name);
    int logged = 0;
    for (const std::string &text : SyslogTextsSince(mark)) {
        logged += text.find("taken from " + path + ",") != std::string::npos ? 1 : 0;
    }
    // The listing also contains path's own name, which is no leftover.
    std::erase(beside, name);
    if (beside.empty() && logged == 0) {
        return ::testing::AssertionSuccess();
    }
    struct stat st;
    const std::string left = beside.empty() ? "" : dir + "/" + beside[0];
    // The leftover must be called name, a dot and six more characters: "x" gives 8 in all, as in
    // "x.ab12CD". It must also be a folder of root's with mode 0700, closed to other accounts.
    if (beside.size() != 1 || beside[0].size() != name.size() + 7 || beside[0][name.size()] != '.' ||
        lstat(left.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != 0 || (st.st_mode & 07777) != 0700 ||
        logged != 1) {
        return ::testing::AssertionFailure() << beside.size() << " names beside " << path << " (first: \"" << left
                                             << "\"), " << logged << " lines logged of it";
    }
    return ::testing::AssertionSuccess();
}

const std::vector<LockFault> &LockFaults()
{
    static const std::vector<LockFault> kFaults = {{"full", ENOSPC}, {"read-only", EROFS}, {"file at the name", ENOTDIR}};
    return kFaults;
}

void LayLockFault(const LockFault &fault)
{
    constexpr char kLockDir[] = "/var/run/orva-own-names";
    RunProgram({"/bin/rm", "-rf", kLockDir});
    // ENOSPC and EROFS are injected into mkdir, while ENOTDIR comes about by itself from a plain
    // file at the folder's name.
    if (fault.err != ENOTDIR) {
        FaultAdd(FK_OP_MKDIR, "*/orva-own-names", 1, fault.err, 0);
    } else {
        WriteFile(kLockDir, "", 0600);
    }
}

std::vector<std::string> NamesStartingWith(const std::string &dir, const std::string &prefix)
{
    // The set gives the names a fixed order, which readdir does not. A folder that cannot be
    // opened gives an empty list.
    std::set<std::string> names;
    if (DIR *pDir = opendir(dir.c_str())) {
        while (struct dirent *pEnt = readdir(pDir)) {
            if (std::string(pEnt->d_name).starts_with(prefix)) {
                names.insert(pEnt->d_name);
            }
        }
        closedir(pDir);
    }
    return {names.begin(), names.end()};
}

int WithFileLimit(unsigned limit, const std::function<int()> &call)
{
    // Stays -99 when the call did not come back, and becomes -98 when the limit could not be set,
    // so the call should return neither itself.
    int result = -99;
    const bool fReturned = ReturnsWithin(
        60,
        [&] {
            // Lowered inside the child that ReturnsWithin forks, so the test process keeps its own
            // limit.
            const struct rlimit rl = {limit, limit};
            return setrlimit(RLIMIT_NOFILE, &rl) == 0 ? call() : -98;
        },
        &result);
    EXPECT_TRUE(fReturned);
    return result;
}

std::vector<int> AtOnce(int n, const std::function<int(int)> &call)
{
    int go[2];
    int results[2];
    if (pipe(go) != 0 || pipe(results) != 0) {
        ADD_FAILURE() << "no pipe";
        return {};
    }
    std::vector<pid_t> pids;
    for (int i = 0; i < n; i++) {
        const pid_t pid = fork();
        if (pid == 0) {
            // Each child has to close its copy, because the read below returns only when no write
            // end is left open anywhere.
            close(go[1]);
            close(results[0]);
            char c;
            (void)!read(go[0], &c, 1);  // returns once the writer closes
            const int report[2] = {i, call(i)};
            (void)!write(results[1], report, sizeof(report));
            _exit(0);
        }
        pids.push_back(pid);
    }
    close(go[0]);
    // The loop below ends when the last child has closed its end, which it could not notice while
    // the parent held one.
    close(results[1]);
    // This single close releases all waiting children together.
    close(go[1]);
    // A child that dies without a report leaves its -99 in place.
    std::vector<int> out(static_cast<size_t>(n), -99);
    int report[2];
    // Reports arrive in any order and carry their index. Each is written in one small piece, which
    // a pipe does not mix with others.
    while (read(results[0], report, sizeof(report)) == static_cast<ssize_t>(sizeof(report))) {
        if (report[0] >= 0 && report[0] < n) {
            out[static_cast<size_t>(report[0])] = report[1];
        }
    }
    close(results[0]);
    for (pid_t pid : pids) {
        waitpid(pid, nullptr, 0);
    }
    return out;
}

const std::vector<DirPlant> &AllDirPlants()
{
    static const std::vector<DirPlant> plants = {DirPlant::kForeignOpen, DirPlant::kLink};
    return plants;
}

const std::vector<DirPlant> &HostileDirPlants()
{
    // kRootsLink, whose link leads to a folder of root's own, is in neither list.
    static const std::vector<DirPlant> plants = {DirPlant::kLink, DirPlant::kForeignClosed, DirPlant::kForeignOpen,
                                                 DirPlant::kRootOpen};
    return plants;
}

std::string DirPlantName(DirPlant plant)
{
    switch (plant) {
    case DirPlant::kLink:
        return "link to a folder";
    case DirPlant::kForeignOpen:
        return "foreign 0777 folder";
    case DirPlant::kForeignClosed:
        return "foreign 0755 folder";
    case DirPlant::kRootOpen:
        return "root's 0777 folder";
    case DirPlant::kRootsLink:
        return "link to root's folder";
    }
    return "?";
}

namespace {

uid_t PlantOwner(DirPlant plant)
{
    // For the two links this is the owner of the folder behind the link, not of the link;
    // PlantMode speaks of the same folder.
    return plant == DirPlant::kRootOpen || plant == DirPlant::kRootsLink ? 0 : kUser;
}

mode_t PlantMode(DirPlant plant)
{
    return plant == DirPlant::kLink || plant == DirPlant::kForeignClosed || plant == DirPlant::kRootsLink ? 0755
                                                                                                         : 0777;
}

}  // namespace

PlantedDir::PlantedDir(const std::string &path, DirPlant plant) : m_path(path), m_plant(plant)
{
    const bool fLink = plant == DirPlant::kLink || plant == DirPlant::kRootsLink;
    // The folder that holds "mine": the one behind the link for the two links, else path itself.
    const std::string dir = fLink ? kVictimDir : path;
    RunProgram({"/bin/rm", "-rf", path, kVictimDir});
    MkdirP(Parent(path));
    MkdirP(dir, 0777);
    EXPECT_EQ(chown(dir.c_str(), PlantOwner(plant), PlantOwner(plant)), 0);
    // Set explicitly, since the umask may have taken bits from the mode given at creation.
    EXPECT_EQ(chmod(dir.c_str(), PlantMode(plant)), 0);
    WriteFile(dir + "/mine", "mine\n", 0644, kUser, kUser);
    if (fLink) {
        EXPECT_EQ(symlink(kVictimDir, path.c_str()), 0) << path;
    }
    struct stat st;
    // Unlike Planted, this records the folder behind a link and not the link, as Untouched looks
    // for changes there.
    EXPECT_EQ(lstat(dir.c_str(), &st), 0);
    m_dev = st.st_dev;
    m_ino = st.st_ino;
}

::testing::AssertionResult PlantedDir::Untouched() const
{
    const std::string dir = m_plant == DirPlant::kLink || m_plant == DirPlant::kRootsLink ? kVictimDir : m_path;
    struct stat st;
    if (lstat(dir.c_str(), &st) != 0 || st.st_dev != m_dev || st.st_ino != m_ino) {
        return ::testing::AssertionSuccess();  // removed: nothing went into it
    }
    // The mode is compared here because FolderAsLaid checks only names, owner and content.
    if ((st.st_mode & 07777) != PlantMode(m_plant)) {
        return ::testing::AssertionFailure() << dir << " changed mode";
    }
    return FolderAsLaid(dir, PlantOwner(m_plant));
}

::testing::AssertionResult PlantedDir::Remade(mode_t mode) const
{
    // lstat does not follow links, so a planted link that is still there fails as "not a folder".
    struct stat st;
    if (lstat(m_path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return ::testing::AssertionFailure() << m_path << " is not a folder";
    }
    if (st.st_uid != 0 || (st.st_mode & 07777) != mode) {
        return ::testing::AssertionFailure() << m_path << " is owned by " << st.st_uid << " with mode " << std::oct
                                             << (st.st_mode & 07777);
    }
    if (FileExists(m_path + "/mine")) {
        return ::testing::AssertionFailure() << m_path << " kept the planted content";
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult PlantedDir::TakenOver(uid_t uid, gid_t gid, mode_t mode) const
{
    // What counts as taken over depends on the plant. A link must have given way to a new folder,
    // with the one behind it left as it was. A real folder must be the same inode with its content
    // kept, and only owner, group and mode may differ.
    struct stat st;
    if (lstat(m_path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return ::testing::AssertionFailure() << m_path << " is not a folder";
    }
    if (st.st_uid != uid || st.st_gid != gid || (st.st_mode & 07777) != mode) {
        return ::testing::AssertionFailure() << m_path << " is owned by " << st.st_uid << ":" << st.st_gid
                                             << " with mode " << std::oct << (st.st_mode & 07777);
    }
    if (m_plant == DirPlant::kLink || m_plant == DirPlant::kRootsLink) {
        if (FileExists(m_path + "/mine")) {
            return ::testing::AssertionFailure() << m_path << " holds the linked folder's content";
        }
        return Untouched();
    }
    if (st.st_dev != m_dev || st.st_ino != m_ino) {
        return ::testing::AssertionFailure() << m_path << " was made anew: its content is lost";
    }
    if (ReadFile(m_path + "/mine") != "mine\n") {
        return ::testing::AssertionFailure() << m_path << "/mine changed";
    }
    return ::testing::AssertionSuccess();
}

}  // namespace orvatest
