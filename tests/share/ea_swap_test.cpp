// The attribute calls while another account swaps a folder below the
// file's folder for a link to a folder only root may read, right after a
// chosen call of root's: root's files stay unchanged and where they were,
// and nothing of root's reaches the destination.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "ea_test_util.h"
#include "orva/ea.h"
#include "sandbox/after_call_harness.h"
#include "sandbox/disk_harness.h"
#include "sandbox/harness.h"

using namespace orvatest;
using namespace eatest;

namespace {

const char kTool[] = "/usr/orva/bin/orvaacltool";
const int kNative = 2;
const int kFat = 1;
const uid_t kUser = 1000;
const char kSecret[] = "secret\n";
// His file and its folders.
const char kSub[] = "/volume1/s/sub";
const char kFile[] = "/volume1/s/sub/a";
const char kEaDir[] = "/volume1/s/sub/@eaDir";
const char kPerFile[] = "/volume1/s/sub/@eaDir/a";
// Root's folder of mode 0700, holding files of the same names.
const char kRoot[] = "/volume1/root";

enum Where { kFolder, kEaDirWhere, kPerFileWhere };

// Be32 of v.
std::string Be32(uint32_t v)
{
    return std::string{(char)(v >> 24), (char)(v >> 16), (char)(v >> 8), (char)v};
}

// An old-form resource stream with Finder information and AFP attributes
// (neither hidden nor read-only: the upgrade adds the file's write bits).
std::string OldResourceStream()
{
    std::string s = Be32(0x00051607) + Be32(0x00020000) + std::string(16, '\0') + std::string("\x00\x02", 2);
    s += Be32(9) + Be32(50) + Be32(32) + Be32(14) + Be32(82) + Be32(6);
    s.resize(128, '\0');
    return s;
}

// Both volumes, his tree with attribute data of each kind, root's 0700
// folder with root's files at the names the swaps lead to.
void Lay(bool fOldResource)
{
    InstallFakeProgram(kTool);
    MountTmpfs("/volume1");
    MountTmpfs("/volume2");
    MkdirP("/volume1/s", 0777);
    ASSERT_EQ(chmod("/volume1/s", 0777), 0);
    MkdirP(kSub);
    ASSERT_EQ(chown(kSub, kUser, kUser), 0);
    WriteFile(kFile, "mine", 0644, kUser, kUser);
    MkdirP(kPerFile, 0777);
    ASSERT_EQ(chmod(kEaDir, 0777), 0);
    ASSERT_EQ(chmod(kPerFile, 0777), 0);
    WriteFile(std::string(kPerFile) + "/f1", "mine1", 0644, kUser, kUser);
    WriteFile(std::string(kPerFile) + "/f2", "mine2", 0644, kUser, kUser);
    if (fOldResource) {
        WriteFile(std::string(kPerFile) + "/ORVA:Resource", OldResourceStream(), 0644, kUser, kUser);
    } else {
        WriteFile(std::string(kEaDir) + "/a@OrvaResource", AdoubleStream("fork"), 0644, kUser, kUser);
    }
    WriteFile(std::string(kEaDir) + "/a@OrvaEAStream", "attrs", 0644, kUser, kUser);
    for (const char *szName : {"/sub/a", "/sub/._a", "/sub/@eaDir/a@OrvaEAStream", "/sub/@eaDir/a@OrvaResource",
                               "/sub/@eaDir/a/f1", "/sub/@eaDir/a/f2", "/sub/@eaDir/a/ORVA:Resource"}) {
        WriteFile(std::string(kRoot) + szName, kSecret, 0600);
    }
    ASSERT_EQ(chmod(kRoot, 0700), 0);
    MkdirP("/volume1/t/sub");
    MkdirP("/volume2/t/sub");
}

// As uid 1000: the folder at `where` renamed aside, a link to root's
// folder of the same place put at its name.
int SwapAsUser(Where where)
{
    if (setgid(kUser) != 0 || setuid(kUser) != 0) {
        return 97;
    }
    const std::string path = where == kFolder ? kSub : where == kEaDirWhere ? kEaDir : kPerFile;
    const std::string target = std::string(kRoot) + (path.c_str() + strlen("/volume1/s"));
    if (rename(path.c_str(), (path + ".his").c_str()) != 0 || symlink(target.c_str(), path.c_str()) != 0) {
        return errno;
    }
    return 0;
}

struct Row {
    const char *szName;
    bool fOldResource;
    // The act's call, the pattern of its file and which match.
    const char *szCall;
    const char *szPattern;
    int nth;
    std::function<int()> call;
    const char *szDst;  // where a copy or move writes ("" none)
};

}  // namespace

