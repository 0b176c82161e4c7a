// A local install runs every row, and the boot-time runs after the reboot
// repeat the rows of the same builds: a second run must change nothing.
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "backup/bkpconf_fixture.h"
#include "novator/updt.h"
#include "sandbox/harness.h"
#include "step_passes.h"

using namespace orvatest;
using namespace novatortest;

namespace {

const char kInfo[] = "/etc/orvainfo.conf";
const char kInetd[] = "/etc/inetd.conf";
const char kShadow[] = "/etc/shadow";
const char kSmbpasswd[] = "/usr/orva/etc/private/smbpasswd";
const char kUser[] = "/usr/orva/etc/php/user-setting.ini";
const char kPhpIni[] = "/usr/orva/etc/php.ini";
const char kExt[] = "/usr/orva/etc/php/extension.ini";
const char kEaMarker[] = "/var/spool/orvaeaupgrade.init";
const char kEaDir[] = "/var/services/photo/album/@eaDir";
const char kRsyncdConf[] = "/etc/rsyncd.conf";
const char kLocalJobs[] = "/etc/orvalocalbkp.conf";
const char kNetJobs[] = "/etc/orvanetbkp.conf";
const char kMount[] = "/usr/orva/etc/mount.conf";
const char kDataFormat[] = "/var/spool/update_data_format";
const char kSms[] = "/usr/orva/etc/orvasms.conf";
const char kRsyncdSecrets[] = "/etc/rsyncd.secrets";
const char kMysqlPass[] = "/etc/mysql.pass";
const char kEventPass[] = "mail5ecret";

const std::vector<std::string> kPaths = {
    kInfo, kInetd, kShadow, kSmbpasswd, kUser, kPhpIni, kExt, kEaMarker, "/usr/orva/etc/php",
    kEaDir, std::string(kEaDir) + "/pic.jpg", "/var/services/photo/album",
    kRsyncdConf, kLocalJobs, kNetJobs, kMount, kDataFormat, kSms, kRsyncdSecrets, kMysqlPass,
};

// A password in the text-Base64 form: its scrambled bytes and a 0.
std::string TextBase64(const std::string &plain)
{
    WriteFile("/tmp/old.bin", bkpconftest::Scramble(plain) + std::string(1, '\0'), 0600);
    std::string out;
    RunProgram({"/usr/bin/base64", "-w0", "/tmp/old.bin"}, &out);
    unlink("/tmp/old.bin");
    return out;
}

// The old build's stored secrets: each is a run of base64, so they are
// made once for every row.
struct OldSecrets {
    std::string mountRaw;
    std::string mysql;
    std::string sms;
    std::string netPass2;
};

const OldSecrets &Secrets()
{
    static const OldSecrets s = [] {
        OldSecrets made;
        const std::vector<RawSecret> raw = RawSecrets(1);
        EXPECT_EQ(raw.size(), 1u);
        made.mountRaw = raw.empty() ? "" : raw[0].raw;
        made.mysql = bkpconftest::StoredSecret("db5ecret");
        made.sms = TextBase64("sms5ecret");
        made.netPass2 = bkpconftest::StoredSecret("pw2");
        return made;
    }();
    return s;
}

// The files of an old build, before any row ran.
void OldBuild()
{
    const OldSecrets &secrets = Secrets();
    ASSERT_NE(secrets.mountRaw, "");
    WriteFile(kInfo,
              "codepage=\"950\"\ncodepage_mediaservice=\"936\"\ncodepage_apple=\"10002\"\neventtest=\"yes\"\n"
              "telnet=\"yes\"\nphpregisterglobal=\"yes\"\nhostname=\"nas\"\nusbbkpshares=\"music,photo\"\n"
              "usbbkpid=\"\"\nusbbkpresult=\"\"\neventpass=\"" + std::string(kEventPass) + "\"\n");
    WriteFile(kInetd, "ftp\tstream tcp nowait root /usr/sbin/ftpd ftpd\n#telnet\tstream tcp nowait root telnetd\n",
              0644);
    WriteFile(kShadow, "root:*:1::::::\n", 0644, 0, 42);
    WriteFile(kSmbpasswd, "admin:1024:XXX\n", 0606);
    WriteFile(kPhpIni, "open_basedir = /volume1/web\nsafe_mode_exec_dir = /opt/bin\n");
    WriteFile(kExt,
              ";extension = pdo_pgsql.so\n;extension = mbstring.so\n;extension = curl.so\n"
              "extension = ZendGuardLoader.so\nextension = intl.so\n",
              0644, 0, 33);
    MkdirP(kEaDir, 0755);
    WriteFile(std::string(kEaDir) + "/pic.jpg", "t", 0600);
    unlink(kUser);
    WriteFile(kRsyncdConf, "uid = root\ncharset = iso-8859-1\n", 0644);
    unlink(kLocalJobs);
    WriteFile("/etc.defaults/orvainfo.conf", "maxshares=\"256\"\n");
    WriteFile(kNetJobs, "[j]\n\tbkp_folders=\"/a\"\n\tbkp_shares=\"a\"\n", 0600);
    WriteFile(kMount, "[m]\npassword=" + secrets.mountRaw + "\n", 0600);
    unlink(kDataFormat);
    WriteFile(kRsyncdSecrets, "admin:x|ab\nbad line\nbkp:y|YWJj\n", 0600);
    WriteFile(kMysqlPass, "password=" + secrets.mysql + "\n", 0600);
    WriteFile(kSms, "[orvasms]\nuser=\"u1\"\npasswd=\"" + secrets.sms + "\"\n", 0600);
    WriteFile(kNetJobs, "[j]\n\tbkp_folders=\"/a\"\n\tbkp_shares=\"a\"\n\tbkp_server=\"*10.0.0.5\"\n"
                        "\tbkp_ip=\"10.0.0.5\"\n\tserver_pass2=\"" + secrets.netPass2 + "\"\n",
              0600);
}

}  // namespace

