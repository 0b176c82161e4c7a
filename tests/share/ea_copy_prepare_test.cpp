/*
 * Checks that EAPrepareDestPath makes the attribute folder for a destination file and writes its
 * path to the caller's buffer. Mode 1 prepares the shared "@eaDir" and keeps its content; mode 0
 * prepares the file's own folder inside it and empties that. The second test expects -1, with all
 * data left in place, where a link stands for either folder or a file for the inner one.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "orva/ea.h"
#include "sandbox/harness.h"

using namespace orvatest;

namespace {
const char kTool[] = "/usr/orva/bin/orvaacltool";

bool IsRealDir(const std::string &path)
{
    // lstat looks at the name itself, so a link to a folder does not count as one; stat would
    // follow it.
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
}  // namespace

TEST(EAPrepareDestPath, MakesOrEmptiesTheFolder)
{
    InstallFakeProgram(kTool);
    MkdirP("/vol/d");
    char buf[4096];
    ASSERT_EQ(EAPrepareDestPath(1, "/vol/d/a", buf, sizeof(buf)), 0);
    EXPECT_STREQ(buf, "/vol/d/@eaDir");
    EXPECT_TRUE(IsRealDir("/vol/d/@eaDir"));
    WriteFile("/vol/d/@eaDir/a@OrvaEAStream", "keep");
    ASSERT_EQ(EAPrepareDestPath(1, "/vol/d/a", buf, sizeof(buf)), 0);
    EXPECT_EQ(ReadFile("/vol/d/@eaDir/a@OrvaEAStream"), "keep");

    ASSERT_EQ(EAPrepareDestPath(0, "/vol/d/a", buf, sizeof(buf)), 0);
    EXPECT_STREQ(buf, "/vol/d/@eaDir/a");
    EXPECT_TRUE(IsRealDir("/vol/d/@eaDir/a"));
    // An existing per-file folder starts empty again.
    WriteFile("/vol/d/@eaDir/a/old", "x");
    // A nested folder shows that the emptying is recursive.
    MkdirP("/vol/d/@eaDir/a/sub/deeper");
    ASSERT_EQ(EAPrepareDestPath(0, "/vol/d/a", buf, sizeof(buf)), 0);
    EXPECT_TRUE(IsRealDir("/vol/d/@eaDir/a"));
    EXPECT_FALSE(FileExists("/vol/d/@eaDir/a/old"));
    EXPECT_FALSE(FileExists("/vol/d/@eaDir/a/sub"));
    EXPECT_EQ(FileMode("/vol/d/@eaDir/a"), 0777u);

    EXPECT_EQ(EAPrepareDestPath(0, nullptr, buf, sizeof(buf)), -1);
    EXPECT_EQ(EAPrepareDestPath(0, "/vol/d/a", nullptr, 10), -1);
    EXPECT_EQ(EAPrepareDestPath(0, "/vol/d/a", buf, 0), -1);
    // "/vol/d/@eaDir/a" has 15 bytes and needs 16 with its NUL.
    EXPECT_EQ(EAPrepareDestPath(0, "/vol/d/a", buf, 10), -1);  // too small for the path
}

TEST(EAPrepareDestPath, LinkedFoldersAreNoFolders)
{
    InstallFakeProgram(kTool);
    MkdirP("/outside/a");
    WriteFile("/outside/a/precious", "data");
    WriteFile("/outside/file", "data");
    char buf[4096];
    // "@eaDir" a link to an outside folder.
    MkdirP("/vol/d");
    ASSERT_EQ(symlink("/outside", "/vol/d/@eaDir"), 0);
    EXPECT_EQ(EAPrepareDestPath(0, "/vol/d/a", buf, sizeof(buf)), -1);
    EXPECT_EQ(EAPrepareDestPath(1, "/vol/d/a", buf, sizeof(buf)), -1);
    // The per-file folder a link to an outside folder.
    MkdirP("/vol/e/@eaDir");
    ASSERT_EQ(symlink("/outside/a", "/vol/e/@eaDir/a"), 0);
    EXPECT_EQ(EAPrepareDestPath(0, "/vol/e/a", buf, sizeof(buf)), -1);
    // A file where the folder belongs.
    MkdirP("/vol/f/@eaDir");
    WriteFile("/vol/f/@eaDir/a", "file");
    EXPECT_EQ(EAPrepareDestPath(0, "/vol/f/a", buf, sizeof(buf)), -1);
    // The -1 alone proves too little: mode 0 empties folders, so the refusal must come before
    // anything behind a link is removed.
    EXPECT_EQ(ReadFile("/outside/a/precious"), "data");
    EXPECT_EQ(ReadFile("/outside/file"), "data");
    EXPECT_EQ(ReadFile("/vol/f/@eaDir/a"), "file");
}
