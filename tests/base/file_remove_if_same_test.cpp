// A checked removal removes only the very entry read, unchanged since: a
// version saved over the name, a swap right before the take-out, a rewrite
// through a descriptor held from before, a failed unlink with a name made
// meanwhile all leave every version whole; a file's second name still goes.
#include <errno.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "orva/ownfile.h"
#include "sandbox/after_call_harness.h"
#include "sandbox/disk_harness.h"
#include "sandbox/harness.h"
#include "sandbox/planted_harness.h"

using namespace orvatest;

namespace {

const std::string kDir = "/tmp/rif";

// What the copy keeps of a file it read: the fstat of its descriptor.
struct stat ReadOf(const std::string &path)
{
    struct stat st {};
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0) << path;
    EXPECT_EQ(0, fstat(fd, &st));
    close(fd);
    return st;
}

// A save as editors make it: written aside, renamed over the name.
void SaveOver(const std::string &path, const std::string &content)
{
    WriteFile(path + ".tmp", content, 0644, 1000, 1000);
    ASSERT_EQ(0, rename((path + ".tmp").c_str(), path.c_str()));
}

struct Case {
    const char *szName;
    std::function<void()> pfnAfterRead;  // what happens between the read and the call
    int rc;
    int err;
    const char *szLeft;  // the folder's picture afterwards (names and contents)
};

std::string Picture(const std::string &dir)
{
    std::string out;
    for (const std::string &name : NamesStartingWith(dir, "")) {
        if (name == "." || name == "..") {
            continue;
        }
        out += name + "=" + ReadFile(dir + "/" + name) + " ";
    }
    return out;
}

}  // namespace