TEST(EASwap, RootsFilesStayWhereTheyWere)
{
    const std::string to1 = "/volume1/t/sub/a", to2 = "/volume2/t/sub/a";
    const Row rows[] = {
        {"copy", false, "close", "/volume2/t/sub/@eaDir/a/*", 1,
         [&] { return ORVAEACopy(kFile, to2.c_str(), 0, 1, kNative, kNative, 0, 0); }, "/volume2/t"},
        {"move on one volume", false, "rename", "/volume1/s/sub/@eaDir/a/*", 2,
         [&] { return ORVAEACopy(kFile, to1.c_str(), 1, 1, kNative, kNative, 0, 0); }, "/volume1/t"},
        {"move across volumes", false, "rename", "/volume1/s/sub/@eaDir/a/*", 2,
         [&] { return ORVAEACopy(kFile, to2.c_str(), 1, 1, kNative, kNative, 0, 0); }, "/volume2/t"},
        {"move to a side file", false, "close", "/volume2/t/sub/._a", 1,
         [&] { return ORVAEACopy(kFile, to2.c_str(), 1, 0, kNative, kFat, 0, 0); }, "/volume2/t"},
        {"remove", false, "unlink", "/volume1/s/sub/@eaDir/a/*", 1,
         [&] { return ORVAEARemove(kFile, kNative, nullptr); }, ""},
        {"rename", false, "rename", "/volume1/s/sub/@eaDir/a@OrvaEAStream", 1,
         [&] {
             ORVAEANOTICE none = {0, 0};
             return ORVAEARename(kFile, "/volume1/s/sub/b", kNative, &none);
         },
         ""},
        {"upgrade", true, "rename", "/volume1/s/sub/@eaDir/a/ORVA:Resource", 1,
         [&] { return ORVAEAUpgrade(kFile, ORVA_EA_RESOURCE); }, ""},
    };
    for (const Row &row : rows) {
        for (Where where : {kFolder, kEaDirWhere, kPerFileWhere}) {
            SCOPED_TRACE(std::string(row.szName) + (where == kFolder       ? ", the file's folder"
                                                    : where == kEaDirWhere ? ", @eaDir"
                                                                           : ", the per-file folder"));
            Lay(row.fOldResource);
            const std::string before = TreePicture(kRoot);
            Gated user([where] { return SwapAsUser(where); });
            ReleaseAfterCall(row.szCall, row.szPattern, row.nth, user);
            (void)row.call();
            EXPECT_TRUE(AfterCallActed());
            EXPECT_EQ(user.Result(), 0);
            EXPECT_EQ(TreePicture(kRoot), before);
            struct stat st;
            ASSERT_EQ(stat((std::string(kRoot) + "/sub/a").c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0600u);
            if (row.szDst[0] != '\0') {
                EXPECT_EQ(FilesHolding(row.szDst, kSecret), std::vector<std::string>{});
            }
            ASSERT_EQ(umount("/volume1"), 0);
            ASSERT_EQ(umount("/volume2"), 0);
        }
    }
}

// The attribute folder of a staged copy in a volume's sticky "@tmp": one
// another account made there is never written into; root's own is, and a
// new one gets the mode the users need.
TEST(EASwap, ForeignTmpEaDirIsNotWrittenInto)
{
    struct Row {
        uid_t owner;  // of "@tmp/@eaDir"; (uid_t)-1: none there
        int rc;
        bool fCarried;
    };
    const Row rows[] = {{kUser, -1, false}, {0, 0, true}, {(uid_t)-1, 0, true}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.owner);
        Lay(false);
        MkdirP("/volume1/@tmp", 01777);
        ASSERT_EQ(chmod("/volume1/@tmp", 01777), 0);
        if (row.owner != (uid_t)-1) {
            MkdirP("/volume1/@tmp/@eaDir", 0755);
            ASSERT_EQ(chown("/volume1/@tmp/@eaDir", row.owner, row.owner), 0);
        }
        const std::string before = TreePicture("/volume1/@tmp");
        EXPECT_EQ(ORVAEACopy(kFile, "/volume1/@tmp/a", 1, 1, kNative, kNative, 0, 0), row.rc);
        if (row.fCarried) {
            EXPECT_EQ(ReadFile("/volume1/@tmp/@eaDir/a@OrvaEAStream"), "attrs");
            EXPECT_EQ(ReadFile("/volume1/@tmp/@eaDir/a/f1"), "mine1");
            EXPECT_FALSE(FileExists(kPerFile));
            if (row.owner == (uid_t)-1) {
                EXPECT_EQ(FileMode("/volume1/@tmp/@eaDir"), 0777u);
                EXPECT_EQ(FileMode("/volume1/@tmp/@eaDir/a"), 0777u);
            }
        } else {
            EXPECT_EQ(TreePicture("/volume1/@tmp"), before);
            EXPECT_EQ(ReadFile(std::string(kPerFile) + "/f1"), "mine1");
            EXPECT_EQ(ReadFile(std::string(kEaDir) + "/a@OrvaEAStream"), "attrs");
            EXPECT_EQ(FileMode(kEaDir), 0777u);
        }
        ASSERT_EQ(umount("/volume1"), 0);
        ASSERT_EQ(umount("/volume2"), 0);
    }
}
