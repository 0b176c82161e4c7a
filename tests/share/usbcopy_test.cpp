/*
 * Tests how the USB and SD copy destination is stored, read, replaced and reset, and whom the
 * change is announced to. Each test lays down shares, defaults and the settings file, then calls
 * the library and checks its return value, the raw settings text and the side effects. Two side
 * effects matter: a signal caught by the forked Envmond, and a run of the detection tool, which a
 * fake program records. Envmond has to exist before the call under test, and its Stop both ends
 * the child and hands over what it caught.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "orva/conf.h"
#include "orva/file.h"
#include "orva/usbcopy.h"
#include "sandbox/after_call_harness.h"
#include "sandbox/disk_harness.h"
#include "sandbox/lock_harness.h"
#include "sandbox/planted_harness.h"
#include "share_test_util.h"

using namespace sharetest;
using orvatest::ReadFile;
using orvatest::WriteFile;

namespace {

// The tests write this file directly and read it back as raw text, so they also check the exact
// form the library leaves behind.
const char kInfo[] = "/etc/orvainfo.conf";
const char kTool[] = "/usr/orva/bin/orvausbcam";

// The environment daemon: records SIGUSR1 and SIGUSR2 in arrival order until
// stopped; its pid in "/var/run/envmond.pid".
class Envmond {
public:
    Envmond()
    {
        // A one-byte handshake: the parent goes on only after the child has blocked its signals.
        // The default action of SIGUSR1 and SIGUSR2 ends a process, so one sent earlier would kill
        // the child unrecorded.
        int ready[2];
        EXPECT_EQ(pipe(ready), 0);
        EXPECT_EQ(pipe(m_fds), 0);
        m_pid = fork();
        if (m_pid == 0) {
            sigset_t set;
            sigemptyset(&set);
            sigaddset(&set, SIGUSR1);
            sigaddset(&set, SIGUSR2);
            sigaddset(&set, SIGTERM);
            // Blocked signals stay pending until sigwait takes them, so none is lost between two
            // turns of the loop. Standard signals do not queue, though: a second SIGUSR1 that
            // arrives while one is pending merges with it.
            sigprocmask(SIG_BLOCK, &set, nullptr);
            (void)!write(ready[1], "y", 1);
            for (;;) {
                int sig = 0;
                if (sigwait(&set, &sig) != 0 || sig == SIGTERM) {
                    // _exit leaves without running the exit handlers and static destructors
                    // inherited from the test process.
                    _exit(0);
                }
                (void)!write(m_fds[1], &sig, sizeof(sig));
            }
        }
        char c = 0;
        EXPECT_EQ(read(ready[0], &c, 1), 1);
        close(ready[0]);
        close(ready[1]);
        // The child must hold the sole write end, otherwise the read loop in Stop would never see
        // end of file once the child is gone.
        close(m_fds[1]);
        // Written last, so whoever finds the pid here finds a child that is already able to
        // record.
        WriteFile("/var/run/envmond.pid", std::to_string(m_pid) + "\n", 0644);
    }
    ~Envmond() { Stop(); }
    // The signals received, in order (the lower-numbered pending ones are
    // taken before the stop).
    std::vector<int> Stop()
    {
        // Makes a second call harmless: the destructor runs Stop again after a test has done so,
        // and gets the stored list. It also keeps a failed fork's -1 away from kill, where it
        // would mean every process that may be signalled.
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
            int sig = 0;
            // The child has been reaped by now, so the pipe holds all it wrote and then gives end
            // of file. An int is far below PIPE_BUF, so each record arrives whole.
            while (read(m_fds[0], &sig, sizeof(sig)) == static_cast<ssize_t>(sizeof(sig))) {
                m_signals.push_back(sig);
            }
            close(m_fds[0]);
        }
        return m_signals;
    }

private:
    pid_t m_pid = -1;
    int m_fds[2] = {-1, -1};
    std::vector<int> m_signals;
};

std::string Share(const std::string &name, const std::string &path)
{
    return "[" + name + "]\n\tpath=" + path + "\n\tguest ok=yes\n\twriteable=yes\n";
}

// public and media; the copy capability; the settings file.
void SetUpCopy(bool fPublic = true, const std::string &capability = "usbcopy=\"yes\"\n")
{
    // Leaving "public" out takes away the share that serves as the default destination, which the
    // fallback test needs.
    SetUpShares((fPublic ? Share("public", "/volume1/public") : "") + Share("media", "/volume2/media"));
    WriteDefaults(capability);
    WriteFile(kInfo, "hostname=\"nas\"\n", 0644);
}

// Reads the key through the library. A failed read gives "<error>", which equals no value expected
// here, so it cannot pass for an empty destination.
std::string FolderKey(const char *szKey = "usbcopyfolder")
{
    char sz[256] = "";
    if (OLIBCFileGetKeyValue(kInfo, szKey, sz, sizeof(sz), 0) < 0) {
        return "<error>";
    }
    return sz;
}

// The caller owns the share and releases it with ORVAShareFree. A failed lookup is recorded, but
// does not end the test.
ORVASHARE *Get(const char *szName)
{
    ORVASHARE *pShare = nullptr;
    EXPECT_EQ(ORVAShareGet(szName, &pShare), 0) << szName;
    return pShare;
}

}  // namespace

// With a device waiting, room only picks the signal; the call succeeds and stores the share in all
// three cases. The room must be strictly greater than the use: 128 KiB against 64 KiB sends 10,
// while 64 KiB against 64 KiB already sends 12.
TEST(USBCopyDest, RoomForTheWaitingDevice)
{
    // Source: 64 KiB in use on the device; destinations with more, exactly
    // as much and less room.
    const struct {
        const char *szSize;
        // A signal number: on Linux 10 is SIGUSR1 and 12 is SIGUSR2.
        int expected;
    } rgCases[] = {{"128k", 10}, {"64k", 12}, {"32k", 12}};
    for (const auto &c : rgCases) {
        SetUpCopy();
        orvatest::MountTmpfs("/volumeUSB1/usbshare1", 0, "size=1m");
        WriteFile("/volumeUSB1/usbshare1/a.bin", std::string(65536, 'a'), 0644);
        orvatest::MountTmpfs("/volume2", 0, std::string("size=") + c.szSize);
        // The new mount hides whatever was at "/volume2", so the share's folder has to be made
        // again on it.
        orvatest::MkdirP("/volume2/media");
        WriteFile("/tmp/usbdiskapplying", "usbcopydev=\"sdb1\"\nusbcopypath=\"/volumeUSB1/usbshare1\"\n", 0644);
        orvatest::InstallFakeProgram(kTool);
        Envmond envmond;
        ORVASHARE *pShare = Get("media");
        EXPECT_EQ(USBCopySetDestFolder(ORVA_USBCOPY_USB, pShare), 0) << c.szSize;
        ORVAShareFree(pShare);
        EXPECT_EQ(envmond.Stop(), std::vector<int>{c.expected}) << c.szSize;
        EXPECT_EQ(FolderKey(), "media");
        EXPECT_NE(ReadFile(kInfo).find("usbcopyfolder=\"media\"\n"), std::string::npos);
        // A waiting device is answered by the signal alone, so the detection tool must not run.
        EXPECT_TRUE(orvatest::FakeProgramCalls(kTool).empty());
        orvatest::Unmount("/volume2");
        orvatest::Unmount("/volumeUSB1/usbshare1");
    }
}

// An empty usbcopydev counts as no device. The call then runs the tool with "--detect" and
// succeeds whether the tool exits with 1 or 0.
TEST(USBCopyDest, NoDeviceRunsTheDetectionToolWithoutSignal)
{
    for (int exitCode : {1, 0}) {
        SetUpCopy();
        orvatest::MkdirP("/volume2/media");
        orvatest::FakeProgram tool;
        tool.exitCode = exitCode;
        orvatest::InstallFakeProgram(kTool, tool);
        WriteFile("/tmp/usbdiskapplying", "usbcopydev=\"\"\n", 0644);
        Envmond envmond;
        ORVASHARE *pShare = Get("media");
        EXPECT_EQ(USBCopySetDestFolder(ORVA_USBCOPY_SD, pShare), 0);
        ORVAShareFree(pShare);
        EXPECT_TRUE(envmond.Stop().empty()) << exitCode;
        const auto calls = orvatest::FakeProgramCalls(kTool);
        // Stops the test here on a wrong count, since calls[0] below needs an entry.
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].argv, (std::vector<std::string>{kTool, "--detect"}));
        EXPECT_EQ(FolderKey("sdcopyfolder"), "media");
    }
}

// The list of waiting devices has a fixed "/tmp" name: only root's own file
// is believed. Anything else put there counts as no waiting device, and a
// FIFO does not stop the call.
TEST(USBCopyDest, PlantedWaitingDeviceListIsNotBelieved)
{
    SetUpCopy();
    orvatest::MkdirP("/volume2/media");
    // The device named in the list really is there with room to spare, so a call that believed the
    // list would send a signal and skip the tool.
    orvatest::MountTmpfs("/volumeUSB1/usbshare1", 0, "size=1m");
    const std::string waiting = "usbcopydev=\"sdb1\"\nusbcopypath=\"/volumeUSB1/usbshare1\"\n";
    for (orvatest::Plant plant : orvatest::ReadPlants()) {
        SCOPED_TRACE(orvatest::PlantName(plant));
        orvatest::InstallFakeProgram(kTool);
        orvatest::Planted planted("/tmp/usbdiskapplying", plant, waiting);
        Envmond envmond;
        ORVASHARE *pShare = Get("media");
        // Neither of the answers 0 and -1 seen in these tests, so a call that never returned
        // cannot look like one that did.
        int ret = -2;
        // Opening a FIFO for reading can block until a writer comes, hence the time limit around
        // the call.
        EXPECT_TRUE(orvatest::ReturnsWithin(5, [pShare] { return USBCopySetDestFolder(ORVA_USBCOPY_USB, pShare); },
                                            &ret));
        ORVAShareFree(pShare);
        EXPECT_EQ(ret, 0);
        EXPECT_TRUE(envmond.Stop().empty());
        EXPECT_EQ(orvatest::FakeProgramCalls(kTool).size(), 1u);
        EXPECT_TRUE(planted.Kept());
        // Frees the name for the next plant.
        unlink("/tmp/usbdiskapplying");
    }
    orvatest::Unmount("/volumeUSB1/usbshare1");
}

// A null share clears the destination. The empty value is written in every case; the capability
// decides only about the signal. Either of the two is enough, even sdcopy for the USB kind, and
// "YES" counts like "yes".
TEST(USBCopyDest, ClearingSignalsOnlyWithTheCapability)
{
    const struct {
        const char *szCapability;
        std::vector<int> expected;
    } rgCases[] = {
        {"usbcopy=\"yes\"\n", {12}},
        {"sdcopy=\"YES\"\n", {12}},
        {"usbcopy=\"no\"\nsdcopy=\"no\"\n", {}},
        {"", {}},
    };
    for (const auto &c : rgCases) {
        SetUpCopy(true, c.szCapability);
        Envmond envmond;
        EXPECT_EQ(USBCopySetDestFolder(ORVA_USBCOPY_USB, nullptr), 0);
        EXPECT_EQ(envmond.Stop(), c.expected) << c.szCapability;
        EXPECT_NE(ReadFile(kInfo).find("usbcopyfolder=\"\"\n"), std::string::npos);
    }
}

TEST(USBCopyDest, DeadDaemonLeavesTheSettingWritten)
{
    SetUpCopy();
    const pid_t dead = fork();
    if (dead == 0) {
        _exit(0);
    }
    // Reaping matters: an unreaped child still takes signals without error, so kill would succeed
    // and the daemon would not look dead.
    waitpid(dead, nullptr, 0);
    WriteFile("/var/run/envmond.pid", std::to_string(dead) + "\n", 0644);
    EXPECT_EQ(USBCopySignalDaemon(12), -1);
    // The failed signal does not fail the call, because the setting is already stored.
    EXPECT_EQ(USBCopySetDestFolder(ORVA_USBCOPY_USB, nullptr), 0);
    EXPECT_EQ(FolderKey(), "");
    EXPECT_NE(ReadFile(kInfo).find("usbcopyfolder=\"\"\n"), std::string::npos);
    // Only 10 and 12 are ever sent.
    Envmond envmond;
    // A live daemon is registered now, so the refusal comes from the number itself. A signal 40
    // that got through would end the child, and the 10 below would go unrecorded.
    EXPECT_EQ(USBCopySignalDaemon(40), -1);
    EXPECT_EQ(USBCopySignalDaemon(10), 0);
    EXPECT_EQ(envmond.Stop(), std::vector<int>{10});
}

// A stored name without a share, an empty one and a missing key all yield "public" if that share
// exists, otherwise "". The call returns 0 even when there is no default to offer.
TEST(USBCopyDest, GetFallsBackToTheDefault)
{
    const struct {
        bool fPublic;
        const char *szStored;  // nullptr: no key
        const char *szExpected;
    } rgCases[] = {
        {true, "media", "media"},
        {true, "deleted", "public"},
        {true, nullptr, "public"},
        {true, "", "public"},
        {false, "deleted", ""},
        {false, nullptr, ""},
    };
    for (const auto &c : rgCases) {
        SetUpCopy(c.fPublic, "");
        if (c.szStored != nullptr) {
            WriteFile(kInfo, std::string("usbcopyfolder=\"") + c.szStored + "\"\n", 0644);
        }
        // The "x" shows that the call writes the buffer even when the answer is empty.
        char sz[64] = "x";
        EXPECT_EQ(USBCopyGetDestFolder(ORVA_USBCOPY_USB, sz, sizeof(sz)), 0);
        EXPECT_STREQ(sz, c.szExpected) << (c.szStored ? c.szStored : "no key");
        // The fallback is also stored: after reading "deleted" the key itself holds "public", or
        // "" where there is no default.
        EXPECT_EQ(FolderKey(), c.szExpected);
    }
}

// The default takes the place of a destination whose share is gone only
// while the key still holds what was read: one chosen elsewhere right after
// the read stands, as when it comes after the call.
TEST(USBCopyDest, GetLeavesADestinationChosenMeanwhile)
{
    const struct {
        bool fAtOnce;
        const char *szGot;
    } rgCases[] = {{true, "media"}, {false, "public"}};
    auto choose = [] { return OLIBCINFOSetKeyValue("usbcopyfolder", "media"); };
    for (const auto &c : rgCases) {
        SCOPED_TRACE(c.fAtOnce ? "at once" : "one after another");
        SetUpCopy(true, "");
        WriteFile(kInfo, "usbcopyfolder=\"deleted\"\n", 0644);
        char sz[64] = "x";
        int chose = -99;
        if (c.fAtOnce) {
            orvatest::Gated writer(choose);
            // Lets the other writer in after the first close of the settings file, which falls
            // between the call's read of "deleted" and its attempt to store the default.
            orvatest::ReleaseAfterCall("close", kInfo, 1, writer);
            EXPECT_EQ(USBCopyGetDestFolder(ORVA_USBCOPY_USB, sz, sizeof(sz)), 0);
            // Without this check the case could pass though the two writers never met.
            EXPECT_TRUE(orvatest::AfterCallActed());
            chose = writer.Result();
        } else {
            EXPECT_EQ(USBCopyGetDestFolder(ORVA_USBCOPY_USB, sz, sizeof(sz)), 0);
            chose = choose();
        }
        EXPECT_EQ(chose, 0);
        EXPECT_STREQ(sz, c.szGot);
        // Compares the whole file, so a second line for the same key would show up too.
        EXPECT_EQ(ReadFile(kInfo), "usbcopyfolder=\"media\"\n");
    }
}

// A replacement writes, and offers the room, only over the value it names:
// a missing key holds "", a longer value is another one.
TEST(USBCopyDest, ReplaceOnlyOverTheValueRead)
{
    // "publicity" and "pub" guard against comparing only a prefix or a cut-off copy of the stored
    // value. The answer is 1 for a replacement made and 0 for a value left alone.
    const struct {
        const char *szInfo;
        const char *szWas;
        int ret;
        const char *szAfter;
    } rgCases[] = {
        {"usbcopyfolder=\"public\"\n", "public", 1, "usbcopyfolder=\"media\"\n"},
        {"", "", 1, "usbcopyfolder=\"media\"\n"},
        {"usbcopyfolder=\"\"\n", "", 1, "usbcopyfolder=\"media\"\n"},
        {"usbcopyfolder=\"photo\"\n", "public", 0, "usbcopyfolder=\"photo\"\n"},
        {"usbcopyfolder=\"publicity\"\n", "public", 0, "usbcopyfolder=\"publicity\"\n"},
        {"usbcopyfolder=\"pub\"\n", "public", 0, "usbcopyfolder=\"pub\"\n"},
        {"", "public", 0, ""},
    };
    for (const auto &c : rgCases) {
        SCOPED_TRACE(std::string(c.szInfo) + " over " + c.szWas);
        SetUpCopy();
        orvatest::MkdirP("/volume2/media");
        orvatest::InstallFakeProgram(kTool);
        WriteFile(kInfo, c.szInfo, 0644);
        ORVASHARE *pShare = Get("media");
        EXPECT_EQ(USBCopyReplaceDestFolder(ORVA_USBCOPY_USB, c.szWas, pShare), c.ret);
        ORVAShareFree(pShare);
        EXPECT_EQ(ReadFile(kInfo), c.szAfter);
        // No device waits here, so a replacement shows as one run of the detection tool, and a
        // refused one as none.
        EXPECT_EQ(orvatest::FakeProgramCalls(kTool).size(), c.ret == 1 ? 1u : 0u);
    }
    EXPECT_EQ(USBCopyReplaceDestFolder(ORVA_USBCOPY_USB, nullptr, nullptr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
}

// Only the removal of the current destination resets it. Removing "media" falls back to "public",
// but removing "public" gives "", since a share on its way out cannot be its own replacement even
// while it is still listed.
TEST(USBCopyDest, ResetWhenTheDestinationShareIsRemoved)
{
    // The key holds szCurrent unless szStored says otherwise: a destination
    // chosen since szCurrent was read stands.
    const struct {
        const char *szCurrent;
        const char *szRemoved;
        int expected;
        const char *szAfter;
        // Null in the rows that omit it, which means the key holds szCurrent.
        const char *szStored = nullptr;
    } rgCases[] = {
        {"media", "photo", 0, "media"},
        {"media", "media", 1, "public"},
        {"public", "public", 1, ""},
        {"media", "media", 0, "docs", "docs"},
        {"public", "public", 0, "docs", "docs"},
    };
    for (const auto &c : rgCases) {
        SetUpCopy(true, "");
        const char *szStored = c.szStored != nullptr ? c.szStored : c.szCurrent;
        WriteFile(kInfo, std::string("sdcopyfolder=\"") + szStored + "\"\n", 0644);
        EXPECT_EQ(USBCopyResetShareFolder(ORVA_USBCOPY_SD, c.szCurrent, c.szRemoved), c.expected) << c.szRemoved;
        EXPECT_EQ(FolderKey("sdcopyfolder"), c.szAfter) << c.szRemoved;
    }
}

// Invalid kinds and null arguments are refused before anything is stored; the comparison with the
// first copy of the file at the end proves it.
TEST(USBCopyDest, OtherKindsAndNullsRefused)
{
    SetUpCopy();
    const std::string before = ReadFile(kInfo);
    char sz[64];
    ORVASHARE *pShare = Get("media");
    for (int kind : {0, 3, -1}) {
        EXPECT_EQ(USBCopySetDestFolder(kind, pShare), -1);
        EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
        EXPECT_EQ(USBCopyGetDestFolder(kind, sz, sizeof(sz)), -1);
        EXPECT_EQ(USBCopyResetShareFolder(kind, "media", "media"), -1);
        EXPECT_EQ(USBCopySetFolderToDefault(kind), -1);
        EXPECT_EQ(CheckUsbDefaultFolderExist(kind, sz, sizeof(sz)), -1);
        EXPECT_EQ(USBCopyFolderKeyGet(kind, sz, sizeof(sz)), -1);
        EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    }
    ORVAShareFree(pShare);
    EXPECT_EQ(USBCopyGetDestFolder(ORVA_USBCOPY_USB, nullptr, 64), -1);
    EXPECT_EQ(USBCopyResetShareFolder(ORVA_USBCOPY_USB, nullptr, "media"), -1);
    // The default's name must fit.
    EXPECT_EQ(CheckUsbDefaultFolderExist(ORVA_USBCOPY_USB, sz, 6), -1);
    // "public" takes six letters and a terminating zero, so 7 bytes are the least that fit.
    EXPECT_EQ(CheckUsbDefaultFolderExist(ORVA_USBCOPY_USB, sz, 7), 1);
    EXPECT_STREQ(sz, "public");
    EXPECT_EQ(ReadFile(kInfo), before);
}

// With the settings lock taken, the call fails as a whole: the old value stays and no signal goes
// out for a change that was not made.
TEST(USBCopyDest, SettingsLockHeldElsewhere)
{
    SetUpCopy();
    WriteFile(kInfo, "usbcopyfolder=\"public\"\n", 0644);
    orvatest::LockHolder holder("lock_orvainfo", LOCK_EX);
    Envmond envmond;
    // Taken before the call, so that only messages logged from here on can match.
    const size_t mark = orvatest::SyslogMark();
    ORVASHARE *pShare = Get("media");
    EXPECT_EQ(USBCopySetDestFolder(ORVA_USBCOPY_USB, pShare), -1);
    ORVAShareFree(pShare);
    EXPECT_TRUE(orvatest::SyslogHas(mark, "usbcopy_set_dest_folder:<digits> Failed to lock orvainfo"));
    EXPECT_EQ(FolderKey(), "public");
    EXPECT_TRUE(envmond.Stop().empty());
}
