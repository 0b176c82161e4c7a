/*
 * Tests the index switches, the rules that decide whether a path is indexed, the conversion of
 * paths to their volume form, and the launch of the indexer. The switches are read from a defaults
 * file and kept for the life of the process, so tests that need several values make the calls in
 * child processes. ORVAIndexAdd brings the parts together: it needs a media switch, checks
 * coverage in some modes, then runs the indexer once and waits for it. A fake program at the
 * indexer's path records the arguments of each run.
 */
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "index_test_util.h"
#include "orva/error.h"

using namespace indextest;
using orvatest::FakeProgramCalls;
using orvatest::WriteFile;

namespace {

constexpr char kIndexer[] = "/usr/orva/bin/orvaindex";

// A null argument removes the file, so a missing setting can be told apart from one that says
// "no".
void PersonalSettings(const char *szPhoto, const char *szMusic)
{
    if (szPhoto != nullptr) {
        WriteFile("/var/packages/Picbay/etc/settings.conf", std::string("runpersonalpicbay=\"") + szPhoto + "\"\n");
    } else {
        unlink("/var/packages/Picbay/etc/settings.conf");
    }
    if (szMusic != nullptr) {
        WriteFile("/var/packages/Tunebay/etc/audio.conf", std::string("enable_personal_library=\"") + szMusic + "\"\n");
    } else {
        unlink("/var/packages/Tunebay/etc/audio.conf");
    }
}

TEST(IndexSwitches, ReadOncePerProcess)
{
    // These reads happen in the test's own process, so the test holds only if nothing there has
    // read the switches before. The upper-case "YES" counts as on.
    SetUpIndex("supportphoto=\"YES\"\nsupportfilmbay=\"no\"\n");
    EXPECT_EQ(ORVAIndexSupportPhoto(), 1);
    EXPECT_EQ(ORVAIndexSupportVideo(), 0);
    // Both values are turned round on disk, yet the two calls below must still give the old
    // answers.
    sharetest::WriteDefaults("supportphoto=\"no\"\nsupportfilmbay=\"yes\"\nsupportfileindex=\"yes\"\n");
    EXPECT_EQ(ORVAIndexSupportPhoto(), 1);
    EXPECT_EQ(ORVAIndexSupportVideo(), 0);
    // Not read before: this one sees the new file.
    EXPECT_EQ(ORVAIndexSupportLoad(), 1);
    EXPECT_EQ(ORVAIndexIsMediaSupported(), 1);
}

// Two answers share one number, the first in the tens place: 1 means photo off and file index on.
// A file index key alone does not turn media on.
TEST(IndexSwitches, MissingFileOrKeyIsOff)
{
    SetUpIndex("supportfileindex=\"yes\"\n");
    // A child per case: the switches are cached per process.
    EXPECT_EQ(InChild([] { return ORVAIndexSupportPhoto() * 10 + ORVAIndexSupportFileIndex(); }), 1);
    EXPECT_EQ(InChild([] { return ORVAIndexIsMediaSupported(); }), 0);
    unlink("/etc.defaults/orvainfo.conf");
    // Missing at the first read: off for the life of the process.
    EXPECT_EQ(InChild([] {
                  const int before = ORVAIndexSupportLoad();
                  sharetest::WriteDefaults("supportfileindex=\"yes\"\n");
                  // Any result but 0 shows which read was wrong: 10 for the first, 1 for the
                  // second, 11 for both.
                  return before * 10 + ORVAIndexSupportLoad();
              }),
              0);
}

TEST(IndexSwitches, EachMediaKeyTurnsMediaOn)
{
    for (const char *szKey : {"supportphoto", "supportmediaservice", "supportfilmbay", "supportphotopersonal"}) {
        sharetest::WriteDefaults(std::string(szKey) + "=\"yes\"\n");
        // The expected 10 means media on and file index off, so each key has to work alone and
        // must not switch on file indexing.
        EXPECT_EQ(InChild([] { return ORVAIndexIsMediaSupported() * 10 + ORVAIndexSupportFileIndex(); }), 10)
            << szKey;
    }
}

// A personal folder is covered only while its own setting is on, and its name must match as a
// whole component, so photos is not photo. The docs share needs no personal setting. A path under
// #recycle is not covered but is reported as being in the bin.
TEST(IndexIsIndexedPath, Coverage)
{
    SetUpIndex();
    struct Case {
        const char *szPhoto;
        const char *szMusic;
        const char *szPath;
        int covered;
        int inBin;
    } rgCases[] = {
        {"yes", nullptr, "/volume1/homes/alice/photo/x.jpg", 1, 0},
        {"Yes", nullptr, "/volume1/homes/alice/photo", 1, 0},
        {"no", "yes", "/volume1/homes/alice/photo/x.jpg", 0, 0},
        {nullptr, nullptr, "/volume1/homes/alice/photo/x.jpg", 0, 0},
        {"yes", "yes", "/volume1/homes/alice/photos/x", 0, 0},
        {"yes", "yes", "/volume1/homes/alice/x.jpg", 0, 0},
        {"yes", "yes", "/volume1/homes/alice/#recycle/photo/x.jpg", 0, 1},
        {nullptr, "yes", "/volume1/homes/alice/music/a.mp3", 1, 0},
        {"yes", "no", "/volume1/homes/alice/music/a.mp3", 0, 0},
        {nullptr, nullptr, "/volume1/docs/x.jpg", 1, 0},
        {nullptr, nullptr, "/volume1/docs/#recycle/x.jpg", 0, 1},
        {nullptr, nullptr, "/volume1/plain/x.jpg", 0, 0},
        {nullptr, nullptr, "/volume1/elsewhere/x.jpg", 0, 0},
    };
    for (const Case &c : rgCases) {
        // The settings change between cases in one process, so unlike the switches they cannot be
        // kept from the first read.
        PersonalSettings(c.szPhoto, c.szMusic);
        // Starts at -1, so a call that leaves the flag unset fails even where 0 is expected.
        int fInBin = -1;
        EXPECT_EQ(ORVAIndexIsIndexedPath(c.szPath, &fInBin), c.covered) << c.szPath;
        EXPECT_EQ(fInBin, c.inBin) << c.szPath;
    }
    EXPECT_EQ(ORVAIndexIsIndexedPath(nullptr, nullptr), 0);
}

// The homes check ignores case, but the personal check does not accept HOMES. The user name is
// filled in even when the folder does not match, as with photox, but stays empty when nothing
// follows the user.
TEST(IndexIsIndexedPath, HomesAndPersonalPaths)
{
    SetUpIndex();
    struct Case {
        const char *szPath;
        int homes;
        int photo;
        const char *szUser;
    } rgCases[] = {
        {"/volume1/homes/alice/photo/x", 1, 1, "alice"},
        {"/volume1/HOMES/alice/photo/x", 1, 0, ""},
        {"/volume1/homes/alice/photo", 1, 1, "alice"},
        {"/volume1/homes/alice/photox", 1, 0, "alice"},
        {"/volume1/homes/alice", 1, 0, ""},
        {"/volume1/homesick/alice/photo", 0, 0, ""},
        {"/volume1/docs/alice/photo", 0, 0, ""},
        {"/tmp/homes/alice/photo", 0, 0, ""},
    };
    for (const Case &c : rgCases) {
        // Room for three characters and the NUL, so alice has to be cut to "ali" and still be
        // terminated.
        char szUser[4] = {};
        char szWide[64] = {};
        EXPECT_EQ(ORVAIndexIsHomesPath(c.szPath), c.homes) << c.szPath;
        EXPECT_EQ(ORVAIndexIsPersonalPath(c.szPath, "photo", szWide, sizeof(szWide)), c.photo) << c.szPath;
        EXPECT_STREQ(szWide, c.szUser) << c.szPath;
        ORVAIndexIsPersonalPath(c.szPath, "photo", szUser, sizeof(szUser));
        EXPECT_EQ(std::string(szUser), std::string(c.szUser).substr(0, 3)) << c.szPath;
    }
}

TEST(IndexPathGet, AbsoluteRelativeAndServiceLink)
{
    SetUpIndex();
    orvatest::MkdirP("/var/services", 0755);
    ASSERT_EQ(symlink("/volume1/homes", "/var/services/homes"), 0);
    orvatest::MkdirP("/volume1/homes/alice/photo/a", 0777);
    char szBuf[4095];
    const char *szAbs = "/volume1/docs/x";
    // EXPECT_EQ compares pointers: a path that needs no change comes back as the caller's own
    // string, not in szBuf, so a caller has to use the returned pointer.
    EXPECT_EQ(ORVAIndexPathGet(szAbs, szBuf, sizeof(szBuf)), szAbs);
    EXPECT_STREQ(ORVAIndexPathGet("/var/services/homes/alice/photo/a", szBuf, sizeof(szBuf)),
                 "/volume1/homes/alice/photo/a");
    // Gone: handed on as it is.
    const char *szGone = "/var/services/homes/alice/gone";
    EXPECT_EQ(ORVAIndexPathGet(szGone, szBuf, sizeof(szBuf)), szGone);
    ASSERT_EQ(chdir("/volume1/docs"), 0);
    // Relative paths are joined to the working directory. A leading "./" is dropped, but the dot
    // of .profile belongs to the name and stays.
    EXPECT_STREQ(ORVAIndexPathGet("a.txt", szBuf, sizeof(szBuf)), "/volume1/docs/a.txt");
    EXPECT_STREQ(ORVAIndexPathGet("./a.txt", szBuf, sizeof(szBuf)), "/volume1/docs/a.txt");
    EXPECT_STREQ(ORVAIndexPathGet(".profile", szBuf, sizeof(szBuf)), "/volume1/docs/.profile");
    // The result /volume1/docs/a.txt needs 20 bytes with its NUL, so a size of 10 gives null and
    // not a shortened path.
    EXPECT_EQ(ORVAIndexPathGet("a.txt", szBuf, 10), nullptr);
    ASSERT_EQ(chdir("/var/services/homes/alice"), 0);
    // The directory was entered through the link, yet the result has to name the volume path.
    EXPECT_STREQ(ORVAIndexPathGet("./photo/a", szBuf, sizeof(szBuf)), "/volume1/homes/alice/photo/a");
    ASSERT_EQ(chdir("/"), 0);
    EXPECT_EQ(ORVAIndexPathGet(nullptr, szBuf, sizeof(szBuf)), nullptr);
    EXPECT_EQ(ORVAIndexPathGet("a", nullptr, 10), nullptr);
    EXPECT_EQ(ORVAIndexPathGet("a", szBuf, 0), nullptr);
}

// Modes 1 to 3 are given covered paths, and mode 1 is shown to skip others. Modes 8 and 9 pass the
// path on untouched, even a relative one, though a null path still runs nothing.
TEST(IndexAdd, EachModeRunsTheIndexerOnce)
{
    SetUpIndex();
    orvatest::InstallFakeProgram(kIndexer);
    const struct {
        int mode;
        const char *szPath;
        const char *szOption;
    } rgCases[] = {
        {1, "/volume1/docs/a.jpg", "-a"},
        {2, "/volume1/docs", "-D"},
        {3, "/volume1/docs/b", "-A"},
        // Taken as given, covered or not.
        {8, "/volume1/plain/c", "-O"},
        {9, "relative/d", "-o"},
    };
    std::vector<std::vector<std::string>> expected;
    for (const auto &c : rgCases) {
        ORVAIndexAdd(c.szPath, c.mode);
        expected.push_back({kIndexer, c.szOption, c.szPath});
    }
    // Not covered: nothing runs.
    ORVAIndexAdd("/volume1/plain/c", 1);
    ORVAIndexAdd("/volume1/docs/#recycle/c", 1);
    ORVAIndexAdd(nullptr, 8);
    std::vector<std::vector<std::string>> got;
    for (const orvatest::FakeCall &call : FakeProgramCalls(kIndexer)) {
        got.push_back(call.argv);
    }
    // Comparing the whole list checks the number of runs, their order and every argument at once.
    EXPECT_EQ(got, expected);
}

TEST(IndexAdd, UnknownModeChildExitsWithoutRunning)
{
    SetUpIndex();
    orvatest::InstallFakeProgram(kIndexer);
    const size_t mark = orvatest::SyslogMark();
    // The path is covered, so only the unknown mode can keep the indexer from running.
    ORVAIndexAdd("/volume1/docs/a.jpg", 5);
    EXPECT_TRUE(orvatest::SyslogHas(mark, "index_add:<digits> unknow index mode. (5)"));
    EXPECT_TRUE(FakeProgramCalls(kIndexer).empty());
}

TEST(IndexAdd, MissingIndexerIsLogged)
{
    SetUpIndex();
    const size_t mark = orvatest::SyslogMark();
    // No fake program is installed here, so starting the indexer fails with ENOENT, whose text
    // ends the logged line.
    ORVAIndexAdd("/volume1/docs/a.jpg", 1);
    EXPECT_TRUE(orvatest::SyslogHas(
        mark, "index_add:<digits> Failed to run orvaindex, mode=1. reason = No such file or directory"));
}

TEST(IndexAdd, ServiceLinkPathHandedOverAsVolumePath)
{
    SetUpIndex();
    orvatest::InstallFakeProgram(kIndexer);
    // Without this setting the resolved path under alice/photo would not be covered and mode 1
    // would run nothing.
    PersonalSettings("yes", nullptr);
    orvatest::MkdirP("/var/services", 0755);
    ASSERT_EQ(symlink("/volume1/homes", "/var/services/homes"), 0);
    orvatest::MkdirP("/volume1/homes/alice/photo/a", 0777);
    ORVAIndexAdd("/var/services/homes/alice/photo/a", 1);
    const std::vector<orvatest::FakeCall> calls = FakeProgramCalls(kIndexer);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].argv, (std::vector<std::string>{kIndexer, "-a", "/volume1/homes/alice/photo/a"}));
}

