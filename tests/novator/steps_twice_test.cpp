// A local install runs every row, and the boot-time runs after the reboot
// repeat the rows of the same builds: a second run must change nothing.
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "backup/bkpconf_fixture.h"
#include "novator/steps.h"
#include "novator/updt.h"
#include "sandbox/harness.h"
#include "settings_fixture.h"
#include "step_passes.h"

using namespace orvatest;
using namespace novatortest;

using namespace novatortest::settingsfiles;

// Proves that the settings steps can be repeated without harm, first one at a time and then
// together through the update table. Both ways start from the same old build and hand
// SettingsPaths to a two-pass runner, whose result carries the return values and the snapshots to
// compare. The single runs also demand that the first pass changed something, since a step that
// does nothing would repeat perfectly. The table run then checks the final text and modes of the
// files, where several steps have worked on the same one. The last test covers a telnet switch
// that is already present.
TEST(StepsTwice, EachStepLeavesItsOwnOutput)
{
    bkpconftest::LayHost();
    // lay runs after the whole old build has been laid, so most rows just name that build again
    // and the others overwrite one file to give their step work. second is the return value
    // expected of the repeat: -1 marks the two steps that report having nothing left to do as a
    // failure, although their files stay unchanged.
    struct Row {
        int (*step)(void);
        const char *szName;
        std::function<void()> lay;
        int second;
    } const rows[] = {
        {UpgradeCodePage, "UpgradeCodePage", LayOldSettingsBuild, 0},
        {UpdateRemoveMailTestKey, "UpdateRemoveMailTestKey", LayOldSettingsBuild, -1},
        {UpdateRemoveShadowWorldRead, "UpdateRemoveShadowWorldRead", LayOldSettingsBuild, 0},
        {UpdateAddRunTelnetInOrvainfo, "UpdateAddRunTelnetInOrvainfo", LayOldSettingsBuild, 0},
        {UpdatePhotoEadirPrivilege, "UpdatePhotoEadirPrivilege", LayOldSettingsBuild, 0},
        {UpgradeEA, "UpgradeEA", LayOldSettingsBuild, 0},
        {UpgradePHPUserSetting, "UpgradePHPUserSetting", LayOldSettingsBuild, 0},
        {UpdatePHPUserSettingDisplayErrors, "UpdatePHPUserSettingDisplayErrors",
         [] { WriteFile(kUser, "open_basedir= /a:display_errors"); }, 0},
        {UpdateAddNewPathToOpenBaseDir, "UpdateAddNewPathToOpenBaseDir",
         [] { WriteFile(kUser, "open_basedir= /a;old\n"); }, 0},
        {UpdateUsrOrvaEtcPreference, "UpdateUsrOrvaEtcPreference",
         [] { WriteFile(kUser, "open_basedir= /usr/orva/etc/preference:/a\n"); }, 0},
        {UpdateAddEtcDefToOpenBaseDir, "UpdateAddEtcDefToOpenBaseDir",
         [] { WriteFile(kUser, "open_basedir= /a\n"); }, 0},
        {UpdatePHPUserSettingSafeModeExecDir, "UpdatePHPUserSettingSafeModeExecDir", LayOldSettingsBuild, 0},
        {UpdateForceEnablePdoPgsql, "UpdateForceEnablePdoPgsql", LayOldSettingsBuild, 0},
        {UpdateForceEnableMbstring, "UpdateForceEnableMbstring", LayOldSettingsBuild, 0},
        {UpdateForceEnableCurl, "UpdateForceEnableCurl", LayOldSettingsBuild, 0},
        {UpdateDisableZendGuardLoader, "UpdateDisableZendGuardLoader", LayOldSettingsBuild, 0},
        {UpdateDisableIntl, "UpdateDisableIntl", LayOldSettingsBuild, 0},
        // After the rows that copied the folder restriction and the program
        // folder out of the file.
        {UpdateUnlinkOldPHPConf, "UpdateUnlinkOldPHPConf",
         [] { WriteFile(kUser, "open_basedir= /volume1/web\nsafe_mode_exec_dir = /opt/bin\n"); }, 0},
        {UpgradeNetBackupDataFormat, "UpgradeNetBackupDataFormat", LayOldSettingsBuild, 0},
        {UpdateAddRsyncCharSetInfo, "UpdateAddRsyncCharSetInfo", LayOldSettingsBuild, 0},
        {UpdateEncryptConfPasswords, "UpdateEncryptConfPasswords", LayOldSettingsBuild, 0},
        {UpdateBkpSharesToFolders, "UpdateBkpSharesToFolders",
         [] { WriteFile(kLocalJobs, "[MyBackupSet]\n\tbkp_shares=\"music,photo\"\n\tdest_id=\"x\"\n", 0600); }, 0},
        {UpdateNetbkpConfigServerName, "UpdateNetbkpConfigServerName", LayOldSettingsBuild, 0},
        {UpdateEventPassCrypted, "UpdateEventPassCrypted", LayOldSettingsBuild, 0},
        // After the row that moved the plain password.
        {UpdateReEncryptEventPass, "UpdateReEncryptEventPass",
         [] {
             std::string info = ReadFile(kInfo);
             // Cuts from the plain password to the end of the file, not just its line. The laid
             // build must contain the key: otherwise find gives npos and erase throws
             // std::out_of_range.
             info.erase(info.find("eventpass="));
             WriteFile(kInfo, info + "eventpasscrypted=\"" + TextBase64("abcd") + "\"\n");
         },
         0},
        {UpdateReEncryptSmsPass, "UpdateReEncryptSmsPass", LayOldSettingsBuild, 0},
        {UpdateRsyncdSecrets, "UpdateRsyncdSecrets", LayOldSettingsBuild, 0},
        {UpdateNetBkp, "UpdateNetBkp", LayOldSettingsBuild, 0},
        {UpdateLocalbkp, "UpdateLocalbkp", LayOldSettingsBuild, -1},  // the job file is there
    };
    for (const Row &row : rows) {
        // Each row gets the old build afresh, so its result does not hang on what the row before
        // it left.
        LayOldSettingsBuild();
        row.lay();
        // Taken after lay, so that the row's own preparation is not mistaken for a change made by
        // the step.
        const Snapshot before = TakeSnapshot(SettingsPaths());
        const TwoPasses r = RunStepTwice(row.step, SettingsPaths());
        EXPECT_EQ(r.first, 0) << row.szName;
        EXPECT_EQ(r.second, row.second) << row.szName;
        EXPECT_NE(SnapshotDiff(before, r.afterFirst), "") << row.szName << " changed nothing";
        EXPECT_EQ(r.Diff(), "") << row.szName;
    }
}

