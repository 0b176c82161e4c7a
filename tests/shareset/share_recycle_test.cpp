// Recycle-bin switches of a share and of the home folders, and the
// conversion of the old appliance-wide switch.
#include <fcntl.h>

#include "orva/conf.h"
#include "orva/share_set.h"
#include "sandbox/after_call_harness.h"
#include "shareset/share_set_test_util.h"

using namespace sharesettest;
using orvatest::FileExists;
using orvatest::MkdirP;
using orvatest::ReadFile;

namespace {

const char kOldKeyYes[] = "cifs_recycle_bin_enabled=\"Yes\"\n";

uint32_t StoredStatus(const char *szName)
{
    ORVASHARE *p = sharetest::GetShare(szName);
    uint32_t status = p == nullptr ? 0xFFFFFFFFu : p->status;
    ORVAShareFree(p);
    return status;
}

size_t Count(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        n++;
    }
    return n;
}

std::vector<std::string> PluginShareNames(const World &w)
{
    std::vector<std::string> names;
    for (const PluginRun &run : PluginRuns(w)) {
        names.push_back(run.action + " " + run.args.at("SHARE_NAME"));
    }
    return names;
}

}  // namespace

// The old switch on: the home folders, then every share in list order (a
// plain, a USB, an eSATA, a locked encrypted one and "homes") get the bin;
// the old key goes, the other settings stay.
TEST(ShareRecycle, ConvertOnEnablesEveryShareAndTheHomeFolders)
{
    orvatest::MountTmpfs("/volumeSATA1");
    orvatest::MountTmpfs("/volumeSATA1/satashare");
    const World w = LayWorld(Section("docs", "/volume1/docs") + Section("usbshare1", "/volumeUSB1/usbshare") +
                                 Section("esata", "/volumeSATA1/satashare") +
                                 Section("vault", "/volume1/vault", "\tencryption=show\n") +
                                 Section("homes", "/volume1/homes"),
                             "", std::string("ntp=\"yes\"\n") + kOldKeyYes);
    MkdirP("/volume1/docs");
    MkdirP("/volume1/homes");
    ASSERT_EQ(ORVAShareRecycleBinConfConvert(), 0) << std::hex << OLIBCErrGet();
    for (const char *szName : {"docs", "usbshare1", "esata", "vault", "homes"}) {
        EXPECT_EQ(StoredStatus(szName) & 0x100, 0x100u) << szName;
    }
    EXPECT_EQ(StoredStatus("vault") & 3, 3u);
    EXPECT_EQ(Count(ReadFile(sharetest::kSmbConf), "\tenable recycle bin=yes\n"), 5u);
    EXPECT_EQ(ReadFile(kInfo), "ntp=\"yes\"\nenable_homeshare_recyclebin=\"yes\"\n");
    EXPECT_EQ(PluginShareNames(w), (std::vector<std::string>{"--pre docs", "--post docs", "--pre esata", "--post esata",
                                                             "--pre homes", "--post homes", "--pre usbshare1",
                                                             "--post usbshare1", "--pre vault", "--post vault"}));
}

// The old switch off, missing, or unreadable: only the key goes.
TEST(ShareRecycle, ConvertOffOnlyRemovesTheKey)
{
    const World w = LayWorld(Section("docs", "/volume1/docs"));
    MkdirP("/volume1/docs");
    struct Case {
        const char *szWhat;
        std::string info;
        bool fReadError;
    } const cases[] = {
        {"no", "cifs_recycle_bin_enabled=\"no\"\nntp=\"yes\"\n", false},
        {"missing", "ntp=\"yes\"\n", false},
        {"read error", std::string(kOldKeyYes) + "ntp=\"yes\"\n", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.szWhat);
        orvatest::WriteFile(kInfo, c.info, 0644);
        if (c.fReadError) {
            orvatest::FaultAdd(FK_OP_OPEN, kInfo, 1, EIO);
        }
        EXPECT_EQ(ORVAShareRecycleBinConfConvert(), 0);
        orvatest::FaultClearAll();
        EXPECT_EQ(ReadFile(kInfo), "ntp=\"yes\"\n");
    }
    EXPECT_TRUE(PluginRuns(w).empty());
    EXPECT_EQ(StoredStatus("docs") & 0x100, 0u);
}

// A share that cannot be set stops the conversion: -1 with its cause, the
// old key kept for another run, the shares after it untouched.
TEST(ShareRecycle, ConvertFailingShareSetKeepsTheKey)
{
    LayWorld(Section("aaa", "/volume7/aaa") + Section("docs", "/volume1/docs"), "", kOldKeyYes);
    MkdirP("/volume1/docs");
    EXPECT_EQ(ORVAShareRecycleBinConfConvert(), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x8400u);  // "/volume7" is read-only
    EXPECT_EQ(ReadFile(kInfo), std::string(kOldKeyYes) + "enable_homeshare_recyclebin=\"yes\"\n");
    EXPECT_EQ(StoredStatus("docs") & 0x100, 0u);
}