TEST(FileRemoveIfSame, RemovesOnlyTheEntryRead)
{
    int fdHeld = -1;
    const Case cases[] = {
        {"untouched", [] {}, 0, 0, ""},
        {"saved over after the read", [] { SaveOver(kDir + "/f", "new version"); }, 1, ESTALE, "f=new version "},
        {"rewritten through a descriptor held, same size and time",
         [&] {
             struct stat st;
             ASSERT_EQ(0, fstat(fdHeld, &st));
             ASSERT_EQ(3, pwrite(fdHeld, "NEW", 3, 0));
             const struct timespec times[2] = {st.st_atim, st.st_mtim};
             ASSERT_EQ(0, futimens(fdHeld, times));
         },
         1, ESTALE, "f=NEW "},
        {"saved between the look and the take-out",
         [] {
             WriteFile(kDir + "/.save", "new version", 0644, 1000, 1000);
             RenameAfterCall("rename", kDir + "/f", 1, kDir + "/.save", kDir + "/f");
         },
         1, ESTALE, "f=new version "},
        {"swapped between the look and the take-out",
         [] {
             WriteFile(kDir + "/g", "new version", 0644, 1000, 1000);
             SwapBeforeCall("rename", kDir + "/f", 1, kDir + "/f", kDir + "/g");
         },
         1, ESTALE, "f=new version g=old "},
        {"unlink failing, a name made meanwhile",
         [] {
             WriteFile(kDir + "/.other", "made meanwhile", 0644, 1000, 1000);
             FaultAdd(FK_OP_UNLINK, "/tmp/.orva-removing.*/f", 1, EIO);
             RenameAfterCall("rename", "/tmp/.orva-removing.*/f", 1, kDir + "/.other", kDir + "/f");
         },
         -1, EIO, "f=made meanwhile f.kept-<pid>-0=old "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.szName);
        MkdirP(kDir);
        WriteFile(kDir + "/f", "old", 0644, 1000, 1000);
        fdHeld = open((kDir + "/f").c_str(), O_RDWR | O_CLOEXEC);
        const struct stat stRead = ReadOf(kDir + "/f");
        EarlyInASecond();
        c.pfnAfterRead();
        const size_t mark = SyslogMark();
        OLIBFILEASIDE aside = OLIB_FILE_ASIDE_INIT;
        const int fdDir = open(kDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        errno = 0;
        const int rc = OLIBCFileRemoveIfSame(fdDir, "f", &stRead, &aside);
        const int err = errno;
        EXPECT_EQ(0, OLIBCFileAsideEnd(&aside));
        close(fdDir);
        close(fdHeld);
        FaultClearAll();
        EXPECT_EQ(c.rc, rc);
        if (c.rc != 0) {
            EXPECT_EQ(c.err, err);
        }
        std::string left = c.szLeft;
        const size_t at = left.find("<pid>");
        if (at != std::string::npos) {
            left.replace(at, 5, std::to_string(getpid()));
            EXPECT_TRUE(SyslogHas(mark, "file_remove_if_same:<digits> kept f (cannot be removed) as f.kept-" +
                                            std::to_string(getpid()) + "-0: its name was taken meanwhile"));
        }
        EXPECT_EQ(left, Picture(kDir));
        EXPECT_TRUE(AfterCallActed());
        EXPECT_TRUE(NamesStartingWith("/tmp", ".orva-removing.").empty());
        ASSERT_EQ(0, RunProgram({"/bin/rm", "-rf", kDir}));
    }
}

// Both names of a file read before either went: the first one's removal
// changes the other's change time, which is no change of it; a rewrite of
// the other after that is.
TEST(FileRemoveIfSame, FileWithTwoNames)
{
    MkdirP(kDir);
    for (bool fRewrite : {false, true}) {
        SCOPED_TRACE(fRewrite ? "rewritten between" : "untouched");
        WriteFile(kDir + "/a", "data", 0644, 1000, 1000);
        ASSERT_EQ(0, link((kDir + "/a").c_str(), (kDir + "/b").c_str()));
        const struct stat stA = ReadOf(kDir + "/a");
        const struct stat stB = ReadOf(kDir + "/b");
        OLIBFILEASIDE aside = OLIB_FILE_ASIDE_INIT;
        const int fdDir = open(kDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        EXPECT_EQ(0, OLIBCFileRemoveIfSame(fdDir, "a", &stA, &aside));
        if (fRewrite) {
            EarlyInASecond();
            const int fd = open((kDir + "/b").c_str(), O_WRONLY | O_CLOEXEC);
            ASSERT_EQ(4, pwrite(fd, "DATA", 4, 0));
            const struct timespec times[2] = {stB.st_atim, stB.st_mtim};
            ASSERT_EQ(0, futimens(fd, times));
            close(fd);
        }
        EXPECT_EQ(fRewrite ? 1 : 0, OLIBCFileRemoveIfSame(fdDir, "b", &stB, &aside));
        EXPECT_EQ(0, OLIBCFileAsideEnd(&aside));
        close(fdDir);
        EXPECT_EQ(fRewrite ? "b=DATA " : "", Picture(kDir));
        unlink((kDir + "/b").c_str());
    }
}

// On a volume the private folder is made in its "@tmp" when that is root's
// own, else at the volume's top; never in another account's "@tmp".
TEST(FileRemoveIfSame, PrivateFolderOnTheVolume)
{
    MountTmpfs("/volume1");
    struct Row {
        uid_t uidTmp;
        const char *szPriv;
    };
    for (const Row &row : {Row{0, "/volume1/@tmp/.orva-removing.*/f"}, Row{1000, "/volume1/.orva-removing.*/f"}}) {
        SCOPED_TRACE(row.szPriv);
        MkdirP("/volume1/@tmp");
        ASSERT_EQ(0, chmod("/volume1/@tmp", 01777));
        ASSERT_EQ(0, chown("/volume1/@tmp", row.uidTmp, row.uidTmp));
        MkdirP("/volume1/share/d");
        WriteFile("/volume1/share/d/f", "old", 0644, 1000, 1000);
        const struct stat stRead = ReadOf("/volume1/share/d/f");
        const int fdDir = open("/volume1/share/d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const int id = FaultAdd(FK_OP_UNLINK, row.szPriv, 1, EIO);
        EXPECT_EQ(-1, OLIBCFileRemoveIfSame(fdDir, "f", &stRead, nullptr));
        EXPECT_EQ(1u, FaultHits(id));
        FaultClearAll();
        EXPECT_EQ("old", ReadFile("/volume1/share/d/f"));  // put back: changed by that, read again
        const struct stat stAgain = ReadOf("/volume1/share/d/f");
        EXPECT_EQ(0, OLIBCFileRemoveIfSame(fdDir, "f", &stAgain, nullptr));
        EXPECT_FALSE(FileExists("/volume1/share/d/f"));
        close(fdDir);
        EXPECT_TRUE(NamesStartingWith("/volume1", ".orva-removing.").empty());
        EXPECT_TRUE(NamesStartingWith("/volume1/@tmp", ".orva-removing.").empty());
        ASSERT_EQ(0, RunProgram({"/bin/rm", "-rf", "/volume1/@tmp", "/volume1/share"}));
    }
}

// A second mount of the volume's file system below its top (a bind mount):
// the rename to the top's private folder crosses mounts, so the entry is
// taken out beside itself, and that folder goes with the removal (its
// folder can be removed next).
TEST(FileRemoveIfSame, BindMountBelowTheTop)
{
    MountTmpfs("/volume1");
    MkdirP("/volume1/share/d");
    MkdirP("/volume1/bound");
    ASSERT_EQ(0, mount("/volume1/share", "/volume1/bound", nullptr, MS_BIND, nullptr));
    WriteFile("/volume1/bound/d/f", "old", 0644, 1000, 1000);
    const struct stat stRead = ReadOf("/volume1/bound/d/f");
    OLIBFILEASIDE aside = OLIB_FILE_ASIDE_INIT;
    const int fdDir = open("/volume1/bound/d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    EXPECT_EQ(0, OLIBCFileRemoveIfSame(fdDir, "f", &stRead, &aside));
    close(fdDir);
    EXPECT_EQ(0, rmdir("/volume1/bound/d"));  // nothing left in it
    EXPECT_EQ(0, OLIBCFileAsideEnd(&aside));
    EXPECT_TRUE(NamesStartingWith("/volume1", ".orva-removing.").empty());
    umount("/volume1/bound");
}
