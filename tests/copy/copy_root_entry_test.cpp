// A writer of a share and root's files on its volume: a hard link of root's
// file put at the name a move or copy just made, and root's file given a
// second name in the tree copied. Root's file keeps its owner, mode and
// content; the account's own files copy and move as ever.
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "copy_test_util.h"
#include "orva/error.h"
#include "sandbox/after_call_harness.h"
#include "sandbox/disk_harness.h"
#include "sandbox/harness.h"

using namespace orvatest;
using namespace copytest;

namespace {

// Root's file on the share's volume: a package's settings.
const char kRoots[] = "/volume1/.pkg/settings";
const char kRootsText[] = "db-password=known to root alone\n";
constexpr uid_t kHim = 1024;  // the account copies are given to (the default owner)
constexpr gid_t kUsers = 100;

struct stat Lstat(const std::string &path)
{
    struct stat st;
    memset(&st, 0, sizeof(st));
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st;
}

void RootsFileUntouched(const std::string &what)
{
    const struct stat st = Lstat(kRoots);
    EXPECT_EQ(st.st_uid, 0u) << what;
    EXPECT_EQ(st.st_gid, 0u) << what;
    EXPECT_EQ(st.st_mode & 07777, 0640u) << what;
    EXPECT_EQ(ReadFile(kRoots), kRootsText) << what;
}

// No file below dir that the account owns or may read holds root's bytes.
void NoneOfRootsBytesFor(const std::string &dir, const std::string &what)
{
    for (const std::string &path : FilesHolding(dir, kRootsText)) {
        const struct stat st = Lstat(path);
        const bool fHis =
            st.st_uid == kHim || (st.st_gid == kUsers && (st.st_mode & 040) != 0) || (st.st_mode & 04) != 0;
        EXPECT_FALSE(fHis) << what << ": " << path << " holds root's bytes, owner " << st.st_uid << ":" << st.st_gid
                           << " mode " << std::oct << (st.st_mode & 07777);
    }
}

class CopyRootEntry : public ::testing::Test {
protected:
    void SetUp() override
    {
        TwoVolumes();
        Calls() = Seen();
        WriteFile(kRoots, kRootsText, 0640, 0, 0);
        for (const char *szShare : {"/volume1/share", "/volume2/share"}) {
            MkdirP(szShare, 0777);
            ASSERT_EQ(chown(szShare, kHim, kUsers), 0);
        }
    }
    // The next row starts from shares holding nothing and root's file as
    // laid (a row that fails must not fail the next).
    static void EmptyShares()
    {
        ASSERT_EQ(RunProgram({"/bin/sh", "-c", "rm -rf /volume1/share/* /volume1/share2 /volume2/share/*"}), 0);
        unlink(kRoots);
        WriteFile(kRoots, kRootsText, 0640, 0, 0);
    }
    // A hard link of root's file at path, as the share's writer lays it.
    static void Bait(const std::string &path) { ASSERT_EQ(link(kRoots, path.c_str()), 0) << path; }
};

}  // namespace

// Right at the moment root's entry arrives at its name (renamed there, or
// about to be given its owner), the writer puts a hard link of root's file
// in its place: the owner, mode and times go to the entry root holds.
TEST_F(CopyRootEntry, AnEntrySwappedAtItsArrivalLeavesRootsFileAlone)
{
    const char kOut[] = "/volume1/share/out/f";
    // His file moved there: the writer acts right after root's rename puts
    // it at its name ("renamed"), or right before root gives it its owner.
    struct Row {
        const char *szName;
        const char *szFrom;
        const char *szCall;
    } const rows[] = {
        {"move on one volume", "/volume1/share/in/f", "renamed"},
        {"move on one volume, swapped right before the owner change", "/volume1/share/in/f", "chown"},
        {"move across volumes", "/volume2/share/in/f", "chown"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.szName);
        WriteFile(row.szFrom, "his data", 0644, 1000, 1000);
        MkdirP("/volume1/share/out", 0777);
        Bait("/volume1/share/out/bait");
        SwapAfterCall(row.szCall, kOut, 1, kOut, "/volume1/share/out/bait");
        ORVACOPYOPT opt = Opts();
        opt.fMove = 1;
        (void)ORVACopyFile(row.szFrom, kOut, &opt);
        EXPECT_TRUE(AfterCallActed());
        RootsFileUntouched(row.szName);
        NoneOfRootsBytesFor("/volume1/share", row.szName);
        EmptyShares();
    }

    // The staged placement: the staged file right before its owner change,
    // then the staged folder right at its arrival in place.
    WriteFile("/volume2/share/t/f", "his data", 0644, 1000, 1000);
    ASSERT_EQ(chmod("/volume2/share/t", 0777), 0);
    Bait("/volume1/share/bait");
    Bait("/volume1/share/bait2");
    SwapBeforeCall("chown", "/volume1/share/@tmp/t/f", 1, "/volume1/share/@tmp/t/f", "/volume1/share/bait");
    (void)ORVACopyIDirToTmp("/volume2/share/t", "/volume1/share/t", nullptr);
    EXPECT_TRUE(AfterCallActed());
    SwapAfterCall("renamed", "/volume1/share/t", 1, "/volume1/share/t", "/volume1/share/bait2");
    (void)ORVACopyIDirFromTmp("/volume2/share/t", "/volume1/share/t", 1);
    EXPECT_TRUE(AfterCallActed());
    RootsFileUntouched("staged placement");
    NoneOfRootsBytesFor("/volume1/share", "staged placement");
}

