// The attribute writers in the "@eaDir" folders, which every account may
// write: what another account put at a destination name is never written
// through, and the attribute files of the share's own data keep working.
#include <errno.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "ea_test_util.h"
#include "orva/ea.h"
#include "sandbox/harness.h"
#include "sandbox/rename_probe_harness.h"

using namespace orvatest;
using namespace eatest;

namespace {

const char kTool[] = "/usr/orva/bin/orvaacltool";
const int kNative = 2;
const uid_t kUser = 1000;
const char kVictim[] = "/vol/t/victim";

// uid 1000 links root's kVictim at name: 0, or the errno of his link.
// Where the kernel refuses him (fs.protected_hardlinks), root lays the same
// entry: a name holds no owner, so the writers meet what he would leave.
int LinkAsUser(const std::string &name)
{
    if (ReadFile("/proc/sys/fs/protected_hardlinks") != "0\n") {
        return link(kVictim, name.c_str()) == 0 ? 0 : errno;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        if (setgid(kUser) != 0 || setuid(kUser) != 0) {
            _exit(255);
        }
        _exit(link(kVictim, name.c_str()) == 0 ? 0 : errno);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

// A source with both streams, and the destination's open "@eaDir" beside
// root's 0600 file.
void LayVolumes()
{
    InstallFakeProgram(kTool);
    MkdirP("/vol/s/@eaDir");
    MkdirP("/vol/t/@eaDir", 0777);
    ASSERT_EQ(chmod("/vol/t/@eaDir", 0777), 0);
    WriteFile("/vol/s/a", "file");
    WriteFile("/vol/t/a", "file");
    WriteFile("/vol/s/@eaDir/a@OrvaResource", AdoubleStream("fork"), 0644);
    WriteFile("/vol/s/@eaDir/a@OrvaEAStream", "attrs", 0644);
    WriteFile(kVictim, "secret\n", 0600);
}

::testing::AssertionResult VictimUntouched()
{
    struct stat st;
    if (stat(kVictim, &st) != 0) {
        return ::testing::AssertionFailure() << "victim gone";
    }
    if (ReadFile(kVictim) != "secret\n" || (st.st_mode & 07777) != 0600 || st.st_uid != 0) {
        return ::testing::AssertionFailure() << "victim " << std::oct << (st.st_mode & 07777) << " uid " << std::dec
                                             << st.st_uid << ": " << ReadFile(kVictim);
    }
    return ::testing::AssertionSuccess();
}

}  // namespace

TEST(EACopyPlanted, HardLinkToARootFileAtADestinationIsNotWritten)
{
    LayVolumes();
    const std::string ea = "/vol/t/@eaDir/a@OrvaEAStream";
    const std::string res = "/vol/t/@eaDir/a@OrvaResource";
    ASSERT_EQ(LinkAsUser(ea), 0);
    ASSERT_EQ(LinkAsUser(res), 0);
    // The streams' copy.
    ASSERT_EQ(ORVAEACopy("/vol/s/a", "/vol/t/a", 0, 0, kNative, kNative, 0, 0), 0);
    EXPECT_TRUE(VictimUntouched());
    EXPECT_EQ(ReadFile(ea), "attrs");
    EXPECT_EQ(ReadFile(res), AdoubleStream("fork"));
    struct stat st;
    ASSERT_EQ(stat(kVictim, &st), 0);
    EXPECT_EQ(st.st_nlink, 1u);
    // The conversion's writer.
    const std::string side = "/vol/t/@eaDir/b@OrvaResource";
    ASSERT_EQ(LinkAsUser(side), 0);
    ASSERT_EQ(EACopyAdouble("/vol/s/@eaDir/a@OrvaResource", side.c_str(), ORVA_EA_AD_TO_STREAM), 0);
    EXPECT_TRUE(VictimUntouched());
    EXPECT_EQ(ReadFile(side), AdoubleStream("fork"));
    // The per-file folder's copy, the link put at the name right after the
    // copy made it: the 0777 goes on the file copied.
    MkdirP("/vol/s/@eaDir/a");
    WriteFile("/vol/s/@eaDir/a/ORVA@thumb", "thumb", 0600);
    MkdirP("/vol/t/@eaDir/.his", 0777);
    ASSERT_EQ(chown("/vol/t/@eaDir/.his", kUser, kUser), 0);
    ASSERT_EQ(LinkAsUser("/vol/t/@eaDir/.his/thumb"), 0);
    RenameAfterNextOpen("/vol/t/@eaDir/a/ORVA@thumb", "/vol/t/@eaDir/.his/thumb");
    ASSERT_EQ(ORVAEACopy("/vol/s/a", "/vol/t/a", 0, 0, kNative, kNative, 0, 0), 0);
    EXPECT_FALSE(FileExists("/vol/t/@eaDir/.his/thumb"));  // the swap came
    EXPECT_TRUE(VictimUntouched());
}

// A copy onto the attribute files a file already has: root's own is
// written as "cp -f" did, another account's is replaced by a new file that
// stays his with its mode.
TEST(EACopyPlanted, ExistingAttributeFilesKeepTheirOwnersAndModes)
{
    LayVolumes();
    const std::string ea = "/vol/t/@eaDir/a@OrvaEAStream";
    const std::string res = "/vol/t/@eaDir/a@OrvaResource";
    WriteFile(ea, "older and longer", 0640, kUser, kUser);
    WriteFile(res, "older and longer", 0604);
    ASSERT_EQ(ORVAEACopy("/vol/s/a", "/vol/t/a", 0, 0, kNative, kNative, 0, 0), 0);
    struct stat st;
    ASSERT_EQ(lstat(ea.c_str(), &st), 0);
    EXPECT_EQ(ReadFile(ea), "attrs");
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_uid, kUser);
    EXPECT_EQ(st.st_gid, kUser);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    ASSERT_EQ(lstat(res.c_str(), &st), 0);
    EXPECT_EQ(ReadFile(res), AdoubleStream("fork"));
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    // A set-user-id source hands no set-id bit on to root's new file.
    unlink(ea.c_str());
    ASSERT_EQ(chmod("/vol/s/@eaDir/a@OrvaEAStream", 04755), 0);
    ASSERT_EQ(ORVAEACopy("/vol/s/a", "/vol/t/a", 0, 0, kNative, kNative, 0, 0), 0);
    EXPECT_EQ(FileMode(ea), 0755u);
}