// The old key that cannot be removed is a failure, and the next run
// removes it.
TEST(ShareRecycle, ConvertFailingKeyRemovalIsAFailure)
{
    const std::string info = "cifs_recycle_bin_enabled=\"no\"\nntp=\"yes\"\n";
    orvatest::WriteFile(kInfo, info, 0644);
    orvatest::FaultAdd(FK_OP_FSYNC, std::string(kInfo) + "*", 1, EIO);
    EXPECT_EQ(ORVAShareRecycleBinConfConvert(), -1);
    orvatest::FaultClearAll();
    EXPECT_EQ(ReadFile(kInfo), info);
    EXPECT_EQ(ORVAShareRecycleBinConfConvert(), 0);
    EXPECT_EQ(ReadFile(kInfo), "ntp=\"yes\"\n");
}

// Another writer of the settings file landing while the key's removal has
// its new file written, not yet in place, waits for it: both stand.
TEST(ShareRecycle, ConvertBesideASettingsWriteLosesNothing)
{
    orvatest::WriteFile(kInfo, "cifs_recycle_bin_enabled=\"no\"\nntp=\"yes\"\n", 0644);
    orvatest::Gated writer([] { return OLIBCINFOSetKeyValue("key", "value"); });
    orvatest::ReleaseAfterCall("fsync", std::string(kInfo) + ".orva-rewrite-*", 1, writer);
    EXPECT_EQ(ORVAShareRecycleBinConfConvert(), 0);
    EXPECT_TRUE(orvatest::AfterCallActed());
    EXPECT_EQ(writer.Result(), 0);
    EXPECT_EQ(ReadFile(kInfo), "ntp=\"yes\"\nkey=\"value\"\n");
}

// Switching the bin on a share runs a whole share set even when nothing
// changes; the admin-only switch only when it changes something.
TEST(ShareRecycle, StatusSetAlwaysRunsAShareSetAdminOnlyOnlyOnAChange)
{
    const World w = LayWorld(Section("docs", "/volume1/docs", "\tenable recycle bin=yes\n"));
    MkdirP("/volume1/docs");
    ASSERT_EQ(StoredStatus("docs") & 0x300, 0x100u);

    ASSERT_EQ(ORVAShareRecycleStatusSet("docs", 1), 0);
    EXPECT_EQ(PluginShareNames(w), (std::vector<std::string>{"--pre docs", "--post docs"}));
    EXPECT_EQ(StoredStatus("docs") & 0x300, 0x100u);

    ASSERT_EQ(ORVAShareRecycleAdminOnlySet("docs", 0), 0);
    EXPECT_EQ(PluginRuns(w).size(), 2u);

    ASSERT_EQ(ORVAShareRecycleAdminOnlySet("DOCS", 1), 0);
    EXPECT_EQ(PluginRuns(w).size(), 4u);
    EXPECT_EQ(StoredStatus("docs") & 0x300, 0x300u);
    EXPECT_NE(ReadFile(sharetest::kSmbConf).find("\trecycle bin admin only=yes\n"), std::string::npos);
    ASSERT_EQ(ORVAShareRecycleAdminOnlySet("docs", 1), 0);
    EXPECT_EQ(PluginRuns(w).size(), 4u);

    ASSERT_EQ(ORVAShareRecycleStatusSet("docs", 0), 0);
    EXPECT_EQ(StoredStatus("docs") & 0x300, 0x200u);
    EXPECT_NE(ReadFile(sharetest::kSmbConf).find("\tenable recycle bin=no\n"), std::string::npos);
}

// "home" is the home folders' system setting; its admin-only switch does not
// exist.
TEST(ShareRecycle, HomeFoldersAndBadArguments)
{
    const World w = LayWorld(Section("docs", "/volume1/docs"), "", "ntp=\"yes\"\n");
    ASSERT_EQ(ORVAShareRecycleStatusSet("home", 1), 0);
    EXPECT_EQ(ReadFile(kInfo), "ntp=\"yes\"\nenable_homeshare_recyclebin=\"yes\"\n");
    ASSERT_EQ(ORVAShareRecycleStatusSet("home", 0), 0);
    EXPECT_EQ(ReadFile(kInfo), "ntp=\"yes\"\nenable_homeshare_recyclebin=\"no\"\n");
    EXPECT_EQ(ORVAShareRecycleAdminOnlySet("home", 1), 0);
    EXPECT_EQ(ReadFile(kInfo), "ntp=\"yes\"\nenable_homeshare_recyclebin=\"no\"\n");
    EXPECT_TRUE(PluginRuns(w).empty());

    const size_t mark = orvatest::SyslogMark();
    EXPECT_EQ(ORVAShareRecycleStatusSet(nullptr, 1), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_EQ(ORVAShareRecycleAdminOnlySet(nullptr, 1), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    for (const char *szFile : {"share_recycle_status_set", "share_recycle_admin_only_set"}) {
        EXPECT_TRUE(
            orvatest::SyslogHas(mark, std::string(szFile) + ":<digits> Invaild Argument (((void *)0) != szShare)=[0]"));
    }
    EXPECT_EQ(ORVAShareRecycleStatusSet("nosuch", 1), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x1400u);
    EXPECT_TRUE(PluginRuns(w).empty());
}
