// Code pages, obsolete keys, password-file modes, the telnet switch, the
// photo share's metadata folders and the attribute-store marker.
#include <dirent.h>
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "novator/steps.h"
#include "novator/updt.h"
#include "sandbox/disk_harness.h"
#include "sandbox/harness.h"
#include "sandbox/rename_probe_harness.h"

using namespace orvatest;

namespace {

// Lays files at absolute system paths, calls one update step directly and compares the contents,
// modes, owners and log lines it leaves. Where messages matter, a syslog mark is taken before the
// call, so that only later lines count. The settings tests share one file and write it whole
// before the step runs, which keeps cases apart. Failures come from injected faults that are
// cleared before the step is run again. The photo share tests build trees with links, a mount and
// swapped entries to see how far the mode change reaches.
const char kInfo[] = "/etc/orvainfo.conf";
const char kInetd[] = "/etc/inetd.conf";

// Looks at the name itself and does not follow a link. A failure is recorded without stopping the
// test, and the caller then gets a zeroed struct.
struct stat Lstat(const std::string &path)
{
    struct stat st = {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st;
}

// Names in the folder that begin with the prefix.
std::vector<std::string> Leftovers(const std::string &dir, const std::string &prefix)
{
    std::vector<std::string> v;
    // A folder that cannot be opened gives an empty list, the same as a folder without a match.
    if (DIR *pDir = opendir(dir.c_str())) {
        while (dirent *pEnt = readdir(pDir)) {
            // Searching backwards from position 0 can only match at the start of the name. With
            // the prefix "inetd.conf." the name "inetd.conf.x" matches, while "inetd.conf" itself
            // does not, for want of the last dot.
            if (std::string(pEnt->d_name).rfind(prefix, 0) == 0) {
                v.push_back(pEnt->d_name);
            }
        }
        closedir(pDir);
    }
    return v;
}

}  // namespace

// A known number becomes its code in both keys, anything unknown or missing becomes enu, and the
// codepage_apple lines go in every case.
TEST(StepCodePage, NumbersBecomeLanguageCodes)
{
    struct Case {
        const char *szValue;  // nullptr: both keys missing
        const char *szCode;
    } const cases[] = {
        {"\"936\"", "chs"}, {"\"950\"", "cht"}, {"949", "krn"},      {"\"1254\"", "trk"}, {"\"852\"", "plk"},
        {"\"866\"", "rus"}, {"\"932\"", "jpn"}, {"\"437\"", "enu"},  {"\"abc\"", "enu"},  {"\"\"", "enu"},
        {nullptr, "enu"},
        // A language code written by an earlier run stays as it is.
        {"\"cht\"", "cht"}, {"\"JPN\"", "JPN"},
    };
    for (const Case &c : cases) {
        const std::string value = c.szValue == nullptr ? "" : c.szValue;
        // The value goes in exactly as the case spells it, quotes included, which lets the bare
        // 949 be tried too. With a value present, codepage_apple stands at both ends of the file,
        // so removing just the first one is not enough.
        WriteFile(kInfo, c.szValue == nullptr
                             ? "codepage_apple=\"10001\"\nhostname=\"nas\"\n"
                             : "codepage_apple=\"10001\"\ncodepage=" + value + "\nhostname=\"nas\"\n"
                                   "codepage_mediaservice=" + value + "\ncodepage_apple=\"10000\"\n");
        size_t mark = SyslogMark();
        EXPECT_EQ(UpgradeCodePage(), 0) << value;
        const std::string code = c.szCode;
        // Existing keys are rewritten where they stand: "936" gives codepage="chs", then hostname,
        // then codepage_mediaservice="chs". Missing keys are added after hostname, both as enu.
        EXPECT_EQ(ReadFile(kInfo), c.szValue == nullptr
                                       ? "hostname=\"nas\"\ncodepage=\"enu\"\ncodepage_mediaservice=\"enu\"\n"
                                       : "codepage=\"" + code + "\"\nhostname=\"nas\"\ncodepage_mediaservice=\"" +
                                             code + "\"\n")
            << value;
        EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> UpgradeCodePage"));
    }
}

TEST(StepCodePage, EventTestKeyRemoved)
{
    // The key stands twice, the second time with a blank before it and blanks around the equals
    // sign; one run must drop both lines.
    WriteFile(kInfo, "eventtest=\"yes\"\nhostname=\"nas\"\n eventtest = no\n");
    size_t mark = SyslogMark();
    EXPECT_EQ(UpdateRemoveMailTestKey(), 0);
    EXPECT_EQ(ReadFile(kInfo), "hostname=\"nas\"\n");
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> UpdateRemoveMailTestKey"));

    // The key is gone by now, so this run has nothing to remove. That counts as a failure with its
    // own message, and the settings stay as they are.
    mark = SyslogMark();
    EXPECT_EQ(UpdateRemoveMailTestKey(), -1);
    EXPECT_EQ(ReadFile(kInfo), "hostname=\"nas\"\n");
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> Fail to remove key [eventtest] from /etc/orvainfo.conf, "
                                "orvaerr=[0x2000]"));
}