TEST(StepsTwice, EachStepLeavesItsOwnOutput)
{
    bkpconftest::LayHost();
    struct Row {
        int (*step)(void);
        const char *szName;
        std::function<void()> lay;
        int second;
    } const rows[] = {
        {UpgradeCodePage, "UpgradeCodePage", OldBuild, 0},
        {UpdateRemoveMailTestKey, "UpdateRemoveMailTestKey", OldBuild, -1},
        {UpdateRemoveShadowWorldRead, "UpdateRemoveShadowWorldRead", OldBuild, 0},
        {UpdateAddRunTelnetInOrvainfo, "UpdateAddRunTelnetInOrvainfo", OldBuild, 0},
        {UpdatePhotoEadirPrivilege, "UpdatePhotoEadirPrivilege", OldBuild, 0},
        {UpgradeEA, "UpgradeEA", OldBuild, 0},
        {UpgradePHPUserSetting, "UpgradePHPUserSetting", OldBuild, 0},
        {UpdatePHPUserSettingDisplayErrors, "UpdatePHPUserSettingDisplayErrors",
         [] { WriteFile(kUser, "open_basedir= /a:display_errors"); }, 0},
        {UpdateAddNewPathToOpenBaseDir, "UpdateAddNewPathToOpenBaseDir",
         [] { WriteFile(kUser, "open_basedir= /a;old\n"); }, 0},
        {UpdateUsrOrvaEtcPreference, "UpdateUsrOrvaEtcPreference",
         [] { WriteFile(kUser, "open_basedir= /usr/orva/etc/preference:/a\n"); }, 0},
        {UpdateAddEtcDefToOpenBaseDir, "UpdateAddEtcDefToOpenBaseDir",
         [] { WriteFile(kUser, "open_basedir= /a\n"); }, 0},
        {UpdatePHPUserSettingSafeModeExecDir, "UpdatePHPUserSettingSafeModeExecDir", OldBuild, 0},
        {UpdateForceEnablePdoPgsql, "UpdateForceEnablePdoPgsql", OldBuild, 0},
        {UpdateForceEnableMbstring, "UpdateForceEnableMbstring", OldBuild, 0},
        {UpdateForceEnableCurl, "UpdateForceEnableCurl", OldBuild, 0},
        {UpdateDisableZendGuardLoader, "UpdateDisableZendGuardLoader", OldBuild, 0},
        {UpdateDisableIntl, "UpdateDisableIntl", OldBuild, 0},
        {UpdateUnlinkOldPHPConf, "UpdateUnlinkOldPHPConf", OldBuild, 0},
        {UpgradeNetBackupDataFormat, "UpgradeNetBackupDataFormat", OldBuild, 0},
        {UpdateAddRsyncCharSetInfo, "UpdateAddRsyncCharSetInfo", OldBuild, 0},
        {UpdateEncryptConfPasswords, "UpdateEncryptConfPasswords", OldBuild, 0},
        {UpdateBkpSharesToFolders, "UpdateBkpSharesToFolders",
         [] { WriteFile(kLocalJobs, "[MyBackupSet]\n\tbkp_shares=\"music,photo\"\n\tdest_id=\"x\"\n", 0600); }, 0},
        {UpdateNetbkpConfigServerName, "UpdateNetbkpConfigServerName", OldBuild, 0},
        {UpdateEventPassCrypted, "UpdateEventPassCrypted", OldBuild, 0},
        {UpdateReEncryptEventPass, "UpdateReEncryptEventPass",
         [] {
             const std::string info = ReadFile(kInfo);
             WriteFile(kInfo, info + "eventpasscrypted=\"" + TextBase64("abcd") + "\"\n");
         },
         0},
        {UpdateReEncryptSmsPass, "UpdateReEncryptSmsPass", OldBuild, 0},
        {UpdateRsyncdSecrets, "UpdateRsyncdSecrets", OldBuild, 0},
        {UpdateNetBkp, "UpdateNetBkp", OldBuild, 0},
        {UpdateLocalbkp, "UpdateLocalbkp", OldBuild, -1},  // the job file is there
    };
    for (const Row &row : rows) {
        OldBuild();
        row.lay();
        const Snapshot before = TakeSnapshot(kPaths);
        const TwoPasses r = RunStepTwice(row.step, kPaths);
        EXPECT_EQ(r.first, 0) << row.szName;
        EXPECT_EQ(r.second, row.second) << row.szName;
        EXPECT_NE(SnapshotDiff(before, r.afterFirst), "") << row.szName << " changed nothing";
        EXPECT_EQ(r.Diff(), "") << row.szName;
    }
}

