// Root's files and folders of fixed name under "/tmp": a link, a dangling
// link, a hard link or another user's file or folder put there first is
// refused (or, where the code owns the folder, replaced), and nothing
// outside is touched (the account library's names: account/).
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "orva/base.h"
#include "orva/ownfile.h"
#include "sandbox/harness.h"
#include "sandbox/planted_harness.h"

using namespace orvatest;

namespace {

bool OwnRegularFile(const std::string &path, mode_t mode)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == 0 && st.st_nlink == 1 &&
           (st.st_mode & 07777) == mode;
}

}  // namespace

TEST(TmpPlanted, OwnOpenRefusesWhatRootDoesNotOwn)
{
    const std::string path = "/tmp/own.status";
    for (Plant plant : AllPlants()) {
        SCOPED_TRACE(PlantName(plant));
        Planted planted(path, plant);
        const size_t mark = SyslogMark();
        OLIBCErrSet(0);
        errno = 0;
        EXPECT_EQ(OLIBCFileOwnOpen(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644), -1);
        EXPECT_EQ(errno, plant == Plant::kLink || plant == Plant::kDanglingLink ? ELOOP : EPERM);
        EXPECT_EQ(OLIBCErrGet(), 0x0900u);
        EXPECT_TRUE(
            SyslogHas(mark, "file_own_open:<digits> refused /tmp/own.status, not a file of its own, errno=<any>"));
        EXPECT_TRUE(planted.Untouched());
    }

    // A FIFO would hold a writer forever: refused at once.
    unlink(path.c_str());
    ASSERT_EQ(mkfifo(path.c_str(), 0666), 0);
    EXPECT_EQ(OLIBCFileOwnOpen(path.c_str(), O_WRONLY | O_CREAT, 0644), -1);
    EXPECT_EQ(errno, EINVAL);

    // Root's own file is taken, emptied only when asked; a new one gets the
    // mode whatever the umask.
    unlink(path.c_str());
    const mode_t umaskOld = umask(077);
    int fd = OLIBCFileOwnOpen(path.c_str(), O_WRONLY | O_CREAT, 0644);
    umask(umaskOld);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(write(fd, "abc", 3), 3);
    close(fd);
    EXPECT_TRUE(OwnRegularFile(path, 0644));
    fd = OLIBCFileOwnOpen(path.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    close(fd);
    EXPECT_EQ(ReadFile(path), "abc");
    EXPECT_EQ(FileMode(path), 0644u);
    fd = OLIBCFileOwnOpen(path.c_str(), O_WRONLY | O_TRUNC, 0);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    close(fd);
    EXPECT_EQ(ReadFile(path), "");
    unlink(path.c_str());
    EXPECT_EQ(OLIBCFileOwnOpen(path.c_str(), O_RDONLY, 0), -1);
    EXPECT_EQ(errno, ENOENT);
}

// A settings file at a fixed name is read whole: one larger than any real
// table there is refused, not taken into memory.
TEST(TmpPlanted, OwnKeyValueReadHasAnUpperBound)
{
    const std::string path = "/tmp/own.tab";
    char szValue[8] = "";
    WriteFile(path, "k=v\n" + std::string((1 << 20) - 4, '#'));
    EXPECT_EQ(OLIBCFileGetKeyValue(path.c_str(), "k", szValue, sizeof(szValue), OLIB_FILE_KEY_OWN), 2);
    EXPECT_STREQ(szValue, "v");
    WriteFile(path, "k=v\n" + std::string(1 << 20, '#'));
    const size_t mark = SyslogMark();
    EXPECT_EQ(OLIBCFileGetKeyValue(path.c_str(), "k", szValue, sizeof(szValue), OLIB_FILE_KEY_OWN), -1);
    EXPECT_TRUE(SyslogHas(mark, "file_get_key_value:<digits> refused /tmp/own.tab, larger than 1048576 bytes"));
}

TEST(TmpPlanted, OwnDirOpenRefusesOrRemakes)
{
    const std::string path = "/tmp/owndir";
    for (DirPlant plant : AllDirPlants()) {
        SCOPED_TRACE(DirPlantName(plant));
        PlantedDir planted(path, plant);
        const size_t mark = SyslogMark();
        EXPECT_EQ(OLIBCFileOwnDirOpen(path.c_str(), 0755, 0), -1);
        EXPECT_EQ(errno, plant == DirPlant::kLink ? ENOTDIR : EPERM);
        EXPECT_TRUE(
            SyslogHas(mark, "file_own_dir_open:<digits> refused folder /tmp/owndir, not a folder of its own<any>"));
        EXPECT_TRUE(planted.Untouched());

        const int fd = OLIBCFileOwnDirOpen(path.c_str(), 0755, OLIB_FILE_OWN_REMAKE);
        EXPECT_GE(fd, 0);
        close(fd);
        EXPECT_TRUE(planted.Remade(0755));
        EXPECT_TRUE(planted.Untouched());
        ASSERT_EQ(rmdir(path.c_str()), 0);
    }
    // Root's own folder writable by others is not its own either.
    MkdirP(path);
    ASSERT_EQ(chmod(path.c_str(), 0777), 0);
    EXPECT_EQ(OLIBCFileOwnDirOpen(path.c_str(), 0755, 0), -1);
    ASSERT_EQ(chmod(path.c_str(), 0700), 0);
    const int fd = OLIBCFileOwnDirOpen(path.c_str(), 0755, 0);
    EXPECT_GE(fd, 0);
    close(fd);
    EXPECT_EQ(FileMode(path), 0700u);  // an existing folder keeps its mode
}

// Every fixed "/tmp" name the base library writes, through the public call
// that writes it.
TEST(TmpPlanted, BaseWritersTouchNothingPlanted)
{
    struct Row {
        const char *szPath;
        std::function<int()> call;
        int expected;
    };
    const Row rows[] = {
        {"/tmp/lock/lock_pw", [] { return OLIBCFileLockCheckDir(); }, -1},
        {"/tmp/lock/lock_smb", [] { return OLIBCFileLock(0x76, 0); }, -1},
        {"/tmp/pid.out",
         [] {
             OLIBPROCIO io = OLIBPROCIO_INIT;
             io.szStdoutFile = "/tmp/pid.out";
             char szEcho[] = "echo";
             char szX[] = "x";
             char *argv[] = {szEcho, szX, nullptr};
             return OLIBCProcExecIO("/bin/echo", argv, &io);
         },
         -1},
    };
    for (const Row &row : rows) {
        for (Plant plant : AllPlants()) {
            SCOPED_TRACE(std::string(row.szPath) + ": " + PlantName(plant));
            MkdirP("/tmp/lock");
            Planted planted(row.szPath, plant);
            OLIBCErrSet(0);
            EXPECT_EQ(row.call(), row.expected);
            EXPECT_TRUE(planted.Untouched());
            unlink(row.szPath);
        }
    }
}

// Root's named locks in a folder another user made or may change would
// guard nothing: refused, and nothing is made in it.
TEST(TmpPlanted, LockFolderNotRootsRefused)
{
    for (DirPlant plant : AllDirPlants()) {
        SCOPED_TRACE(DirPlantName(plant));
        PlantedDir planted("/tmp/lock", plant);
        OLIBCErrSet(0);
        EXPECT_EQ(OLIBCFileLock(0x806, 0), -1);
        EXPECT_EQ(OLIBCErrGet(), 0x0C00u);
        EXPECT_EQ(OLIBCFileLockCheckDir(), -1);
        EXPECT_TRUE(planted.Untouched());
    }
    // A link to root's own folder: no lock file is made there.
    PlantedDir planted("/tmp/lock", DirPlant::kRootsLink);
    EXPECT_EQ(OLIBCFileLockCheckDir(), -1);
    EXPECT_TRUE(planted.Untouched());
}