// Root's file given a second name in the share is neither copied nor moved
// to the account (told as a failed entry); the account's own file with two
// names arrives as ever.
TEST_F(CopyRootEntry, RootsFileWithASecondNameInTheShareIsNeverHandedOver)
{
    const char *const szSrc = "/volume1/share/t";
    struct Path {
        const char *szName;
        const char *szDst;
        std::function<int(ORVACOPYOPT *)> run;
        int rcWithRoots;  // the call's answer with root's file in the tree
    };
    const Path paths[] = {
        {"copy", "/volume2/share/t", [](ORVACOPYOPT *p) { return ORVACopyDirectory("/volume1/share/t", "/volume2/share/t", p); },
         0},
        {"move on one volume", "/volume1/share2/t",
         [](ORVACOPYOPT *p) {
             // Into a folder that is there: entry by entry.
             WriteFile("/volume1/share2/t/old", "kept");
             p->fMove = 1;
             return ORVACopyDirectory("/volume1/share/t", "/volume1/share2/t", p);
         },
         0},
        {"move across volumes", "/volume2/share/t",
         [](ORVACOPYOPT *p) {
             p->fMove = 1;
             return ORVACopyDirectory("/volume1/share/t", "/volume2/share/t", p);
         },
         0},
        {"copy to an external volume", "/volume2/share/t",
         [](ORVACOPYOPT *p) { return ORVACopyDirToExternal("/volume1/share/t", "/volume2/share/t", 0, p); }, -1},
    };
    for (const Path &path : paths) {
        for (const bool fRoots : {true, false}) {
            const std::string what = std::string(path.szName) + (fRoots ? ", root's file" : ", his own file");
            SCOPED_TRACE(what);
            Calls() = Seen();
            MkdirP(szSrc, 0777);
            ASSERT_EQ(chown(szSrc, kHim, kUsers), 0);
            WriteFile(std::string(szSrc) + "/plain", "his plain file", 0644, kHim, kUsers);
            if (fRoots) {
                Bait(std::string(szSrc) + "/stolen");
            } else {
                WriteFile(std::string(szSrc) + "/mine", "his, two names", 0600, kHim, kUsers);
                ASSERT_EQ(link((std::string(szSrc) + "/mine").c_str(), (std::string(szSrc) + "/mine2").c_str()), 0);
            }
            ORVACOPYOPT opt = RecordingOpts();
            const int rc = path.run(&opt);
            const std::string dst = path.szDst;
            if (fRoots) {
                EXPECT_EQ(rc, path.rcWithRoots);
                RootsFileUntouched(what);
                NoneOfRootsBytesFor("/volume2", what);
                NoneOfRootsBytesFor("/volume1/share2", what);
                bool fTold = false;
                for (const auto &error : Calls().errors) {
                    fTold |= error == std::make_pair(std::string(szSrc) + "/stolen", uint32_t{ORVA_ERR_PERMISSION});
                }
                EXPECT_TRUE(fTold) << "told as a failed entry";
            } else {
                EXPECT_EQ(rc, 0);
                EXPECT_TRUE(Calls().errors.empty());
                for (const char *szName : {"/mine", "/mine2", "/plain"}) {
                    const struct stat st = Lstat(dst + szName);
                    EXPECT_EQ(st.st_uid, kHim) << szName;
                    EXPECT_EQ(st.st_gid, kUsers) << szName;
                }
                EXPECT_EQ(ReadFile(dst + "/mine"), "his, two names");
                EXPECT_EQ(ReadFile(dst + "/mine2"), "his, two names");
                EXPECT_EQ(ReadFile(dst + "/plain"), "his plain file");
            }
            EmptyShares();
        }
    }
}

// A hard link of root's file laid at the destination's name before an
// overwrite: root's file is not rewritten nor given to the account.
TEST_F(CopyRootEntry, AnOverwriteNeverRewritesRootsFileAtTheDestination)
{
    WriteFile("/volume2/share/t/f", "his new data", 0644, kHim, kUsers);
    MkdirP("/volume1/share/t", 0777);
    Bait("/volume1/share/t/f");
    ORVACOPYOPT opt = RecordingOpts();
    opt.fOverwrite = 1;
    EXPECT_EQ(ORVACopyFile("/volume2/share/t/f", "/volume1/share/t/f", &opt), -1);
    RootsFileUntouched("the file copy");
    EXPECT_EQ(OLIBCErrGet(), uint32_t{ORVA_ERR_PERMISSION});
    // In a tree, the entry is told and the rest copied.
    WriteFile("/volume2/share/t/g", "his other data", 0644, kHim, kUsers);
    Calls() = Seen();
    EXPECT_EQ(ORVACopyDirectory("/volume2/share/t", "/volume1/share/t", &opt), 0);
    RootsFileUntouched("the tree copy");
    EXPECT_EQ(ReadFile("/volume1/share/t/g"), "his other data");
    ASSERT_EQ(Calls().errors.size(), 1u);
    EXPECT_EQ(Calls().errors[0], std::make_pair(std::string("/volume2/share/t/f"), uint32_t{ORVA_ERR_PERMISSION}));
    // His own file with two names there is written over as ever.
    EmptyShares();
    WriteFile("/volume2/share/t/f", "his new data", 0644, kHim, kUsers);
    WriteFile("/volume1/share/t/f", "his old data", 0644, kHim, kUsers);
    ASSERT_EQ(link("/volume1/share/t/f", "/volume1/share/t/f2"), 0);
    EXPECT_EQ(ORVACopyFile("/volume2/share/t/f", "/volume1/share/t/f", &opt), 0);
    EXPECT_EQ(ReadFile("/volume1/share/t/f2"), "his new data");
}