TEST(StepsTwice, TableRowsTwiceOverAnOldBuild)
{
    bkpconftest::LayHost();
    OldBuild();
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
    ASSERT_EQ(steps.size(), 29u);
    const TwoPasses r = RunTableTwice(552, UPDT_EVENT_BEFORE_SERVICE_START, steps, kPaths);
    EXPECT_EQ(r.first, 0);
    EXPECT_EQ(r.second, -1);  // no eventtest key left to remove
    EXPECT_EQ(r.Diff(), "");

    EXPECT_EQ(ReadFile(kInfo), "codepage=\"cht\"\ncodepage_mediaservice=\"chs\"\nphpregisterglobal=\"yes\"\n"
                               "hostname=\"nas\"\nruntelnet=\"no\"\neventpasscrypted=\"" +
                                   bkpconftest::StoredSecret(kEventPass) + "\"\nupdt_eventpass_reencrypted=\"yes\"\n");
    EXPECT_EQ(ReadFile(kUser), "register_globals= On\napc.enabled= 1\nopen_basedir= /etc.defaults:/volume1/web\n"
                               "display_errors= Off\nsafe_mode_exec_dir = /opt/bin\n");
    EXPECT_EQ(ReadFile(kExt), "extension = pdo_pgsql.so\nextension = mbstring.so\nextension = curl.so\n"
                              ";extension = ZendGuardLoader.so\n;extension = intl.so\n");
    EXPECT_EQ(ReadFile(kInetd), "ftp\tstream tcp nowait root /usr/sbin/ftpd ftpd\n");
    EXPECT_FALSE(FileExists(kPhpIni));
    EXPECT_TRUE(FileExists(kEaMarker));
    EXPECT_EQ(FileMode(kEaDir), 0777u);
    EXPECT_EQ(FileMode(kShadow), 0640u);
    EXPECT_EQ(FileMode(kSmbpasswd), 0600u);
    EXPECT_EQ(ReadFile(kRsyncdConf), "uid = root\ncharset = iso-8859-1\ncharset = utf-8\n");
    const bkpconftest::JobFile jobs = bkpconftest::ParseJobFile(ReadFile(kLocalJobs));
    EXPECT_EQ(bkpconftest::JobNamed(jobs, "MyBackupSet").keys.at("bkp_folders"), "/music:/photo");
    EXPECT_EQ(bkpconftest::JobNamed(jobs, "MyBackupSet").keys.count("bkp_shares"), 0u);
    EXPECT_NE(ReadFile(kNetJobs).find("\tbkp_server=\"\"\n"), std::string::npos);
    EXPECT_EQ(ReadFile(kNetJobs).find("bkp_shares"), std::string::npos);
    EXPECT_TRUE(FileExists(kDataFormat));
    EXPECT_EQ(ReadFile(kRsyncdSecrets), "admin:x|YWIA\nbkp:y|YWJj\n");
    EXPECT_EQ(FileMode(kRsyncdSecrets), 0640u);
    EXPECT_EQ(ReadFile(kMysqlPass), "password=\"" + bkpconftest::StoredSecret("db5ecret") + "\"\n");
}

TEST(StepsTwice, TelnetSwitchAlreadySetStaysInPlace)
{
    const std::string info = "runtelnet=\"no\"\neventpasscrypted=\"x\"\n";
    WriteFile(kInfo, info);
    WriteFile(kInetd, "ftp\tstream tcp nowait root /usr/sbin/ftpd ftpd\n", 0644);
    EXPECT_EQ(UpdateAddRunTelnetInOrvainfo(), 0);
    EXPECT_EQ(ReadFile(kInfo), info);
    WriteFile(kInfo, "runtelnet=\"yes\"\ntelnet=\"yes\"\nlater=\"1\"\nruntelnet=\"no\"\n");
    EXPECT_EQ(UpdateAddRunTelnetInOrvainfo(), 0);
    EXPECT_EQ(ReadFile(kInfo), "later=\"1\"\nruntelnet=\"no\"\n");
}