TEST(StepsTwice, TableRowsTwiceOverAnOldBuild)
{
    bkpconftest::LayHost();
    LayOldSettingsBuild();
    // The order written here means nothing, because a set sorts by pointer value. A step added to
    // the rows of the test above belongs here too; both hold the same 29.
    const std::set<int (*)(void)> steps = {
        UpgradePHPUserSetting,        UpdatePHPUserSettingDisplayErrors, UpdateAddNewPathToOpenBaseDir,
        UpdateForceEnablePdoPgsql,    UpdatePHPUserSettingSafeModeExecDir, UpdateAddEtcDefToOpenBaseDir,
        UpdateForceEnableMbstring,    UpdateUsrOrvaEtcPreference,        UpgradeCodePage,
        UpdatePhotoEadirPrivilege,    UpdateUnlinkOldPHPConf,            UpdateRemoveMailTestKey,
        UpdateRemoveShadowWorldRead,  UpdateAddRunTelnetInOrvainfo,      UpgradeEA,
        UpdateForceEnableCurl,        UpdateDisableZendGuardLoader,      UpdateDisableIntl,
        UpgradeNetBackupDataFormat,   UpdateAddRsyncCharSetInfo,         UpdateEncryptConfPasswords,
        UpdateBkpSharesToFolders,     UpdateNetbkpConfigServerName,      UpdateEventPassCrypted,
        UpdateReEncryptEventPass,     UpdateReEncryptSmsPass,            UpdateRsyncdSecrets,
        UpdateNetBkp,                 UpdateLocalbkp,
    };
    // A set drops duplicates silently, so naming one step twice in place of another would show up
    // here as 28.
    ASSERT_EQ(steps.size(), 29u);
    const TwoPasses r = RunTableTwice(552, UPDT_EVENT_BEFORE_SERVICE_START, steps, SettingsPaths());
    EXPECT_EQ(r.first, 0);
    EXPECT_EQ(r.second, -1);  // no eventtest key left to remove
    EXPECT_EQ(r.Diff(), "");

    // Two steps handle the event password in turn, one moving it under the new key and one
    // encrypting it again. Comparing with the stored form of the original text shows that neither
    // pass wrapped it a second time.
    EXPECT_EQ(ReadFile(kInfo), "codepage=\"cht\"\ncodepage_mediaservice=\"chs\"\nphpregisterglobal=\"yes\"\n"
                               "hostname=\"nas\"\nruntelnet=\"no\"\neventpasscrypted=\"" +
                                   bkpconftest::StoredSecret(kOldEventPass) + "\"\nupdt_eventpass_reencrypted=\"yes\"\n");
    EXPECT_EQ(ReadFile(kUser), "register_globals= On\napc.enabled= 1\nopen_basedir= /etc.defaults:/volume1/web\n"
                               "display_errors= Off\nsafe_mode_exec_dir = /opt/bin\n");
    // Wanted extensions are active lines, while the two disabled ones stay in the file behind a
    // semicolon.
    EXPECT_EQ(ReadFile(kExt), "extension = pdo_pgsql.so\nextension = mbstring.so\nextension = curl.so\n"
                              ";extension = ZendGuardLoader.so\n;extension = intl.so\n");
    EXPECT_EQ(ReadFile(kInetd), "ftp\tstream tcp nowait root /usr/sbin/ftpd ftpd\n");
    // The old file is gone, yet its folder restriction and program folder stand in kUser above:
    // the removal has to come after the steps that copy them.
    EXPECT_FALSE(FileExists(kPhpIni));
    EXPECT_TRUE(FileExists(kEaMarker));
    EXPECT_EQ(FileMode(kEaDir), 0777u);
    // Others have no read access any more; only the owner and the group do.
    EXPECT_EQ(FileMode(kShadow), 0640u);
    EXPECT_EQ(FileMode(kSmbpasswd), 0600u);
    // The earlier charset line stays and the new one follows it once, not once for each pass.
    EXPECT_EQ(ReadFile(kRsyncdConf), "uid = root\ncharset = iso-8859-1\ncharset = utf-8\n");
    const bkpconftest::JobFile jobs = bkpconftest::ParseJobFile(ReadFile(kLocalJobs));
    // Share names become folder paths: "music,photo" turns into "/music:/photo", each name gaining
    // a slash and the comma becoming a colon.
    EXPECT_EQ(bkpconftest::JobNamed(jobs, "MyBackupSet").keys.at("bkp_folders"), "/music:/photo");
    // The old key has to go along with the conversion, so that a job never carries both lists.
    EXPECT_EQ(bkpconftest::JobNamed(jobs, "MyBackupSet").keys.count("bkp_shares"), 0u);
    // The key is written even when there is no server name to put in it.
    EXPECT_NE(ReadFile(kNetJobs).find("\tbkp_server=\"\"\n"), std::string::npos);
    EXPECT_EQ(ReadFile(kNetJobs).find("bkp_shares"), std::string::npos);
    EXPECT_TRUE(FileExists(kDataFormat));
    EXPECT_EQ(ReadFile(kRsyncdSecrets), "admin:x|YWIA\nbkp:y|YWJj\n");
    EXPECT_EQ(FileMode(kRsyncdSecrets), 0640u);
    EXPECT_EQ(ReadFile(kMysqlPass), "password=\"" + bkpconftest::StoredSecret("db5ecret") + "\"\n");
}

TEST(StepsTwice, TelnetSwitchAlreadySetStaysInPlace)
{
    // With a single switch that is already right the file must stay byte for byte, its line order
    // included; removing the key and appending it again would move it behind eventpasscrypted.
    const std::string info = "runtelnet=\"no\"\neventpasscrypted=\"x\"\n";
    WriteFile(kInfo, info);
    WriteFile(kInetd, "ftp\tstream tcp nowait root /usr/sbin/ftpd ftpd\n", 0644);
    EXPECT_EQ(UpdateAddRunTelnetInOrvainfo(), 0);
    EXPECT_EQ(ReadFile(kInfo), info);
    // Conflicting leftovers collapse into one line: the first runtelnet and the old telnet key go,
    // "later" stays, and a single runtelnet="no" remains at the end.
    WriteFile(kInfo, "runtelnet=\"yes\"\ntelnet=\"yes\"\nlater=\"1\"\nruntelnet=\"no\"\n");
    EXPECT_EQ(UpdateAddRunTelnetInOrvainfo(), 0);
    EXPECT_EQ(ReadFile(kInfo), "later=\"1\"\nruntelnet=\"no\"\n");
}
