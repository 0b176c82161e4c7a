// Root's working folders at fixed names on a volume: whatever someone else
// put at the name first is never followed, and the folder used is a real one
// that only its owner may change.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "orva/errcheck.h"
#include "orva/fs.h"
#include "sandbox/disk_harness.h"
#include "sandbox/harness.h"
#include "sandbox/planted_harness.h"

using namespace orvatest;

namespace {

const std::string kDir = "/volume1/@work";

struct Owned {
    uid_t uid;
    gid_t gid;
    mode_t mode;
    bool operator==(const Owned &o) const { return uid == o.uid && gid == o.gid && mode == o.mode; }
};

Owned OwnedOf(int fd)
{
    struct stat st = {};
    EXPECT_EQ(fstat(fd, &st), 0);
    return {st.st_uid, st.st_gid, st.st_mode & 07777};
}

void PrintTo(const Owned &o, std::ostream *os)
{
    *os << o.uid << ":" << o.gid << " " << std::oct << o.mode;
}

// The descriptor is the folder now standing at the name.
bool IsTheFolderAt(int fd, const std::string &path)
{
    struct stat stFd;
    struct stat stName;
    return fstat(fd, &stFd) == 0 && lstat(path.c_str(), &stName) == 0 && S_ISDIR(stName.st_mode) &&
           stFd.st_dev == stName.st_dev && stFd.st_ino == stName.st_ino;
}

}  // namespace