// Only the last octal digit is cleared: 0644 becomes 0640 and 0606 becomes 0600. The unusual
// owners and groups show that they survive the change.
TEST(StepPasswordModes, OthersLoseTheirBits)
{
    WriteFile("/etc/shadow", "root:*:1::::::\n", 0644, 0, 42);
    WriteFile("/usr/orva/etc/private/smbpasswd", "admin:1024:XXX\n", 0606, 12, 34);
    EXPECT_EQ(UpdateRemoveShadowWorldRead(), 0);
    struct stat st = Lstat("/etc/shadow");
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_gid, 42u);
    st = Lstat("/usr/orva/etc/private/smbpasswd");
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_uid, 12u);
    EXPECT_EQ(st.st_gid, 34u);

    // No smbpasswd: skipped. A link standing there hands nothing to its target.
    WriteFile("/etc/shadow", "root:*:1::::::\n", 0604, 0, 42);
    ASSERT_EQ(unlink("/usr/orva/etc/private/smbpasswd"), 0);
    size_t mark = SyslogMark();
    EXPECT_EQ(UpdateRemoveShadowWorldRead(), 0);
    // The missing second file does not keep the first from being handled: 0604 becomes 0600.
    EXPECT_EQ(FileMode("/etc/shadow"), 0600u);
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> UpdateRemoveShadowWorldRead"));
    WriteFile("/tmp/target", "x", 0666);
    ASSERT_EQ(symlink("/tmp/target", "/usr/orva/etc/private/smbpasswd"), 0);
    EXPECT_EQ(UpdateRemoveShadowWorldRead(), 0);
    // Had the step followed the link, the target would have lost its last digit and stood at 0660.
    EXPECT_EQ(FileMode("/tmp/target"), 0666u);
}

// An active telnet line means yes and stays in place; a commented one means no and is dropped. The
// line for #telnetd stays, since the service name must match as a whole word. Without the file the
// step returns -1 but still stores no.
TEST(StepTelnet, SwitchMovesIntoTheSettings)
{
    const std::string ftp = "ftp\tstream\ttcp\tnowait\troot\t/usr/sbin/ftpd\tftpd\n";
    const std::string active = " \ttelnet stream tcp nowait root /usr/sbin/telnetd telnetd\n";
    const std::string commented = "  #telnet\tstream tcp nowait root /usr/sbin/telnetd telnetd\n";
    // With its mark and newline this line has 10003 bytes. It must come through whole, and the
    // telnet line after it must still be recognised.
    const std::string longLine = "# " + std::string(10000, 'x') + "\n";
    struct Case {
        const char *szName;
        // Only whether this is null matters; the content laid comes from `before`.
        const char *szBefore;  // nullptr: no inetd configuration
        std::string before;
        std::string after;
        const char *szRun;
        int ret;
    } const cases[] = {
        {"active", "", ftp + active, ftp + active, "yes", 0},
        {"commented", "", ftp + commented + "#telnetd\tx\n", ftp + "#telnetd\tx\n", "no", 0},
        {"long line", "", longLine + commented + ftp, longLine + ftp, "no", 0},
        {"no file", nullptr, "", "", "no", -1},
    };
    for (const Case &c : cases) {
        // Both the old `telnet` and an earlier `runtelnet` are present, so both must go and a
        // single new `runtelnet` must end up after hostname.
        WriteFile(kInfo, "telnet=\"yes\"\nhostname=\"nas\"\nruntelnet=\"maybe\"\n");
        unlink(kInetd);
        ino_t inode = 0;
        if (c.szBefore != nullptr) {
            WriteFile(kInetd, c.before, 0644, 0, 7);
            // A replacement put in place by a rename would have another inode, so this number
            // shows later whether the file was rewritten.
            inode = Lstat(kInetd).st_ino;
        }
        size_t mark = SyslogMark();
        EXPECT_EQ(UpdateAddRunTelnetInOrvainfo(), c.ret) << c.szName;
        EXPECT_EQ(ReadFile(kInfo), std::string("hostname=\"nas\"\nruntelnet=\"") + c.szRun + "\"\n") << c.szName;
        // The log carries 0 for success and 1 for failure, while the step itself returns 0 or -1.
        EXPECT_TRUE(SyslogHas(mark, std::string("novator_lib:<digits> UpdateAddRunTelnetInOrvainfo, err: ") +
                                        (c.ret == 0 ? "0" : "1")))
            << c.szName;
        if (c.szBefore != nullptr) {
            EXPECT_EQ(ReadFile(kInetd), c.after) << c.szName;
            struct stat st = Lstat(kInetd);
            // Nothing dropped: the file stays the very same one.
            if (c.before == c.after) {
                EXPECT_EQ(st.st_ino, inode) << c.szName;
            }
            EXPECT_EQ(st.st_mode & 07777, 0644u) << c.szName;
            // Group 7 was given when the file was laid, so a rewritten copy has to take over the
            // group as well as the mode.
            EXPECT_EQ(st.st_gid, 7u) << c.szName;
        } else {
            EXPECT_FALSE(FileExists(kInetd));
        }
        // A temporary copy beside the configuration must not remain, whether or not the file was
        // rewritten.
        EXPECT_TRUE(Leftovers("/etc", "inetd.conf.").empty()) << c.szName;
    }
}

