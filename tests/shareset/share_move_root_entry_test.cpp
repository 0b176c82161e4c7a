// The share move and root's file given a second name in the share by its
// writer: never handed to the account, while his own file with two names
// moves as ever.
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "orva/error.h"
#include "orva/share_move.h"
#include "sandbox/after_call_harness.h"
#include "sandbox/harness.h"
#include "share_move_test_util.h"

using namespace orvatest;
using namespace sharemovetest;

namespace {

const char kRoots[] = "/volume1/.pkg/settings";  // a package's settings, on the share's volume
const char kRootsText[] = "db-password=known to root alone\n";
constexpr uid_t kHim = 1024;  // the account copies are given to (the default owner)
constexpr gid_t kUsers = 100;

std::vector<std::pair<std::string, uint32_t>> &Errors()
{
    static std::vector<std::pair<std::string, uint32_t>> s;
    return s;
}

void Error(const char *szPath, uint32_t err)
{
    Errors().emplace_back(szPath, err);
}

struct stat Lstat(const std::string &path)
{
    struct stat st;
    memset(&st, 0, sizeof(st));
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st;
}

}  // namespace

TEST_F(ShareMoveTest, RootsFileWithASecondNameInTheShareIsNeverHandedOver)
{
    for (const bool fRoots : {true, false}) {
        SCOPED_TRACE(fRoots ? "root's file" : "his own file");
        Errors().clear();
        WriteFile(kRoots, kRootsText, 0640, 0, 0);
        MkdirP("/volume1/docs", 0777);
        ASSERT_EQ(chown("/volume1/docs", kHim, kUsers), 0);
        WriteFile("/volume1/docs/plain", "his plain file", 0644, kHim, kUsers);
        if (fRoots) {
            ASSERT_EQ(link(kRoots, "/volume1/docs/stolen"), 0);
        } else {
            WriteFile("/volume1/docs/mine", "his, two names", 0600, kHim, kUsers);
            ASSERT_EQ(link("/volume1/docs/mine", "/volume1/docs/mine2"), 0);
        }
        ORVACOPYOPT opt = {};
        opt.fMove = 1;
        opt.pfnError = Error;
        const int rc = ORVAShareMove("/volume1/docs", "/volume2/docs", 3, &opt);
        if (fRoots) {
            EXPECT_EQ(rc, -1) << "a copy that is not whole does not replace the share";
            const struct stat st = Lstat(kRoots);
            EXPECT_EQ(st.st_uid, 0u);
            EXPECT_EQ(st.st_gid, 0u);
            EXPECT_EQ(st.st_mode & 07777, 0640u);
            EXPECT_EQ(ReadFile(kRoots), kRootsText);
            EXPECT_EQ(Lstat("/volume1/docs/stolen").st_ino, Lstat(kRoots).st_ino) << "the share kept whole";
            EXPECT_FALSE(Exists("/volume2/docs/stolen"));
            EXPECT_FALSE(Exists("/volume2/@tmp/docs/stolen"));
            EXPECT_NE(std::find(Errors().begin(), Errors().end(),
                                std::make_pair(std::string("/volume1/docs/stolen"), uint32_t{ORVA_ERR_PERMISSION})),
                      Errors().end())
                << "told as a failed entry";
        } else {
            EXPECT_EQ(rc, 0) << std::hex << OLIBCErrGet();
            EXPECT_TRUE(Errors().empty());
            for (const char *szName : {"/mine", "/mine2", "/plain"}) {
                const struct stat st = Lstat(std::string("/volume2/docs") + szName);
                EXPECT_EQ(st.st_uid, kHim) << szName;
                EXPECT_EQ(st.st_gid, kUsers) << szName;
            }
            EXPECT_EQ(ReadFile("/volume2/docs/mine"), "his, two names");
            EXPECT_EQ(ReadFile("/volume2/docs/mine2"), "his, two names");
            EXPECT_FALSE(Exists("/volume1/docs"));
        }
        ASSERT_EQ(RunProgram({"/bin/rm", "-rf", "/volume1/docs", "/volume2/docs", "/volume2/@tmp", kRoots}), 0);
    }
}

// Right after the staged copy arrives in place, a writer of the folder
// around it puts a hard link of root's file at its name: the mode and the
// ACL go to the folder placed, never to what stands at the name.
TEST_F(ShareMoveTest, PlacementSwappedForRootsFileChangesOnlyTheFolderPlaced)
{
    const char kRoots2[] = "/volume2/.pkg/settings";
    WriteFile(kRoots2, kRootsText, 0640, 0, 0);
    MkdirP("/volume2/sh", 0777);
    ASSERT_EQ(link(kRoots2, "/volume2/sh/bait"), 0);
    WriteFile("/volume1/docs/a.txt", "alpha\n", 0644, kHim, kUsers);
    // The tool notes the device and inode of each entry it is given to change.
    FakeProgram tool;
    tool.script = "stat -L -c '%d:%i' \"$3\" >> /tmp/acl-dst";
    InstallFakeProgram(kAclTool, tool);
    SwapAfterCall("renamed", "/volume2/sh/docs", 1, "/volume2/sh/docs", "/volume2/sh/bait");
    ORVACOPYOPT opt = {};
    opt.fMove = 1;
    (void)ORVAShareMove("/volume1/docs", "/volume2/sh/docs", 3, &opt);
    ASSERT_TRUE(AfterCallActed());

    const struct stat st = Lstat(kRoots2);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(ReadFile(kRoots2), kRootsText);
    const struct stat placed = Lstat("/volume2/sh/bait");
    ASSERT_TRUE(S_ISDIR(placed.st_mode));
    EXPECT_EQ(placed.st_mode & 07777, 0777u);
    const std::string rootsId = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
    const std::string placedId = std::to_string(placed.st_dev) + ":" + std::to_string(placed.st_ino);
    const std::string seen = ReadFile("/tmp/acl-dst");
    EXPECT_EQ(seen.find(rootsId + "\n"), std::string::npos) << "the tool was given root's file";
    EXPECT_NE(seen.find(placedId + "\n"), std::string::npos) << "the tool was given the folder placed";
}
