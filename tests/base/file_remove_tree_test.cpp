#include <errno.h>
#include <string.h>
#include <sys/stat.h>

#include <string>

#include "orva/ownfile.h"
#include "sandbox/after_call_harness.h"
#include "sandbox/harness.h"

using namespace orvatest;

namespace {

const std::string kTree = "/tmp/rtree";

}  // namespace

// A folder its owner changes while root counts it (right after root's
// listing of it): nothing in it goes, the removal gives up.
TEST(FileRemoveTree, FolderChangedWhileCountedEndsTheRemoval)
{
    WriteFile(kTree + "/a/f1", "1");
    WriteFile(kTree + "/a/f2", "2");
    WriteFile("/tmp/his", "his\n");
    RenameAfterCall("readdir", kTree + "/a/", 1, "/tmp/his", kTree + "/a/his");
    errno = 0;
    EXPECT_EQ(OLIBCFileRemoveTree(kTree.c_str()), -1);
    EXPECT_EQ(errno, EAGAIN);
    EXPECT_TRUE(AfterCallActed());
    EXPECT_EQ(ReadFile(kTree + "/a/his"), "his\n");
    EXPECT_TRUE(FileExists(kTree + "/a/f1"));
}

namespace {

// Keeps the files named "keep*", looks into "last" after the folders beside
// it, and records every entry asked about.
int KeepSome(void *pCtx, int, const char *szRel, int, const char *szName, const struct stat *pst)
{
    *static_cast<std::string *>(pCtx) += std::string(szRel) + " ";
    if (S_ISDIR(pst->st_mode)) {
        return strcmp(szName, "last") == 0 ? OLIB_FILE_KEEP_LAST : OLIB_FILE_KEEP_NONE;
    }
    return strncmp(szName, "keep", 4) == 0 ? OLIB_FILE_KEEP_THIS : OLIB_FILE_KEEP_NONE;
}

}  // namespace

// What the caller keeps stays with the folders above it; the rest goes, the
// top too when nothing is kept.
TEST(FileRemoveTree, KeepsWhatTheCallerKeeps)
{
    for (const char *szSub : {"a", "last", "z"}) {
        WriteFile(kTree + "/" + szSub + "/go", "g");
    }
    WriteFile(kTree + "/x/keep.txt", "k");
    WriteFile(kTree + "/x/deeper/go", "g");
    WriteFile(kTree + "/go", "g");
    std::string asked;
    EXPECT_EQ(OLIBCFileRemoveTreeIf(kTree.c_str(), KeepSome, &asked), 1);
    EXPECT_EQ(ReadFile(kTree + "/x/keep.txt"), "k");
    for (const char *szGone : {"/go", "/a", "/last", "/z", "/x/deeper"}) {
        EXPECT_FALSE(FileExists(kTree + szGone)) << szGone;
    }
    EXPECT_GT(asked.find("last/go "), asked.find("a/go ")) << asked;
    EXPECT_GT(asked.find("last/go "), asked.find("z/go ")) << asked;
    EXPECT_GT(asked.find("last/go "), asked.find("x/deeper/go ")) << asked;

    ASSERT_EQ(unlink((kTree + "/x/keep.txt").c_str()), 0);
    EXPECT_EQ(OLIBCFileRemoveTreeIf(kTree.c_str(), KeepSome, &asked), 0);
    EXPECT_FALSE(FileExists(kTree));
    // A top that is no folder is not removed.
    ASSERT_EQ(symlink("/etc", kTree.c_str()), 0);
    EXPECT_EQ(OLIBCFileRemoveTreeIf(kTree.c_str(), KeepSome, &asked), -1);
    EXPECT_TRUE(FileExists("/etc/passwd"));
}