TEST(IndexAdd, ChildExitActionKept)
{
    SetUpIndex();
    orvatest::FakeProgram slow;
    slow.sleepMs = 200;
    orvatest::InstallFakeProgram(kIndexer, slow);
    struct sigaction sa = {};
    sa.sa_handler = SIG_DFL;
    // With SA_NOCLDWAIT children leave no exit status to collect, so ORVAIndexAdd has to wait
    // properly in spite of it and leave the caller's action as it was.
    sa.sa_flags = SA_NOCLDWAIT;
    ASSERT_EQ(sigaction(SIGCHLD, &sa, nullptr), 0);
    ORVAIndexAdd("/volume1/docs/a.jpg", 1);
    // Waited for: its call is recorded by the time the call returns.
    EXPECT_EQ(FakeProgramCalls(kIndexer).size(), 1u);
    struct sigaction after = {};
    // A null new action only queries, so this reads what the call left behind.
    ASSERT_EQ(sigaction(SIGCHLD, nullptr, &after), 0);
    EXPECT_TRUE(after.sa_flags & SA_NOCLDWAIT);
    EXPECT_EQ(after.sa_handler, SIG_DFL);
}

// Mode 8 skips the coverage check but not the media switch, so neither call may start the indexer.
TEST(IndexAdd, NoMediaKeyNeverRuns)
{
    SetUpIndex("supportfileindex=\"yes\"\n");
    orvatest::InstallFakeProgram(kIndexer);
    ORVAIndexAdd("/volume1/docs/a.jpg", 1);
    ORVAIndexAdd("/volume1/docs/a.jpg", 8);
    EXPECT_TRUE(FakeProgramCalls(kIndexer).empty());
}

}  // namespace
