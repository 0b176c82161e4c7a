// The web-server steps and the iSCSI migration run twice over an old
// build's files: the second run changes nothing.
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "novator/steps.h"
#include "novator/updt.h"
#include "sandbox/harness.h"
#include "step_passes.h"
#include "web_iscsi_fixture.h"

using namespace orvatest;
using namespace novatortest;

namespace {

// Repeats the web-server and iSCSI steps over an old build, each alone and then through the update
// table, and expects the second pass to leave the files alone. Both tests lay their files through
// OldBuild and compare snapshots of WebIscsiPaths. They skip when busybox is missing, because the
// firewall and site edits depend on it.
bool HaveBusybox()
{
    return access("/bin/busybox", X_OK) == 0;
}

// The settings file is written first because the fixture adds its old lines to it; the converted
// text expected below therefore starts with the hostname.
void OldBuild()
{
    MkdirP("/usr/orva/etc");
    WriteFile("/etc/orvainfo.conf", "hostname=\"nas\"\n");
    LayOldWebAndIscsi();
}

}  // namespace

TEST(StepsWebIscsiTwice, EachStepTwice)
{
    if (!HaveBusybox()) {
        GTEST_SKIP() << "/bin/busybox (package busybox) missing: the firewall and site files are not edited";
    }
    const struct {
        int (*step)(void);
        const char *szName;
        int second;
    } rows[] = {
        {UpdateHttpsSetting, "UpdateHttpsSetting", 0},
        // The old file is renamed: "already done" is a failure.
        {UpdateMigrateISCSIConf, "UpdateMigrateISCSIConf", -1},
        {UpdateWebAppExtraPorts, "UpdateWebAppExtraPorts", 0},
        {UpdateSSLInterCert, "UpdateSSLInterCert", 0},
        {UpdateApacheAltPortConf, "UpdateApacheAltPortConf", 0},
    };
    for (const auto &row : rows) {
        // Steps rename or delete their input, so every row needs the files laid again.
        OldBuild();
        const Snapshot before = TakeSnapshot(WebIscsiPaths());
        const TwoPasses r = RunStepTwice(row.step, WebIscsiPaths());
        EXPECT_EQ(r.first, 0) << row.szName;
        EXPECT_EQ(r.second, row.second) << row.szName;
        // Without this check a step that found nothing to convert would pass as repeatable.
        EXPECT_NE(SnapshotDiff(before, r.afterFirst), "") << row.szName << " changed nothing";
        EXPECT_EQ(r.Diff(), "") << row.szName;
    }
}

TEST(StepsWebIscsiTwice, TableRowsTwiceOverAnOldBuild)
{
    if (!HaveBusybox()) {
        GTEST_SKIP() << "/bin/busybox (package busybox) missing: the firewall and site files are not edited";
    }
    OldBuild();
    const std::set<int (*)(void)> steps = {UpdateHttpsSetting, UpdateMigrateISCSIConf, UpdateWebAppExtraPorts,
                                           UpdateSSLInterCert, UpdateApacheAltPortConf};
    const TwoPasses r = RunTableTwice(1244, UPDT_EVENT_BEFORE_SERVICE_START, steps, WebIscsiPaths());
    EXPECT_EQ(r.first, 0);
    EXPECT_EQ(r.second, -1) << "the iSCSI row answers \"already done\" with a failure";
    EXPECT_EQ(r.Diff(), "");

    EXPECT_EQ(ReadFile("/etc/orvainfo.conf"), std::string("hostname=\"nas\"\n") + kWebConvertedInfoLines);
    EXPECT_EQ(ReadFile(kWebFirewallFile), kWebConvertedFirewall);
    EXPECT_EQ(ReadFile(kWebDefinition), kWebConvertedDefinition);
    EXPECT_EQ(ReadFile(kWebNewCert), kWebCertificate);
    // The certificate is moved, not copied, so a repeat finds nothing to do and still succeeds.
    EXPECT_FALSE(FileExists(kWebOldCert));
    EXPECT_EQ(ReadFile(kWebAltSite), kWebConvertedAltSite);
    EXPECT_FALSE(FileExists(kIscsiOldConf));
    // The old iSCSI text survives whole under the backup name; with the original name gone, the
    // repeated migration answers -1.
    EXPECT_EQ(ReadFile("/etc/iscsitrg.conf.bak"), kIscsiOld);
}
