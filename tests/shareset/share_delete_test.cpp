// Share delete: a list of shares removed with their settings, everything
// that names them, and, when asked, their data.
#include <dirent.h>
#include <string.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "share/index_test_util.h"
#include "orva/conf.h"
#include "orva/error.h"
#include "orva/file.h"
#include "orva/share.h"
#include "orva/share_encrypt.h"
#include "orva/share_set.h"
#include "sandbox/after_call_harness.h"
#include "sandbox/disk_harness.h"
#include "sandbox/exportent_harness.h"
#include "sandbox/lock_harness.h"
#include "sandbox/plugin_harness.h"
#include "sandbox/service_harness.h"
#include "sandbox/sleep_harness.h"
#include "share_enc_test_util.h"
#include "share/share_test_util.h"

using namespace sharetest;
using orvatest::FakeCall;
using orvatest::FakeProgram;
using orvatest::FakeProgramCalls;
using orvatest::FileExists;
using orvatest::InstallFakeProgram;
using orvatest::MkdirP;
using orvatest::ReadFile;
using orvatest::SyslogHas;
using orvatest::SyslogMark;
using orvatest::WriteFile;

namespace {

// Runs ORVAShareDelete in a sandboxed root and checks what it returns and what it leaves behind. A
// test lays the shares with LayShares, adds the settings, fake programs, mounts or faults it
// needs, then calls Delete, which turns the result list into an Outcome. After that it looks at
// smb.conf, the settings file, the folders and the recorded program calls. The parts share one
// file system, so tests that loop over cases detach /volume1 at the end of each round, before
// LayShares mounts it again.
constexpr char kInfo[] = "/etc/orvainfo.conf";
constexpr char kMap[] = "/usr/orva/etc/share_right.map";

// The extra text is appended as it is, so each option in it must bring its own leading tab and
// closing newline, as in "\tfileindex=yes\n".
std::string Section(const std::string &name, const std::string &path, const std::string &extra = "")
{
    return "[" + name + "]\n\tpath=" + path + "\n\tguest ok=yes\n\twriteable=yes\n" + extra;
}

// The differences between sections matter to the tests: only docs has fileindex and mediaindex,
// only usbshare1 lies outside /volume1, and only vault is encrypted.
const std::string kConf = "[global]\n\tworkgroup=WORK\n" + Section("public", "/volume1/public") +
                          Section("docs", "/volume1/docs", "\tfileindex=yes\n\tmediaindex=yes\n") +
                          Section("media", "/volume1/media") + Section("usbshare1", "/volumeUSB1/usbshare1") +
                          Section("photo", "/volume1/photo") + Section("surveillance", "/volume1/surveillance") +
                          Section("vault", "/volume1/vault", "\tencryption=yes\n");

// The shares of kConf on a tmpfs volume, each folder holding a file.
void LayShares(const std::string &defaults = "")
{
    SetUpShares(kConf);
    WriteDefaults(defaults);
    // Mounted before the folders are made, because a mount laid over them afterwards would hide
    // them.
    orvatest::MountTmpfs("/volume1");
    // No folder is made for usbshare1 or vault. The tests that need vault's data call LayVault for
    // it.
    for (const char *szName : {"public", "docs", "media", "photo", "surveillance"}) {
        MkdirP(std::string("/volume1/") + szName + "/sub", 0777);
        WriteFile(std::string("/volume1/") + szName + "/sub/f", "data", 0644);
    }
}

// Holds copies of everything the tests check, so the library's result list can be freed inside
// Delete.
struct Outcome {
    int ret;
    uint32_t err;
    // One code for each name passed in, in the same order, with 0 for a deleted share: {"media",
    // "nope"} gives {0, 0x1400}.
    std::vector<uint32_t> codes;
    uint32_t fPluginError;
};

// Makes the call with a fresh result list and copies the outcome. A failed delete is not reported
// here, since many tests expect one.
Outcome Delete(std::vector<const char *> names, int cleanData)
{
    OLIBMRESULT *pResult = OLIBCMResultAlloc();
    Outcome o;
    // The casts only fit the C signature. The names are string literals, so the called code must
    // not write through them.
    o.ret = ORVAShareDelete(const_cast<char **>(names.data()), static_cast<int>(names.size()), cleanData, &pResult);
    // Read straight after the call, before another library call can set a different error.
    o.err = OLIBCErrGet();
    // 99 marks a missing result list, so that a test comparing with 0 or 1 fails instead of
    // reading through null.
    o.fPluginError = pResult != nullptr ? pResult->fPluginError : 99;
    for (uint32_t i = 0; pResult != nullptr && i < pResult->nItems; i++) {
        o.codes.push_back(pResult->rgCoreErrors[i]);
    }
    OLIBCMResultFree(pResult);
    return o;
}

// Asks the share look-up, while HasSection searches the text of smb.conf, so a test can check both
// views of a deletion.
bool Stored(const char *szName)
{
    ORVASHARE *pShare = GetShare(szName);
    ORVAShareFree(pShare);
    return pShare != nullptr;
}

// The brackets and the newline belong to the search: "media" matches neither a section "[media2]"
// nor a path that contains the word.
bool HasSection(const std::string &name)
{
    return ReadFile(kSmbConf).find("[" + name + "]\n") != std::string::npos;
}

// Waits (at most 10 s) until pred holds.
bool WaitFor(const std::function<bool()> &pred)
{
    // 200 rounds of 50 ms make up the 10 s.
    for (int i = 0; i < 200; i++) {
        if (pred()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // One more look after the last sleep, so a condition that came true during it still counts.
    return pred();
}

// A missing directory also gives an empty list, so waiting for "@tmp" to be empty succeeds whether
// the folder stays or goes.
std::vector<std::string> Entries(const std::string &dir)
{
    return enctest::DirEntries(dir);
}

// Tells a variable that is missing from one that is set but empty. SHARE_PATH_2 of an unknown
// share must be set and empty, which a plain "" could not show.
std::string Env(const FakeCall &call, const std::string &key)
{
    auto it = call.env.find(key);
    return it == call.env.end() ? "<unset>" : it->second;
}

std::string InfoKey(const std::string &key)
{
    // Starts as an empty string and the call's status is not looked at, so a key that is absent
    // and a key with an empty value both read as "".
    char sz[512] = "";
    OLIBCFileGetKeyValue(kInfo, key.c_str(), sz, sizeof(sz), 0);
    return sz;
}

}  // namespace

// ---- Items ----------------------------------------------------------------

TEST(ShareDelete, KnownAndUnknownNamesWithPluginArguments)
{
    LayShares();
    const std::string plugin = orvatest::InstallPlugin("share_delete", "rec", "2.0");
    const Outcome o = Delete({"media", "nope"}, 0);
    // One deleted share is enough for 0; the unknown name shows only in its own code. When no name
    // is found the call returns -1, as the next test checks.
    EXPECT_EQ(o.ret, 0);
    EXPECT_EQ(o.codes, (std::vector<uint32_t>{0, 0x1400}));
    EXPECT_FALSE(Stored("media"));
    EXPECT_FALSE(HasSection("media"));
    EXPECT_TRUE(HasSection("public"));

    const std::vector<FakeCall> calls = orvatest::PluginActionCalls(plugin);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].argv.back(), "--pre");
    EXPECT_EQ(calls[1].argv.back(), "--post");
    // Expected plugin environment before and after the deletion. The name, path and status of
    // media stay known to the post call although the share is gone by then.
    const struct {
        const char *szKey;
        const char *szPre;
        const char *szPost;
    } rgArgs[] = {
        {"NITEMS", "2", "2"},
        {"CLEAN_DATA", "0", "0"},
        {"SHARE_NAME_1", "media", "media"},
        {"SHARE_PATH_1", "/volume1/media", "/volume1/media"},
        {"SHARE_STATUS_1", "normal", "normal"},
        {"SHARE_OP_RESULT_1", "0x2A00", "0x0000"},
        {"SHARE_NAME_2", "nope", "nope"},
        {"SHARE_PATH_2", "", ""},
        {"SHARE_OP_RESULT_2", "0x1400", "0x1400"},
        {"RESULT", "0", "0"},
    };
    for (const auto &a : rgArgs) {
        EXPECT_EQ(Env(calls[0], a.szKey), a.szPre) << a.szKey;
        EXPECT_EQ(Env(calls[1], a.szKey), a.szPost) << a.szKey;
    }
}

