/*
 * Drives ORVAEAMkdir, which makes an attribute folder and starts the ACL tool on it, and then the
 * side-file calls ORVAEACheckADFile and ORVAEAADPath. With a first argument of 1 a missing parent
 * is made and given to the tool before the last folder is made inside it; with 0 the named folder
 * itself is made and given. A fake tool logs its calls, so the tests can count them and read their
 * arguments.
 */
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "orva/ea.h"
#include "orva/error.h"
#include "sandbox/after_call_harness.h"
#include "sandbox/harness.h"

using namespace orvatest;

namespace {

const char kTool[] = "/usr/orva/bin/orvaacltool";

struct stat Lstat(const std::string &path)
{
    // Zeroed so that a failed lstat returns defined values. Owner 0 is then what a caller reads,
    // so the EXPECT below is what reports the failure.
    struct stat st = {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st;
}

// Runs fn in a child with effective uid 1000; its exit status.
template <typename F>
int InChildAsUser(F fn)
{
    // The user change stays in a child, so a call that did not restore it cannot affect later
    // tests. The exit status is 90 when seteuid fails, 99 when the child did not exit normally,
    // otherwise fn's own result.
    pid_t pid = fork();
    if (pid == 0) {
        if (seteuid(1000) != 0) {
            _exit(90);
        }
        _exit(fn());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

}  // namespace

TEST(EAMkdir, NewParentGets0777AndOneAclCall)
{
    InstallFakeProgram(kTool);
    MkdirP("/vol/share/dir");
    // This mask would cut a plain mkdir with 0777 down to 0700, so the modes below hold only if
    // they are set apart from the umask.
    mode_t old = umask(077);
    EXPECT_EQ(ORVAEAMkdir(1, "/vol/share/dir/@eaDir/a.txt"), 0);
    umask(old);
    EXPECT_EQ(Lstat("/vol/share/dir/@eaDir").st_mode & 07777, 0777u);
    EXPECT_EQ(Lstat("/vol/share/dir/@eaDir/a.txt").st_mode & 07777, 0777u);
    auto calls = FakeProgramCalls(kTool);
    // Two folders were made, but only "@eaDir" goes to the tool.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].argv, (std::vector<std::string>{kTool, "-set-eadir-acl", "/vol/share/dir/@eaDir"}));

    // An existing parent keeps its mode and gets no call.
    ASSERT_EQ(chmod("/vol/share/dir/@eaDir", 0750), 0);
    EXPECT_EQ(ORVAEAMkdir(1, "/vol/share/dir/@eaDir/b.txt"), 0);
    EXPECT_EQ(Lstat("/vol/share/dir/@eaDir").st_mode & 07777, 0750u);
    EXPECT_EQ(Lstat("/vol/share/dir/@eaDir/b.txt").st_mode & 07777, 0777u);
    EXPECT_EQ(FakeProgramCalls(kTool).size(), 1u);
    // Existing folders are accepted.
    EXPECT_EQ(ORVAEAMkdir(1, "/vol/share/dir/@eaDir/b.txt"), 0);
}

TEST(EAMkdir, WithoutParentTheAclResultIsIgnored)
{
    InstallFakeProgram(kTool, [] { FakeProgram p; p.exitCode = 3; return p; }());
    MkdirP("/vol/share/dir");
    EXPECT_EQ(ORVAEAMkdir(0, "/vol/share/dir/@eaDir"), 0);
    EXPECT_EQ(Lstat("/vol/share/dir/@eaDir").st_mode & 07777, 0777u);
    auto calls = FakeProgramCalls(kTool);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].argv, (std::vector<std::string>{kTool, "-set-eadir-acl", "/vol/share/dir/@eaDir"}));
    // Even a tool that cannot be started does not fail this form.
    ASSERT_EQ(chmod(kTool, 0644), 0);
    EXPECT_EQ(ORVAEAMkdir(0, "/vol/share/dir2"), 0);
}

TEST(EAMkdir, ToolNotStartableFailsAndLeavesFolders)
{
    InstallFakeProgram(kTool);
    ASSERT_EQ(chmod(kTool, 0644), 0);
    MkdirP("/vol/share/dir");
    EXPECT_EQ(ORVAEAMkdir(1, "/vol/share/dir/@eaDir/a.txt"), -1);
    // This shows the order of work: "@eaDir" is made, the tool is started, then "a.txt" is made. A
    // failed start stops the call in between and nothing is rolled back.
    EXPECT_TRUE(FileExists("/vol/share/dir/@eaDir"));
    EXPECT_FALSE(FileExists("/vol/share/dir/@eaDir/a.txt"));
    EXPECT_EQ(FakeProgramCalls(kTool).size(), 0u);
}

TEST(EAMkdir, PlantedLinksAreNotFollowed)
{
    InstallFakeProgram(kTool);
    MkdirP("/vol/share/dir");
    MkdirP("/outside", 0700);
    ASSERT_EQ(symlink("/outside", "/vol/share/dir/@eaDir"), 0);
    // Cleared first, so the code read after the call was set by it.
    OLIBCErrSet(0);
    EXPECT_EQ(ORVAEAMkdir(1, "/vol/share/dir/@eaDir/a.txt"), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x3C00u);
    EXPECT_EQ(ORVAEAMkdir(0, "/vol/share/dir/@eaDir"), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x3C00u);
    EXPECT_FALSE(FileExists("/outside/a.txt"));
    EXPECT_EQ(Lstat("/outside").st_mode & 07777, 0700u);
    EXPECT_TRUE(S_ISLNK(Lstat("/vol/share/dir/@eaDir").st_mode));
    EXPECT_EQ(FakeProgramCalls(kTool).size(), 0u);

    // A per-file folder planted as a link, and a file where "@eaDir" should be.
    MkdirP("/vol/share/d2/@eaDir");
    ASSERT_EQ(symlink("/outside", "/vol/share/d2/@eaDir/a.txt"), 0);
    EXPECT_EQ(ORVAEAMkdir(1, "/vol/share/d2/@eaDir/a.txt"), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x3C00u);
    WriteFile("/vol/share/d3/@eaDir", "x");
    EXPECT_EQ(ORVAEAMkdir(1, "/vol/share/d3/@eaDir/a.txt"), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x3C00u);
}

// The made folder is the one held: the tool acts on it, and a per-file
// folder goes into it, even when a link to another folder took its name
// right after it was made.
TEST(EAMkdir, MadeFolderSwappedForALinkIsStillTheOneUsed)
{
    InstallFakeProgram(kTool);
    MkdirP("/outside", 0700);
    for (int fCreateParent : {0, 1}) {
        SCOPED_TRACE(fCreateParent);
        const std::string dir = "/vol/s" + std::to_string(fCreateParent);
        MkdirP(dir, 0777);
        ASSERT_EQ(symlink("/outside", (dir + "/evil").c_str()), 0);
        // Right before the first chmod the two names are exchanged: the link now stands at
        // "@eaDir" and the folder just made at "evil". A chmod or mkdir that resolved the old name
        // again would land in "/outside".
        SwapBeforeCall("chmod", dir + "/@eaDir", 1, dir + "/@eaDir", dir + "/evil");
        const std::string path = dir + (fCreateParent ? "/@eaDir/a.txt" : "/@eaDir");
        EXPECT_EQ(ORVAEAMkdir(fCreateParent, path.c_str()), 0);
        EXPECT_TRUE(AfterCallActed());
        const auto calls = FakeProgramCalls(kTool);
        // The log runs on over both rounds: one entry after the first, two after the second.
        ASSERT_EQ(calls.size(), static_cast<size_t>(fCreateParent + 1));
        // The tool's argument names the place where the held folder stands now, not the path
        // passed in.
        EXPECT_EQ(calls.back().argv[2], dir + "/evil");
        const struct stat st = Lstat(dir + "/evil");
        EXPECT_TRUE(S_ISDIR(st.st_mode) && st.st_uid == 0 && (st.st_mode & 07777) == 0777);
        if (fCreateParent) {
            EXPECT_TRUE(S_ISDIR(Lstat(dir + "/evil/a.txt").st_mode));
        }
        EXPECT_EQ(TreePicture("/outside"), "");
    }

    // Another account's folder put in its place right after it was made is
    // neither opened up nor given to the tool.
    MkdirP("/vol/s2", 0777);
    MkdirP("/vol/s2/his", 0700);
    ASSERT_EQ(chown("/vol/s2/his", 1000, 1000), 0);
    const size_t cCalls = FakeProgramCalls(kTool).size();
    // What stands at the name after this exchange is a real folder, so a check for links alone
    // would let it pass; its owner, uid 1000, sets it apart.
    SwapAfterCall("mkdir", "/vol/s2/@eaDir", 1, "/vol/s2/@eaDir", "/vol/s2/his");
    EXPECT_EQ(ORVAEAMkdir(0, "/vol/s2/@eaDir"), -1);
    EXPECT_TRUE(AfterCallActed());
    const struct stat st = Lstat("/vol/s2/@eaDir");
    EXPECT_EQ(st.st_uid, 1000u);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(FakeProgramCalls(kTool).size(), cCalls);
}

TEST(EAMkdir, RunsAsRootAndRestoresTheEffectiveUser)
{
    InstallFakeProgram(kTool);
    MkdirP("/vol/share/dir", 0777);
    // A failed EXPECT in the child would not reach the parent's results, so each check returns its
    // own number. The effective user is checked after a success and after an error, as both ways
    // out must restore it.
    int rc = InChildAsUser([] {
        if (ORVAEAMkdir(1, "/vol/share/dir/@eaDir/a.txt") != 0) return 1;
        if (geteuid() != 1000) return 2;
        if (ORVAEAMkdir(1, "nodir") != -1 || OLIBCErrGet() != 0x0D00) return 3;
        if (geteuid() != 1000) return 4;
        return 0;
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(Lstat("/vol/share/dir/@eaDir").st_uid, 0u);
    EXPECT_EQ(Lstat("/vol/share/dir/@eaDir/a.txt").st_uid, 0u);
    EXPECT_EQ(ORVAEAMkdir(1, nullptr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
}

TEST(EAADFile, ValidityTable)
{
    // The length is given because the bytes include NULs; without it the string would end at the
    // first one and be empty.
    const std::string kMagic("\x00\x05\x16\x07\x00\x02\x00\x00", 8);
    MkdirP("/vol/s");
    WriteFile("/vol/s/a", "data");
    WriteFile("/vol/s/._a", kMagic);
    WriteFile("/vol/s/b", "data");
    WriteFile("/vol/s/._b", "");
    WriteFile("/vol/s/c", "data");
    WriteFile("/vol/s/._c", std::string("\x00\x05\x16\x08", 4));
    WriteFile("/vol/s/._d", kMagic);
    WriteFile("/vol/s/._", kMagic);
    WriteFile("/vol/s/._e", kMagic);
    ASSERT_EQ(symlink("/nowhere", "/vol/s/e"), 0);
    WriteFile("/vol/s/f", "data");
    ASSERT_EQ(symlink("/vol/s/._a", "/vol/s/._f"), 0);
    WriteFile("/vol/s/g", "data");
    ASSERT_EQ(mkfifo("/vol/s/._g", 0644), 0);
    WriteFile("/vol/s/h", kMagic);
    // Wanted results: 0 for a valid side file; -2 for a name without "._", whatever its content;
    // -3 when no regular file with the right start is there (empty, other bytes, link, FIFO,
    // absent); -4 when the file it belongs to is missing, as "d" is for "._d". The dangling link
    // "e" still counts as present, so "._e" gives 0.
    struct Case {
        const char *szPath;
        int want;
    } const cases[] = {
        {"/vol/s/._a", 0},  {"/vol/s/h", -2},   {"/vol/s/._b", -3}, {"/vol/s/._c", -3}, {"/vol/s/._d", -4},
        {"/vol/s/._", -4},  {"/vol/s/._e", 0},  {"/vol/s/._f", -3}, {"/vol/s/._g", -3}, {"/vol/s/._zz", -3},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ORVAEACheckADFile(c.szPath), c.want) << c.szPath;
    }
    EXPECT_EQ(ORVAEACheckADFile(""), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_EQ(ORVAEACheckADFile(nullptr), -1);

    char buf[64];
    ASSERT_EQ(ORVAEAADPath("/vol/s/a.txt/", buf, sizeof(buf)), 0);
    EXPECT_STREQ(buf, "/vol/s/._a.txt");
    ASSERT_EQ(ORVAEAADPath("a.txt", buf, sizeof(buf)), 0);
    EXPECT_STREQ(buf, "._a.txt");
}