TEST(StepTelnet, FailedRenameKeepsTheFile)
{
    const std::string before = "#telnet\tstream tcp nowait root /usr/sbin/telnetd telnetd\n";
    WriteFile(kInetd, before, 0644);
    WriteFile(kInfo, "hostname=\"nas\"\n");
    size_t mark = SyslogMark();
    FaultAdd(FK_OP_RENAME, "/etc/inetd.conf*");
    const int ret = UpdateAddRunTelnetInOrvainfo();
    // The result is held in a variable so that the fault is off before anything is checked. Left
    // on, it would also fail the second run below.
    FaultClearAll();
    // The line the rename would have dropped is still there: a failure.
    EXPECT_EQ(ret, -1);
    EXPECT_EQ(ReadFile(kInetd), before);
    EXPECT_TRUE(Leftovers("/etc", "inetd.conf.").empty());
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> failed to rename /etc/inetd.conf"));
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> UpdateAddRunTelnetInOrvainfo, err: 1"));
    // The setting is stored although the rename failed: the commented line had already been read
    // as no.
    EXPECT_EQ(ReadFile(kInfo), "hostname=\"nas\"\nruntelnet=\"no\"\n");
    // The next run drops it.
    EXPECT_EQ(UpdateAddRunTelnetInOrvainfo(), 0);
    EXPECT_EQ(ReadFile(kInetd), "");
    EXPECT_EQ(ReadFile(kInfo), "hostname=\"nas\"\nruntelnet=\"no\"\n");
}

// An old switch that cannot be removed outlives the step: a failure, which
// the next run mends.
TEST(StepTelnet, FailedSwitchRemovalIsAFailure)
{
    const std::string active = "telnet\tstream tcp nowait root /usr/sbin/telnetd telnetd\n";
    // The first rewrite of the settings drops `telnet`, the second the old `runtelnet`.
    for (unsigned nth : {1u, 2u}) {
        WriteFile(kInetd, active, 0644);
        WriteFile(kInfo, "telnet=\"yes\"\nhostname=\"nas\"\nruntelnet=\"maybe\"\n");
        const size_t mark = SyslogMark();
        // Each round breaks one of the two rewrites, so a step that reports just one of these
        // failures is caught.
        FaultAdd(FK_OP_FLUSH, "/etc/orvainfo.conf*", nth, EIO, 1);
        EXPECT_EQ(UpdateAddRunTelnetInOrvainfo(), -1) << nth;
        FaultClearAll();
        EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> UpdateAddRunTelnetInOrvainfo, err: 1")) << nth;
        EXPECT_EQ(UpdateAddRunTelnetInOrvainfo(), 0) << nth;
        // Whichever rewrite failed before, the second run ends in the same settings, with one
        // `runtelnet` and no `telnet`.
        EXPECT_EQ(ReadFile(kInfo), "hostname=\"nas\"\nruntelnet=\"yes\"\n") << nth;
        // The active line is the source of the yes; it must outlast the failed run for the next
        // one to reach the same answer.
        EXPECT_EQ(ReadFile(kInetd), active) << nth;
    }
}