TEST(FsWorkDir, MissingFolderMadeWithExactlyTheOwnerAndMode)
{
    MountTmpfs("/volume1");
    const mode_t umaskOld = umask(0777);
    const int fd = ORVAFSWorkDirOpen(kDir.c_str(), 1024, 100, 0775, 0);
    umask(umaskOld);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(IsTheFolderAt(fd, kDir));
    // Group write is dropped: the folder is nobody else's to change.
    EXPECT_EQ(OwnedOf(fd), (Owned{1024, 100, 0755}));
    close(fd);

    // The parent must exist.
    OLIBCErrSet(0);
    EXPECT_EQ(ORVAFSWorkDirOpen("/volume1/none/@work", -1, -1, 0755, 0), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(OLIBCErrGet(), 0x3C00u);
}

// An existing folder of root's or of the owner that no one else may write
// is used as it stands, mode and content included.
TEST(FsWorkDir, TrustedFolderUsedAsItIs)
{
    MountTmpfs("/volume1");
    struct Case {
        uid_t uid;
        gid_t gid;
        mode_t mode;
    } const cases[] = {{0, 0, 0700}, {0, 100, 0755}, {1024, 100, 0750}};
    for (const Case &c : cases) {
        MkdirP(kDir);
        ASSERT_EQ(chown(kDir.c_str(), c.uid, c.gid), 0);
        ASSERT_EQ(chmod(kDir.c_str(), c.mode), 0);
        WriteFile(kDir + "/kept", "kept\n");
        const size_t mark = SyslogMark();
        const int fd = ORVAFSWorkDirOpen(kDir.c_str(), 1024, 100, 0755, 0);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(OwnedOf(fd), (Owned{c.uid, c.gid, c.mode}));
        EXPECT_EQ(ReadFile(kDir + "/kept"), "kept\n");
        EXPECT_TRUE(SyslogTextsSince(mark).empty());
        close(fd);
        RunProgram({"/bin/rm", "-rf", kDir});
    }
}

// Each hostile form, for a folder holding data (taken over in place, its
// content kept) and for one of transient files (made anew).
TEST(FsWorkDir, HostileFormsNeverFollowed)
{
    MountTmpfs("/volume1");
    for (DirPlant plant : HostileDirPlants()) {
        SCOPED_TRACE(DirPlantName(plant));
        {
            PlantedDir planted(kDir, plant);
            const size_t mark = SyslogMark();
            const int fd = ORVAFSWorkDirOpen(kDir.c_str(), 1024, 100, 0755, 0);
            ASSERT_GE(fd, 0);
            EXPECT_TRUE(IsTheFolderAt(fd, kDir));
            EXPECT_TRUE(planted.TakenOver(1024, 100, 0755));
            EXPECT_TRUE(SyslogHas(mark, plant == DirPlant::kLink
                                            ? "fs_work_dir_open:<digits> Removed /volume1/@work: not a folder<any>"
                                            : "fs_work_dir_open:<digits> Took over folder /volume1/@work of uid<any>"));
            close(fd);
        }
        {
            PlantedDir planted(kDir, plant);
            const int fd = ORVAFSWorkDirOpen(kDir.c_str(), -1, -1, 0755, ORVA_FS_WORKDIR_REMAKE);
            ASSERT_GE(fd, 0);
            EXPECT_TRUE(IsTheFolderAt(fd, kDir));
            EXPECT_TRUE(planted.Remade(0755));
            EXPECT_TRUE(planted.Untouched());
            close(fd);
        }
    }
}

// A file, a pipe or a dangling link at the name: the pipe is never opened
// (the call does not wait for a writer), a file is somebody's and stays
// unless the caller replaces non-folders.
TEST(FsWorkDir, NonFoldersAtTheName)
{
    MountTmpfs("/volume1");
    enum class Kind { kFile, kFifo, kDangling };
    for (Kind kind : {Kind::kFile, Kind::kFifo, Kind::kDangling}) {
        for (int flags : {0, ORVA_FS_WORKDIR_REPLACE}) {
            SCOPED_TRACE(static_cast<int>(kind) * 10 + flags);
            unlink(kDir.c_str());
            if (kind == Kind::kFile) {
                WriteFile(kDir, "data\n", 0644, 1000, 1000);
            } else if (kind == Kind::kFifo) {
                ASSERT_EQ(mkfifo(kDir.c_str(), 0666), 0);
            } else {
                ASSERT_EQ(symlink("/etc/cron.d/planted", kDir.c_str()), 0);
            }
            const bool fRemoved = kind == Kind::kDangling || flags != 0;
            OLIBCErrSet(0);
            const int fd = ORVAFSWorkDirOpen(kDir.c_str(), -1, -1, 0755, flags);
            const int err = errno;
            EXPECT_FALSE(FileExists("/etc/cron.d/planted"));
            if (!fRemoved) {
                EXPECT_EQ(fd, -1);
                EXPECT_EQ(err, ENOTDIR);
                EXPECT_EQ(OLIBCErrGet(), 0x0800u);
                struct stat st;
                ASSERT_EQ(lstat(kDir.c_str(), &st), 0);
                EXPECT_FALSE(S_ISDIR(st.st_mode));
                continue;
            }
            ASSERT_GE(fd, 0);
            EXPECT_TRUE(IsTheFolderAt(fd, kDir));
            EXPECT_EQ(OwnedOf(fd), (Owned{0, 0, 0755}));
            close(fd);
            ASSERT_EQ(rmdir(kDir.c_str()), 0);
        }
    }
}

// A folder that cannot be made its owner's is not used.
TEST(FsWorkDir, TakeOverThatFailsIsNotUsed)
{
    MountTmpfs("/volume1");
    PlantedDir planted(kDir, DirPlant::kForeignOpen);
    FaultAdd(FK_OP_FCHOWN, kDir + "*", 1, EPERM, 0);
    const size_t mark = SyslogMark();
    OLIBCErrSet(0);
    EXPECT_EQ(ORVAFSWorkDirOpen(kDir.c_str(), 1024, 100, 0755, 0), -1);
    FaultClearAll();
    EXPECT_EQ(errno, EPERM);
    EXPECT_EQ(OLIBCErrGet(), 0x3C00u);
    EXPECT_TRUE(SyslogHas(mark, "fs_work_dir_open:<digits> Failed to prepare folder /volume1/@work, errno=<any>"));
    EXPECT_TRUE(planted.Untouched());
}
