#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "ea_test_util.h"
#include "orva/ea.h"
#include "sandbox/disk_harness.h"
#include "sandbox/harness.h"
#include "sandbox/smb_harness.h"

using namespace orvatest;
using namespace eatest;

namespace {
const char kTool[] = "/usr/orva/bin/orvaacltool";
const int kNative = 2;
const int kFat = 1;

bool IsRegular(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
}  // namespace

TEST(EACopy, NativeToNativeCarriesStreamsAndFolder)
{
    InstallFakeProgram(kTool);
    for (int fMove : {0, 1}) {
        MkdirP("/vol/s/@eaDir/a/sub");
        MkdirP("/vol/t");
        WriteFile("/vol/s/a", "file");
        WriteFile("/vol/t/a", "file");
        WriteFile("/vol/s/@eaDir/a@OrvaResource", AdoubleStream("fork"));
        WriteFile("/vol/s/@eaDir/a@OrvaEAStream", "attrs");
        WriteFile("/vol/s/@eaDir/a/ORVA@thumb", "thumb", 0600);
        WriteFile("/vol/s/@eaDir/a/sub/x", "x");
        EXPECT_EQ(ORVAEACopy("/vol/s/a", "/vol/t/a", fMove, 0, kNative, kNative, 0, 0), 0) << fMove;
        EXPECT_EQ(ReadFile("/vol/t/@eaDir/a@OrvaResource"), AdoubleStream("fork"));
        EXPECT_EQ(ReadFile("/vol/t/@eaDir/a@OrvaEAStream"), "attrs");
        EXPECT_EQ(ReadFile("/vol/t/@eaDir/a/ORVA@thumb"), "thumb");
        EXPECT_EQ(FileMode("/vol/t/@eaDir/a/ORVA@thumb"), 0777u);
        EXPECT_FALSE(FileExists("/vol/t/@eaDir/a/sub"));  // regular files only
        // A move leaves nothing of the source's data, not even its "@eaDir".
        EXPECT_EQ(FileExists("/vol/s/@eaDir"), !fMove) << fMove;
        RunProgram({"/bin/rm", "-rf", "/vol/s", "/vol/t"});
    }
}

TEST(EACopy, BetweenNativeAndFat)
{
    InstallFakeProgram(kTool);
    MkdirP("/vol/s/@eaDir");
    MkdirP("/fat");
    WriteFile("/vol/s/a:b", "file");
    WriteFile("/vol/s/@eaDir/a:b@OrvaResource", AdoubleStream("fork"));
    // Native to FAT: the side file, its name made FAT-safe.
    EXPECT_EQ(ORVAEACopy("/vol/s/a:b", "/fat/a:b", 0, 0, kNative, kFat, 0, 0), 0);
    EXPECT_EQ(ReadFile("/fat/._a-b"), AdoubleStream("fork"));
    // No resource stream: 0 and nothing written.
    WriteFile("/vol/s/c", "file");
    EXPECT_EQ(ORVAEACopy("/vol/s/c", "/fat/c", 0, 0, kNative, kFat, 0, 0), 0);
    EXPECT_FALSE(FileExists("/fat/._c"));
    // The folder icon's side file is not written.
    WriteFile("/vol/s/@eaDir/Icon\r@OrvaResource", AdoubleStream("icon"));
    ORVAEACopy("/vol/s/Icon\r", "/fat/Icon\r", 0, 0, kNative, kFat, 0, 0);
    EXPECT_FALSE(FileExists("/fat/._Icon\r"));
    // FAT to native: the side file becomes the resource stream; in a move
    // the side file goes.
    WriteFile("/fat/._d", AdoubleStream("dfork"));
    MkdirP("/vol/t");
    EXPECT_EQ(ORVAEACopy("/fat/d", "/vol/t/d", 1, 0, kFat, kNative, 0, 0), 0);
    EXPECT_EQ(ReadFile("/vol/t/@eaDir/d@OrvaResource"), AdoubleStream("dfork"));
    EXPECT_FALSE(FileExists("/fat/._d"));
    // FAT to FAT copies the side file.
    MkdirP("/fat2");
    EXPECT_EQ(ORVAEACopy("/fat/a-b", "/fat2/a-b", 0, 0, kFat, kFat, 0, 0), 0);
    EXPECT_EQ(ReadFile("/fat2/._a-b"), AdoubleStream("fork"));
    // A name too long for its side file: 0.
    std::string longName = "/vol/s/" + std::string(254, 'n');
    WriteFile(longName, "f");
    EXPECT_EQ(ORVAEACopy(longName.c_str(), ("/fat/" + std::string(254, 'n')).c_str(), 0, 0, kNative, kFat, 0, 0), 0);
}

TEST(EACopy, PlantedLinksAreNotFollowed)
{
    InstallFakeProgram(kTool);
    MkdirP("/outside/a");
    WriteFile("/outside/file", "outside");
    WriteFile("/outside/a/keep", "keep");
    MkdirP("/vol/s/@eaDir/a");
    WriteFile("/vol/s/@eaDir/a@OrvaEAStream", "attrs");
    WriteFile("/vol/s/@eaDir/a/ORVA@x", "x");
    // The destination stream a link to an outside file.
    MkdirP("/vol/t/@eaDir");
    ASSERT_EQ(symlink("/outside/file", "/vol/t/@eaDir/a@OrvaEAStream"), 0);
    EXPECT_EQ(ORVAEACopy("/vol/s/a", "/vol/t/a", 0, 0, kNative, kNative, 0, 0), 0);
    EXPECT_EQ(ReadFile("/outside/file"), "outside");
    EXPECT_TRUE(IsRegular("/vol/t/@eaDir/a@OrvaEAStream"));
    EXPECT_EQ(ReadFile("/vol/t/@eaDir/a@OrvaEAStream"), "attrs");
    // The destination "@eaDir" a link to an outside folder.
    MkdirP("/vol/u");
    ASSERT_EQ(symlink("/outside", "/vol/u/@eaDir"), 0);
    ORVAEACopy("/vol/s/a", "/vol/u/a", 0, 0, kNative, kNative, 0, 0);
    EXPECT_EQ(ReadFile("/outside/a/keep"), "keep");
    EXPECT_FALSE(FileExists("/outside/a@OrvaEAStream"));
    EXPECT_FALSE(FileExists("/outside/a/ORVA@x"));
    // The source stream a link to "/etc/shadow".
    MkdirP("/vol/v/@eaDir");
    ASSERT_EQ(symlink("/etc/shadow", "/vol/v/@eaDir/b@OrvaEAStream"), 0);
    MkdirP("/vol/w");
    ORVAEACopy("/vol/v/b", "/vol/w/b", 0, 0, kNative, kNative, 0, 0);
    EXPECT_FALSE(FileExists("/vol/w/@eaDir/b@OrvaEAStream"));
}

TEST(EACopy, NoAttributeDataStartsNoProgram)
{
    InstallFakeProgram(kTool);
    MkdirP("/vol/s");
    MkdirP("/vol/t");
    WriteFile("/vol/s/a", "file");
    EXPECT_EQ(ORVAEACopy("/vol/s/a", "/vol/t/a", 0, 1, kNative, kNative, 0, 0), 0);
    MkdirP("/fat");
    EXPECT_EQ(ORVAEACopy("/fat/a", "/vol/t/a", 0, 0, kFat, kNative, 0, 0), 0);
    EXPECT_TRUE(FakeProgramCalls(kTool).empty());
    EXPECT_FALSE(FileExists("/vol/t/@eaDir"));
}

TEST(EACopy, TypesLookedUpAndArchiveBitSetOnceOnTheDestination)
{
    InstallFakeProgram(kTool);
    MountTmpfs("/vol");
    MountTmpfs("/fat");
    FsTypeMagic("/fat", 0x4D44);
    SmbKernelOn();
    MkdirP("/vol/s/@eaDir");
    WriteFile("/vol/s/a", "file");
    WriteFile("/fat/a", "file");
    WriteFile("/vol/s/@eaDir/a@OrvaResource", AdoubleStream("fork"));
    EXPECT_EQ(ORVAEACopy("/vol/s/a", "/fat/a", 0, 0, -1, -1, 0, 0), 0);
    EXPECT_EQ(ReadFile("/fat/._a"), AdoubleStream("fork"));
    std::vector<FkSmbCall> calls = SmbCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].cmd, 16);
    EXPECT_STREQ(calls[0].szPath, "/fat/a");
    // A destination without any "/" cannot have its folder's type looked up.
    EXPECT_EQ(ORVAEACopy("/vol/s/a", "a", 0, 0, -1, -1, 0, 0), -1);
}