TEST(StepPhotoEadir, MetadataFoldersOpenedNothingElse)
{
    const std::string share = "/var/services/photo";
    MkdirP(share + "/album/@eaDir/sub", 0700);
    // The parents get their modes explicitly, so the 0755 expected of the album at the end is a
    // known starting value.
    ASSERT_EQ(chmod((share + "/album").c_str(), 0755), 0);
    ASSERT_EQ(chmod((share + "/album/@eaDir").c_str(), 0755), 0);
    WriteFile(share + "/album/@eaDir/pic.jpg", "t", 0600);
    WriteFile(share + "/album/@eaDir/sub/x", "t", 0640);
    WriteFile(share + "/album/pic.jpg", "p", 0644);
    MkdirP(share + "/@eaDir", 0700);
    WriteFile("/etc/shadow", "root:*:1::::::\n", 0640);
    // A mode change through this link would turn the 0640 of /etc/shadow into 0777.
    ASSERT_EQ(symlink("/etc/shadow", (share + "/album/@eaDir/shadow").c_str()), 0);
    MkdirP("/tmp/outside", 0700);
    WriteFile("/tmp/outside/f", "o", 0600);
    MkdirP(share + "/other", 0755);
    // Here the metadata folder's own name is a link. Walking into it would open up /tmp/outside
    // and the file in it.
    ASSERT_EQ(symlink("/tmp/outside", (share + "/other/@eaDir").c_str()), 0);

    size_t mark = SyslogMark();
    EXPECT_EQ(UpdatePhotoEadirPrivilege(), 0);
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> UpdatePhotoEadirPrivilege"));
    // Folders and files alike end at 0777, at each depth below a metadata folder and also for the
    // one at the top of the share.
    for (const char *szPath : {"/album/@eaDir", "/album/@eaDir/sub", "/album/@eaDir/pic.jpg", "/album/@eaDir/sub/x",
                               "/@eaDir"}) {
        EXPECT_EQ(FileMode(share + szPath), 0777u) << szPath;
    }
    // The same file name outside the metadata folder keeps its mode: the place decides, not the
    // name.
    EXPECT_EQ(FileMode(share + "/album/pic.jpg"), 0644u);
    EXPECT_EQ(FileMode(share + "/album"), 0755u);
    EXPECT_EQ(FileMode("/etc/shadow"), 0640u);
    EXPECT_EQ(FileMode("/tmp/outside"), 0700u);
    EXPECT_EQ(FileMode("/tmp/outside/f"), 0600u);
}

// A writer of the share gives a metadata folder a second name of another
// user's file and of root's, or mounts another volume in it: those keep
// their modes, each logged; the folder's own files still open up.
TEST(StepPhotoEadir, SecondNamesAndOtherVolumesKeepTheirModes)
{
    constexpr uid_t kUser = 1000;
    constexpr uid_t kOther = 1001;
    constexpr gid_t kUsers = 100;
    const std::string share = "/var/services/photo";
    const std::string ea = share + "/album/@eaDir";
    MkdirP(ea, 0755);
    MkdirP(share + "/other", 0750);
    ASSERT_EQ(chown((share + "/other").c_str(), kOther, kUsers), 0);
    WriteFile(share + "/other/f", "o", 0660, kOther, kUsers);
    MkdirP(share + "/private", 0700);
    WriteFile(share + "/private/root", "r", 0600);
    // Both names share one inode, so changing the mode through this one would change the other
    // user's file as well. Its link count of 2 is what gives it away.
    ASSERT_EQ(link((share + "/other/f").c_str(), (ea + "/theirs").c_str()), 0);
    ASSERT_EQ(link((share + "/private/root").c_str(), (ea + "/roots").c_str()), 0);
    WriteFile(ea + "/own", "t", 0600, kUser, kUser);
    ASSERT_EQ(mkfifo((ea + "/fifo").c_str(), 0600), 0);
    // Mounted before the next two entries are made, so that they lie on the other volume and not
    // in the folder beneath it.
    MountTmpfs(ea + "/mnt");
    WriteFile(ea + "/mnt/f", "m", 0600);
    MkdirP(ea + "/mnt/sub", 0700);
    // The mounted folder's mode is recorded, not assumed, because the test does not choose it.
    const unsigned mntMode = FileMode(ea + "/mnt");
    for (const std::string &path : {share + "/album", ea}) {
        ASSERT_EQ(chown(path.c_str(), kUser, kUser), 0);
    }

    const size_t mark = SyslogMark();
    EXPECT_EQ(UpdatePhotoEadirPrivilege(), 0);
    EXPECT_EQ(FileMode(share + "/other/f"), 0660u);
    EXPECT_EQ(FileMode(share + "/private/root"), 0600u);
    EXPECT_EQ(FileMode(ea + "/mnt/f"), 0600u);
    EXPECT_EQ(FileMode(ea + "/own"), 0777u);
    // Opening a fifo for reading normally waits for a writer, and there is none here, so the step
    // must reach the mode without such a wait.
    EXPECT_EQ(FileMode(ea + "/fifo"), 0777u);
    EXPECT_EQ(FileMode(ea + "/mnt"), mntMode);
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> " + ea + "/theirs left as it is: more than one name"));
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> " + ea + "/roots left as it is: more than one name"));
    // The walk stops at the mount point: what lies below it is neither changed nor entered.
    EXPECT_EQ(FileMode(ea + "/mnt/sub"), 0700u);
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> " + ea + "/mnt left as it is: on another device"));
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> UpdatePhotoEadirPrivilege"));
}

