// Another account's moves at the very step between two of root's calls, in
// a tree he writes: a folder of his put where root just made one, a link
// put where root listed a file, a staged folder of his own put where root
// staged its copy; and an answer of the caller's for a new name that names
// another folder. Root writes nothing into what is his and hands out
// nothing of its own.
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "copy_test_util.h"
#include "orva/error.h"
#include "sandbox/after_call_harness.h"
#include "sandbox/disk_harness.h"
#include "sandbox/harness.h"
#include "sandbox/planted_harness.h"
#include "sandbox/staged_swap_harness.h"

using namespace orvatest;
using namespace copytest;

namespace {

class CopyPin : public ::testing::Test {
protected:
    void SetUp() override
    {
        TwoVolumes();
        Calls() = Seen();
    }
};

struct Owner {
    uid_t uid;
    mode_t mode;
};

Owner OwnerOf(const std::string &path)
{
    struct stat st = {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return {st.st_uid, st.st_mode & 07777};
}

}  // namespace

// Right after root made a destination folder (the top, or one below), he
// exchanges it for a folder of his own: root copies nothing into his folder
// and leaves its owner and mode, and a move keeps its source.
TEST_F(CopyPin, FolderOfHisPutWhereRootMadeOneIsNeverWritten)
{
    struct Row {
        const char *szWhat;
        const char *szMade;  // the folder root makes, swapped right after
        bool fMove;
    } const rows[] = {
        {"the top, copied", "/volume2/s", false},
        {"a folder below, copied", "/volume2/s/sub", false},
        {"a folder below, moved across volumes", "/volume2/s/sub", true},
    };
    const std::string his = "/volume2/his";
    for (const Row &row : rows) {
        SCOPED_TRACE(row.szWhat);
        ASSERT_EQ(RunProgram({"/bin/sh", "-c", "rm -rf /volume1/* /volume2/*"}), 0);
        WriteFile("/volume1/s/a", "file a");
        WriteFile("/volume1/s/sub/b", "file b");
        if (strcmp(row.szMade, "/volume2/s") != 0) {
            MkdirP("/volume2/s", 0777);
        }
        WriteFile(his + "/mine", "his own", 0644, 1000, 1000);
        ASSERT_EQ(chown(his.c_str(), 1000, 1000), 0);
        ASSERT_EQ(chmod(his.c_str(), 0777), 0);
        const std::string before = TreePicture(his);
        SwapAfterCall("mkdir", row.szMade, 1, row.szMade, his);
        ORVACOPYOPT opt = RecordingOpts();
        opt.fMove = row.fMove ? 1 : 0;
        const int result = ORVACopyDirectory("/volume1/s", "/volume2/s", &opt);
        ASSERT_TRUE(AfterCallActed());
        // His folder now stands at the name root made.
        EXPECT_EQ(TreePicture(row.szMade), before) << "root wrote into his folder";
        const Owner owner = OwnerOf(row.szMade);
        EXPECT_EQ(owner.uid, 1000u);
        EXPECT_EQ(owner.mode, 0777u);
        EXPECT_FALSE(Calls().errors.empty()) << "the refusal is told";
        if (strcmp(row.szMade, "/volume2/s") == 0) {
            EXPECT_EQ(result, -1);
        }
        EXPECT_EQ(ReadFile("/volume1/s/sub/b"), "file b") << "the source of what was not copied stays";
        Calls() = Seen();
    }
}

// Right after root listed a source folder, he exchanges a listed file for a
// link to root's file outside the tree: root copies nothing of root's file,
// in a copy or a move, and leaves it as it was.
TEST_F(CopyPin, ListedSourceFileSwappedForALinkIsNeverFollowed)
{
    for (const bool fMove : {false, true}) {
        SCOPED_TRACE(fMove ? "move across volumes" : "copy");
        ASSERT_EQ(RunProgram({"/bin/sh", "-c", "rm -rf /volume1/* /volume2/*"}), 0);
        const RootSecret secret;
        WriteFile("/volume1/s/sub/f", "his f", 0666, 1000, 1000);
        WriteFile("/volume1/s/sub/g", "his g", 0666, 1000, 1000);
        MkdirP("/volume1/x", 0777);
        ASSERT_EQ(symlink(RootSecret::kPath, "/volume1/x/f"), 0);
        SwapAfterCall("readdir", "/volume1/s/sub/", 1, "/volume1/s/sub/f", "/volume1/x/f");
        ORVACOPYOPT opt = RecordingOpts();
        opt.fMove = fMove ? 1 : 0;
        (void)ORVACopyDirectory("/volume1/s", "/volume2/s", &opt);
        ASSERT_TRUE(AfterCallActed());
        EXPECT_TRUE(secret.Untouched());
        std::string found;
        (void)RunProgram({"/bin/grep", "-rl", "secret", "/volume2"}, &found);
        EXPECT_EQ(found, "") << "root's file copied";
        EXPECT_EQ(ReadFile("/volume2/s/sub/g"), "his g") << "the rest is copied";
        EXPECT_EQ(ReadFile("/volume1/x/f"), "his f") << "his file, where he put it";
    }
}

// The caller's new name for a taken destination must lie in the same
// folder: an answer naming another folder is refused (0x0800),
// nothing is written anywhere, the taken file keeps its bytes.
TEST_F(CopyPin, NewNameInAnotherFolderIsRefused)
{
    static const char *s_szAnswer;
    const char *const answers[] = {
        "/volume2/other/f (1)",  // a folder below
        "/f (1)",                // a folder above
    };
    WriteFile("/volume1/f", "new");
    for (const char *szAnswer : answers) {
        SCOPED_TRACE(szAnswer);
        ASSERT_EQ(RunProgram({"/bin/sh", "-c", "rm -rf /volume2/*"}), 0);
        WriteFile("/volume2/f", "taken");
        MkdirP("/volume2/other", 0755);
        const std::string before = TreePicture("/volume2");
        s_szAnswer = szAnswer;
        ORVACOPYOPT opt = RecordingOpts();
        opt.pfnNewName = [](const char *, char *szBuf, int cbBuf) {
            snprintf(szBuf, static_cast<size_t>(cbBuf), "%s", s_szAnswer);
            return 0;
        };
        OLIBCErrSet(0);
        EXPECT_EQ(ORVACopyFile("/volume1/f", "/volume2/f", &opt), -1);
        EXPECT_EQ(OLIBCErrGet(), 0x0800u);
        EXPECT_EQ(TreePicture("/volume2"), before);
        EXPECT_EQ(ReadFile("/volume1/f"), "new");
    }
    // The everyday answer, a free name beside the taken one, still copies.
    ORVACOPYOPT opt = RecordingOpts();
    opt.pfnNewName = ORVACopyIUniqueName;
    EXPECT_EQ(ORVACopyFile("/volume1/f", "/volume2/f", &opt), 0);
    EXPECT_EQ(ReadFile("/volume2/f (1)"), "new");
    EXPECT_EQ(ReadFile("/volume2/f"), "taken");
}

// Kept with its source's owner, the staged folder is his: right before root
// moves it into place he puts another real folder of his at its name.
// Only the very folder staged goes into place: nothing stands at the
// share's path, the call fails and the source stays.
TEST_F(CopyPin, AnotherRealFolderAtTheStagedNameNeverReachesThePlace)
{
    const char kSrc[] = "/volume1/photo";
    const char kDst[] = "/volume2/usbshare/photo";
    const char kStaged[] = "/volume2/usbshare/@tmp/photo";
    const std::string aside = "/volume2/usbshare/@tmp/his-photo";
    MkdirP("/volume2/usbshare");
    WriteFile(std::string(kSrc) + "/a.jpg", Bytes(1000, 3));
    WriteFile(std::string(kSrc) + "/2024/b.jpg", Bytes(5000, 4));
    ASSERT_EQ(RunProgram({"/bin/chown", "-R", "1000:1000", kSrc}), 0);
    ORVACOPYOPT opt = Opts();
    opt.fKeepOwner = 1;
    ASSERT_EQ(ORVACopyIDirToTmp(kSrc, kDst, &opt), 0);
    Gated his([&] {
        if (BecomeHim() != 0 || rename(kStaged, aside.c_str()) != 0 || mkdir(kStaged, 0777) != 0) {
            return errno;
        }
        FILE *pFile = fopen((std::string(kStaged) + "/a.jpg").c_str(), "w");
        if (pFile == nullptr) {
            return errno;
        }
        fputs("his own", pFile);
        return fclose(pFile) == 0 ? 0 : errno;
    });
    ReleaseAfterCall("rename", kStaged, 1, his);
    OLIBCErrSet(0);
    int result = -99;
    ASSERT_TRUE(ReturnsWithin(10, [&] { return ORVACopyIDirFromTmp(kSrc, kDst, 0); }, &result));
    EXPECT_TRUE(AfterCallActed());
    EXPECT_EQ(his.Result(), 0) << "his swap";
    EXPECT_EQ(result, -1);
    struct stat st;
    EXPECT_NE(lstat(kDst, &st), 0) << "something stands at the share's path";
    EXPECT_EQ(ReadFile(std::string(kSrc) + "/a.jpg"), Bytes(1000, 3));
    EXPECT_EQ(ReadFile(std::string(kSrc) + "/2024/b.jpg"), Bytes(5000, 4));
    EXPECT_EQ(ReadFile(aside + "/2024/b.jpg"), Bytes(5000, 4)) << "root's copy, where he put it";
}