TEST(ShareDelete, RefusalsAndNothingFound)
{
    LayShares();
    const std::string plugin = orvatest::InstallPlugin("share_delete", "rec", "2.0");
    const std::string conf = ReadFile(kSmbConf);

    Outcome o = Delete({"nope", "NOPE2"}, 1);
    EXPECT_EQ(o.ret, -1);
    EXPECT_EQ(o.err, 0x1400u);
    EXPECT_EQ(o.codes, (std::vector<uint32_t>{0x1400, 0x1400}));
    // An empty name gets 0x0D00, the code bad arguments get below, and not the 0x1400 of a name
    // that is not found.
    o = Delete({""}, 1);
    EXPECT_EQ(o.ret, -1);
    EXPECT_EQ(o.codes, (std::vector<uint32_t>{0x0D00}));
    // With no share to delete the plugin is not run at all, neither for pre nor for post.
    EXPECT_TRUE(orvatest::PluginActionCalls(plugin).empty());
    // A refused name does not stop the ones after it, and the codes keep the order of the names.
    o = Delete({"", "media"}, 0);
    EXPECT_EQ(o.ret, 0);
    EXPECT_EQ(o.codes, (std::vector<uint32_t>{0x0D00, 0}));

    // Count 0 succeeds at once; bad arguments change nothing.
    OLIBMRESULT *pResult = OLIBCMResultAlloc();
    // A share that exists, with clean data asked for below, so a call that wrongly went ahead
    // would show in the checks on public at the end.
    char *rgsz[] = {const_cast<char *>("public")};
    EXPECT_EQ(ORVAShareDelete(rgsz, 0, 1, &pResult), 0);
    EXPECT_EQ(ORVAShareDelete(nullptr, 1, 1, &pResult), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_EQ(ORVAShareDelete(rgsz, -1, 1, &pResult), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_EQ(ORVAShareDelete(rgsz, 1, 1, nullptr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    // A valid address that holds a null list is refused just like a null address.
    OLIBMRESULT *pEmpty = nullptr;
    EXPECT_EQ(ORVAShareDelete(rgsz, 1, 1, &pEmpty), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    OLIBCMResultFree(pResult);
    EXPECT_TRUE(Stored("public"));
    EXPECT_TRUE(FileExists("/volume1/public/sub/f"));
    // The two calls are the pre and post of deleting media; the calls with count 0 or bad
    // arguments added none.
    EXPECT_EQ(orvatest::PluginActionCalls(plugin).size(), 2u);
}

// ---- Data -----------------------------------------------------------------

TEST(ShareDelete, CleanDataMovesAwayAndRemovesInTheBackground)
{
    LayShares();
    const Outcome o = Delete({"media"}, 1);
    ASSERT_EQ(o.ret, 0);
    // The folder is gone from its path as soon as the call returns, because it is renamed into
    // "@tmp" first. Only the removal from there has to be waited for.
    EXPECT_FALSE(FileExists("/volume1/media"));
    EXPECT_TRUE(WaitFor([] { return Entries("/volume1/@tmp").empty(); })) << Entries("/volume1/@tmp")[0];
    EXPECT_TRUE(FileExists("/volume1/public/sub/f"));
}

TEST(ShareDelete, KeepDataLeavesTheFolder)
{
    LayShares();
    ASSERT_EQ(Delete({"media"}, 0).ret, 0);
    EXPECT_FALSE(Stored("media"));
    EXPECT_EQ(ReadFile("/volume1/media/sub/f"), "data");
    // Without clean data nothing is moved, so not even the "@tmp" folder is made.
    EXPECT_FALSE(FileExists("/volume1/@tmp"));
}

TEST(ShareDelete, FailedMoveKeepsThatShare)
{
    LayShares();
    // Makes "@tmp" a file system of its own, and rename cannot move a folder from one file system
    // to another.
    orvatest::MountTmpfs("/volume1/@tmp");
    ASSERT_EQ(mount(nullptr, "/volume1/@tmp", nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    // A share on another volume, away from the blocked "@tmp", to show that one failed move does
    // not hold up the next share.
    MkdirP("/volume2/other", 0777);
    WriteFile("/volume2/other/f", "x");
    WriteSmbConf(kConf + Section("other", "/volume2/other"));
    const size_t mark = SyslogMark();
    const Outcome o = Delete({"media", "other"}, 1);
    EXPECT_EQ(o.ret, 0);
    // The rename cannot cross into the "@tmp" mount.
    EXPECT_EQ(o.codes, (std::vector<uint32_t>{0x3A00, 0}));
    EXPECT_TRUE(SyslogHas(mark, "share_delete_one:<digits> ORVAShareMove2Tmp() failed; szPath == [/volume1/media]"));
    EXPECT_TRUE(Stored("media"));
    EXPECT_TRUE(HasSection("media"));
    EXPECT_EQ(ReadFile("/volume1/media/sub/f"), "data");
    EXPECT_FALSE(Stored("other"));
    EXPECT_FALSE(FileExists("/volume2/other"));
}

// ---- Follow-ups -----------------------------------------------------------

TEST(ShareDelete, SettingsThatNameTheShareFollow)
{
    LayShares(
        "supportNFS=\"yes\"\nsupportphoto=\"yes\"\nsupportsurveillance=\"yes\"\nsupportmediaservice=\"yes\"\n"
        "supportfileindex=\"yes\"\nsupport_r2r=\"yes\"\n");
    orvatest::InstallServiceStandIns();
    for (const char *szTool : {"rmWatchedShare", "addWatchedShare", "syncShareRealtimeTask"}) {
        InstallFakeProgram(std::string("/usr/orva/bin/r2r_") + szTool);
    }
    orvatest::InstallExportLib();
    InstallFakeProgram("/usr/orva/bin/orvaindex");
    InstallFakeProgram("/usr/orva/bin/wbevent");
    // The FTP root is written "Docs" while the share is "docs". It must be cleared all the same,
    // so the names have to be compared without regard to case.
    WriteFile(kInfo,
              "ftpanonymousroot=\"Docs\"\nftpanonymouschroot=\"yes\"\ntime_machine_share=\"docs\"\nrunafp=\"yes\"\n");
    WriteFile(kMap,
              "[usbshare1]\n\tpath=/volumeUSB1/usbshare1\n[public]\n\tpath=/volume1/public\n"
              "[docs]\n\tpath=/volume1/docs\n");
    WriteFile("/etc/exports",
              "\n/volume1/docs\th(rw,sync,no_wdelay,no_root_squash,anonuid=0,anongid=0)"
              "\n/volume1/public\th(rw,sync,no_wdelay,no_root_squash,anonuid=0,anongid=0)");
    MkdirP("/var/services");
    MkdirP("/volume1/@database/surveillance");
    ASSERT_EQ(symlink("/volume1/photo", "/var/services/photo"), 0);
    ASSERT_EQ(symlink("/volume1/@database/surveillance", "/var/services/surveillance"), 0);
    // Set up before the delete so that it is there to take the request sent during the call.
    indextest::IndexDaemon daemon(indextest::IndexDaemon::kAnswer, 0);

    const Outcome o = Delete({"usbshare1", "docs", "photo", "surveillance"}, 0);
    EXPECT_EQ(o.ret, 0);
    EXPECT_EQ(o.codes, (std::vector<uint32_t>{0, 0, 0, 0}));

    // Only usbshare1 leaves this map. The docs entry stays although docs is deleted in the same
    // call.
    EXPECT_EQ(ReadFile(kMap), "[public]\n\tpath=/volume1/public\n[docs]\n\tpath=/volume1/docs\n");
    EXPECT_EQ(ReadFile("/etc/exports"), "\n/volume1/public\th(rw,sync,no_wdelay,no_root_squash,anonuid=0,anongid=0)");
    EXPECT_EQ(InfoKey("time_machine_share"), "");
    EXPECT_EQ(InfoKey("ftpanonymousroot"), "");
    // The chroot switch is set to "no", while the root itself ends up empty.
    EXPECT_EQ(InfoKey("ftpanonymouschroot"), "no");
    // File index told for "docs" only, media indexer for every path.
    const std::vector<std::string> requests = daemon.Requests();
    // Of the four deleted shares only docs has fileindex=yes in kConf, hence a single request.
    ASSERT_EQ(requests.size(), 1u);
    int32_t op = -1;
    // A request is a 4-byte integer in host byte order followed by the share name. It is copied
    // out because the string's bytes need not be aligned for an int32_t.
    memcpy(&op, requests[0].data(), 4);
    EXPECT_EQ(op, 1);
    EXPECT_STREQ(requests[0].c_str() + 4, "docs");
    // Searched for among all calls, so the check does not depend on when docs had its turn.
    bool fDocsIndexed = false;
    for (const FakeCall &c : FakeProgramCalls("/usr/orva/bin/orvaindex")) {
        fDocsIndexed = fDocsIndexed ||
                       c.argv == std::vector<std::string>{"/usr/orva/bin/orvaindex", "-D", "/volume1/docs"};
    }
    EXPECT_TRUE(fDocsIndexed);
    // The sync tools forget each deleted share.
    const std::vector<FakeCall> r2r = FakeProgramCalls("/usr/orva/bin/r2r_rmWatchedShare");
    ASSERT_EQ(r2r.size(), 4u);
    // Index 1 because docs is the second name passed in: the tool is called in the order of the
    // names.
    EXPECT_EQ(r2r[1].argv,
              (std::vector<std::string>{"/usr/orva/bin/r2r_rmWatchedShare", "docs", "/volume1/docs", "0", "1"}));
    EXPECT_TRUE(FakeProgramCalls("/usr/orva/bin/r2r_addWatchedShare").empty());
    // Service links: photo's gone; surveillance also starts its event tool
    // in the background.
    struct stat st;
    // lstat looks at the link itself. With stat, a link left behind with its target gone would
    // pass for removed.
    EXPECT_NE(lstat("/var/services/photo", &st), 0);
    EXPECT_NE(lstat("/var/services/surveillance", &st), 0);
    // An assertion, since the next check reads the first call and must not run on an empty list.
    ASSERT_TRUE(WaitFor([] { return !FakeProgramCalls("/usr/orva/bin/wbevent").empty(); }));
    EXPECT_EQ(FakeProgramCalls("/usr/orva/bin/wbevent")[0].argv,
              (std::vector<std::string>{"/usr/orva/bin/wbevent", "-b"}));
}

// The anonymous FTP root's check and clearing hold the settings file's
// lock: a root chosen elsewhere right after the check waits for the
// clearing and stands, as when it comes after the delete; a lock held
// elsewhere past its 5 seconds fails the call and leaves both keys, the
// share deleted.
TEST(ShareDelete, FtpRootClearedUnderTheSettingsLock)
{
    const std::string before = "ftpanonymousroot=\"docs\"\nftpanonymouschroot=\"yes\"\n";
    const std::string chosen = "ftpanonymousroot=\"media\"\nftpanonymouschroot=\"no\"\n";
    enum class Other { kAtOnce, kAfter, kHolding };
    const struct {
        const char *szWhat;
        Other other;
        int ret;
        uint32_t fPluginError;
        // Refers to one of the two strings above, which outlive the table.
        const std::string &after;
    } rgCases[] = {
        {"a root chosen right after the check", Other::kAtOnce, 0, 0, chosen},
        {"a root chosen after the delete", Other::kAfter, 0, 0, chosen},
        {"the lock held elsewhere", Other::kHolding, -1, 1, before},
    };
    auto choose = [] { return OLIBCINFOSetKeyValue("ftpanonymousroot", "media"); };
    for (const auto &c : rgCases) {
        SCOPED_TRACE(c.szWhat);
        LayShares();
        WriteFile(kInfo, before);
        // Stays 0 in the case that only holds the lock, where no root is chosen, so the check on
        // it below fits all three cases.
        int chose = 0;
        Outcome o;
        if (c.other == Other::kAtOnce) {
            orvatest::Gated writer(choose);
            // Its fourth read: the two openings of the share database and
            // the Time Machine share read the file first.
            orvatest::ReleaseAfterCall("close", kInfo, 4, writer);
            o = Delete({"docs"}, 0);
            // Shows that the gate really opened during the delete, without which the case would
            // not have tested the overlap.
            EXPECT_TRUE(orvatest::AfterCallActed());
            chose = writer.Result();
        } else if (c.other == Other::kAfter) {
            o = Delete({"docs"}, 0);
            chose = choose();
        } else {
            orvatest::LockHolder holder("lock_orvainfo", LOCK_EX);
            orvatest::SleepSwitch(true, true);
            o = Delete({"docs"}, 0);
            orvatest::SleepSwitch(false);
        }
        EXPECT_EQ(o.ret, c.ret);
        // The share's own code is 0 in every case. A settings step that fails after the deletion
        // shows only in the return value and fPluginError.
        EXPECT_EQ(o.codes, (std::vector<uint32_t>{0}));
        EXPECT_EQ(o.fPluginError, c.fPluginError);
        EXPECT_EQ(chose, 0);
        EXPECT_FALSE(Stored("docs"));
        EXPECT_EQ(ReadFile(kInfo), c.after);
        // Takes this round's volume away so that the next LayShares starts on a fresh one;
        // MNT_DETACH works even while something still uses it.
        umount2("/volume1", MNT_DETACH);
    }
}

// ---- Copy destinations ----------------------------------------------------

TEST(ShareDelete, CopyDestinationsReset)
{
    // A deleted destination falls back to public if that share remains, and otherwise becomes
    // empty. In the third case media is the destination but public goes in the same call, so the
    // result is "". In the fourth the destination is not deleted and stays.
    const struct {
        std::vector<const char *> names;
        const char *szBefore;
        const char *szAfter;
    } rgCases[] = {
        {{"media"}, "media", "public"},
        {{"public"}, "public", ""},
        {{"public", "media"}, "media", ""},
        {{"docs"}, "media", "media"},
    };
    for (const auto &c : rgCases) {
        SCOPED_TRACE(c.szBefore);
        LayShares("sdcopy=\"yes\"\n");
        WriteFile(kInfo, std::string("sdcopyfolder=\"") + c.szBefore + "\"\n");
        const Outcome o = Delete(c.names, 0);
        EXPECT_EQ(o.ret, 0);
        EXPECT_EQ(o.fPluginError, 0u);
        EXPECT_EQ(InfoKey("sdcopyfolder"), c.szAfter);
        umount2("/volume1", MNT_DETACH);
    }
}

// The reset of a deleted destination writes only over the destination read
// before the deletions: one chosen elsewhere right after that read stands,
// as when it comes after the delete, and fails nothing.
TEST(ShareDelete, DestinationChosenMeanwhileStands)
{
    auto choose = [] { return OLIBCINFOSetKeyValue("usbcopyfolder", "docs"); };
    for (bool fAtOnce : {true, false}) {
        SCOPED_TRACE(fAtOnce ? "at once" : "one after another");
        LayShares("usbcopy=\"yes\"\n");
        WriteFile(kInfo, "usbcopyfolder=\"media\"\n");
        // A value the setter is not expected to return, so a result that was never filled in fails
        // the check for 0.
        int chose = -99;
        Outcome o;
        if (fAtOnce) {
            orvatest::Gated writer(choose);
            // Its third read, the destination's: the account caches built
            // for the look-up read the file first.
            orvatest::ReleaseAfterCall("close", kInfo, 3, writer);
            o = Delete({"media"}, 0);
            EXPECT_TRUE(orvatest::AfterCallActed());
            chose = writer.Result();
        } else {
            o = Delete({"media"}, 0);
            chose = choose();
        }
        EXPECT_EQ(o.ret, 0);
        EXPECT_EQ(o.codes, (std::vector<uint32_t>{0}));
        EXPECT_EQ(o.fPluginError, 0u);
        EXPECT_EQ(chose, 0);
        EXPECT_FALSE(Stored("media"));
        // Compares the whole file, so a stray key or a leftover of the old destination would fail
        // too.
        EXPECT_EQ(ReadFile(kInfo), "usbcopyfolder=\"docs\"\n");
        umount2("/volume1", MNT_DETACH);
    }
}

TEST(ShareDelete, FailedDestinationResetIsAPluginError)
{
    LayShares("usbcopy=\"yes\"\n");
    WriteFile(kInfo, "usbcopyfolder=\"media\"\n");
    // Makes the fsync fail on files named orvainfo.conf plus a suffix. smb.conf does not match, so
    // the deletion itself is still written.
    orvatest::FaultAdd(FK_OP_FSYNC, "/etc/orvainfo.conf.*", 1, 5, 0);
    const Outcome o = Delete({"media"}, 0);
    orvatest::FaultClearAll();
    // The failed reset alone turns the return value to -1, while the share is deleted and its code
    // is 0.
    EXPECT_EQ(o.ret, -1);
    EXPECT_EQ(o.codes, (std::vector<uint32_t>{0}));
    EXPECT_EQ(o.fPluginError, 1u);
    EXPECT_FALSE(HasSection("media"));
}

// ---- Mounts ---------------------------------------------------------------

TEST(ShareDelete, MountsBelowTheShare)
{
    const std::string rows = "/dev/root / ext4 rw 0 0\n/dev/sdb1 /volume1 ext4 rw 0 0\n";
    const std::string iso = "/dev/loop0 /volume1/media/img iso9660 ro 0 0\n";
    const struct {
        int exitCode;  // of the unmount program
        uint32_t code;
    } rgCases[] = {{1, 0x2C00}, {0, 0}};
    for (const auto &c : rgCases) {
        SCOPED_TRACE(c.exitCode);
        LayShares();
        orvatest::FakeProcMounts(rows + iso);
        FakeProgram umountProg;
        umountProg.exitCode = c.exitCode;
        // A good unmount takes the row away, as the kernel would.
        if (c.exitCode == 0) {
            // The rows are pasted in as printf's format inside single quotes, so they must contain
            // no percent sign and no single quote.
            umountProg.script = "for f in /.sandbox/mounts.*; do printf '" + rows + "' > \"$f\"; done";
        }
        InstallFakeProgram("/usr/orva/bin/orvamount", umountProg);
        const Outcome o = Delete({"media"}, 1);
        EXPECT_EQ(o.codes, (std::vector<uint32_t>{c.code}));
        EXPECT_EQ(FakeProgramCalls("/usr/orva/bin/orvamount")[0].argv,
                  (std::vector<std::string>{"/usr/orva/bin/orvamount", "--remove", "/volume1/media/img"}));
        EXPECT_EQ(Stored("media"), c.code != 0);
        EXPECT_EQ(FileExists("/volume1/media/sub/f"), c.code != 0);
        // The fake table is itself mounted over this path. It is taken off so that the rounds do
        // not stack their tables.
        umount2("/proc/self/mounts", MNT_DETACH);
        umount2("/volume1", MNT_DETACH);
    }
}

TEST(ShareDelete, OtherMountBelowKeepsTheShare)
{
    LayShares();
    // A real mount that is neither an ISO nor a remote one. The delete does not unmount it but
    // refuses the share, and public in the same call still goes.
    orvatest::MountTmpfs("/volume1/media/disk");
    // Would be lost if the removal of the share's data reached into the mount.
    WriteFile("/volume1/media/disk/keep", "k");
    const Outcome o = Delete({"media", "public"}, 1);
    EXPECT_EQ(o.ret, 0);
    EXPECT_EQ(o.codes, (std::vector<uint32_t>{0x2C00, 0}));
    EXPECT_TRUE(Stored("media"));
    EXPECT_EQ(ReadFile("/volume1/media/disk/keep"), "k");
    EXPECT_EQ(ReadFile("/volume1/media/sub/f"), "data");
}

// ---- Encrypted shares -----------------------------------------------------

namespace {

// "vault" mounted: key and backup made, the data folder bound on the path
// by the mount stand-in; its unmount detaches it.
void LayVault()
{
    enctest::InstallEncTools();
    enctest::Arg key("vault", "pw", 2);
    // Arg overloads the address operator to give the C struct inside it. A failed ASSERT here
    // leaves only LayVault, and the calling test goes on.
    ASSERT_EQ(ORVAShareEncryptionAction(ORVA_SHARE_ENC_KEY_CREATE, &key), 0);
    MkdirP("/volume1/@vault@", 0777);
    // Written to the data folder, then read back through /volume1/vault at the end, which proves
    // that the unlock really bound the one onto the other.
    WriteFile("/volume1/@vault@/cipher", "c");
    ORVASHARE *pShare = enctest::MakeShare("vault", "/volume1/vault", 3);
    // Uses the passphrase the key was created with just above; the key has to exist before the
    // unlock.
    enctest::Arg unlock("vault", "pw", 2, pShare);
    ASSERT_EQ(ORVAShareEncryptionAction(ORVA_SHARE_ENC_UNLOCK, &unlock), 0);
    ORVAShareFree(pShare);
    ASSERT_EQ(ReadFile("/volume1/vault/cipher"), "c");
}

}  // namespace

TEST(ShareDelete, EncryptedWithCleanDataTakesKeyAndData)
{
    LayShares();
    // Comes after LayShares, whose tmpfs on /volume1 would otherwise cover the data folder made
    // here.
    LayVault();
    // Makes sure there is a key to remove, or the empty key folder expected below would prove
    // nothing.
    ASSERT_FALSE(Entries(enctest::kKeyDir).empty());
    const Outcome o = Delete({"vault"}, 1);
    EXPECT_EQ(o.ret, 0);
    EXPECT_EQ(Entries(enctest::kKeyDir), std::vector<std::string>{});
    // Both places go: the data folder and the path it was mounted on.
    EXPECT_FALSE(FileExists("/volume1/@vault@"));
    EXPECT_FALSE(FileExists("/volume1/vault"));
    EXPECT_TRUE(WaitFor([] { return Entries("/volume1/@tmp").empty(); }));
    EXPECT_FALSE(Stored("vault"));
}

TEST(ShareDelete, EncryptedKeepingDataLocksAndKeepsTheKey)
{
    LayShares();
    LayVault();
    // Only the file names are kept and compared, not the bytes of the keys.
    const std::vector<std::string> keys = Entries(enctest::kKeyDir);
    const Outcome o = Delete({"vault"}, 0);
    EXPECT_EQ(o.ret, 0);
    // Exactly one unmount, of the share's path and not of the data folder, which stays with its
    // contents.
    ASSERT_EQ(FakeProgramCalls("/bin/umount").size(), 1u);
    EXPECT_EQ(FakeProgramCalls("/bin/umount")[0].argv,
              (std::vector<std::string>{"/bin/umount", "-fk", "/volume1/vault"}));
    EXPECT_EQ(Entries(enctest::kKeyDir), keys);
    EXPECT_EQ(ReadFile("/volume1/@vault@/cipher"), "c");
    EXPECT_FALSE(Stored("vault"));
}

// ---- A failed dump --------------------------------------------------------

TEST(ShareDelete, FailedDumpKeepsTheDeletionsForTheNextDump)
{
    LayShares();
    const std::string conf = ReadFile(kSmbConf);
    // Fails the fsync of the file written beside smb.conf, so the old smb.conf must stay byte for
    // byte, as checked below.
    orvatest::FaultAdd(FK_OP_FSYNC, "/usr/orva/etc/smb.conf.*", 1, 5, 0);
    const Outcome o = Delete({"media", "nope"}, 1);
    orvatest::FaultClearAll();
    EXPECT_EQ(o.ret, -1);
    EXPECT_EQ(o.err, 0x0B00u);  // the dump's failed sync
    // The codes tell how each share fared, not whether the new configuration was saved: media has
    // 0 although the call returns -1.
    EXPECT_EQ(o.codes, (std::vector<uint32_t>{0, 0x1400}));
    EXPECT_EQ(ReadFile(kSmbConf), conf);
    // The data has already been moved away when the dump fails, so smb.conf still lists a share
    // whose folder is gone.
    EXPECT_FALSE(FileExists("/volume1/media"));
    EXPECT_TRUE(WaitFor([] { return Entries("/volume1/@tmp").empty(); }));

    // This call names only photo, yet its dump must drop media as well, because the earlier
    // deletion was kept for it.
    ASSERT_EQ(Delete({"photo"}, 0).ret, 0);
    EXPECT_FALSE(HasSection("media"));
    EXPECT_FALSE(HasSection("photo"));
    EXPECT_TRUE(HasSection("public"));
    // Placed after the checks on the text, so those run even where testparm is not installed.
    if (!TestparmAvailable()) {
        GTEST_SKIP() << "testparm (Debian package samba-common-bin) is missing";
    }
    // Reads the result with Samba's own parser, which shows that the rewritten file still parses
    // and not just that the section headers are gone.
    const auto shares = Testparm(kSmbConf);
    EXPECT_EQ(shares.count("media"), 0u);
    EXPECT_EQ(shares.count("photo"), 0u);
    EXPECT_EQ(shares.count("public"), 1u);
}