// Another process swaps an entry of a metadata folder right between the
// walk's look at it and its open: a folder or a file for a link to root's,
// a file of a single name for a second name of root's file. What the link
// or the second name leads to keeps its mode.
TEST(StepPhotoEadir, EntrySwappedAfterTheLookIsNotFollowed)
{
    struct Case {
        const char *szEntry;   // below the album
        const char *szVictim;  // root's, below a folder of root's in the share
        bool fHardLink;        // swapped for a second name, not a link
    } const cases[] = {
        {"/@eaDir", "/dir", false},
        {"/@eaDir/sub", "/dir", false},
        {"/@eaDir/pic", "/file", false},
        {"/@eaDir/pic", "/file", true},
    };
    constexpr uid_t kUser = 1000;
    const std::string share = "/var/services/photo";
    int i = 0;
    for (const Case &c : cases) {
        // Each case gets its own album and its own folder of root's, a0 with private0, then a1
        // with private1. The increment belongs to the second use, so both names carry the same
        // number.
        const std::string album = share + "/a" + std::to_string(i);
        const std::string root = share + "/private" + std::to_string(i++);
        MkdirP(root + "/dir", 0700);
        WriteFile(root + "/dir/f", "v", 0600);
        WriteFile(root + "/file", "v", 0600);
        MkdirP(album + "/@eaDir/sub", 0755);
        WriteFile(album + "/@eaDir/pic", "t", 0644, kUser, kUser);
        const std::string entry = album + c.szEntry;
        const std::string victim = root + c.szVictim;
        const std::string other = ReplacementPath(album, "swap");
        if (c.fHardLink) {
            ASSERT_EQ(link(victim.c_str(), other.c_str()), 0);
        } else {
            ASSERT_EQ(symlink(victim.c_str(), other.c_str()), 0);
        }
        // Set up last, right before the step: a look at the entry by the test itself would
        // otherwise be the next one and set off the swap too early.
        SwapAfterNextLook(entry, other);
        EXPECT_EQ(UpdatePhotoEadirPrivilege(), 0) << entry;
        const struct stat stNow = Lstat(entry);
        // Without a swap the mode checks below would pass and prove nothing. A second name shows
        // by sharing the victim's inode, a link by its file type.
        if (c.fHardLink) {
            EXPECT_EQ(stNow.st_ino, Lstat(victim).st_ino) << entry << ": not swapped";
        } else {
            EXPECT_TRUE(S_ISLNK(stNow.st_mode)) << entry << ": not swapped";
        }
        EXPECT_EQ(FileMode(root + "/dir"), 0700u) << entry;
        // Checked in each case, since following a swapped folder could reach the file inside it as
        // well as the folder.
        EXPECT_EQ(FileMode(root + "/dir/f"), 0600u) << entry;
        EXPECT_EQ(FileMode(root + "/file"), 0600u) << entry;
    }
}

// With no share laid the step fails, and the log must hold no new text at all, not even the step's
// usual line.
TEST(StepPhotoEadir, NoShareFailsSilently)
{
    size_t mark = SyslogMark();
    EXPECT_EQ(UpdatePhotoEadirPrivilege(), -1);
    EXPECT_TRUE(SyslogTextsSince(mark).empty());
}

TEST(StepUpgradeEA, MarkerLaid)
{
    // An older marker is removed first, so the one found afterwards must come from this call. The
    // result is ignored because there may be none.
    unlink("/var/spool/orvaeaupgrade.init");
    size_t mark = SyslogMark();
    EXPECT_EQ(UpgradeEA(), 0);
    EXPECT_TRUE(FileExists("/var/spool/orvaeaupgrade.init"));
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> UpgradeEA, err = 0"));
}
