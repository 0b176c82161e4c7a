/*
 * Lays the settings files of an old build as fixed text, so that the steps under test start from
 * one known state. The passwords that need encoding are made on first use, kept for the life of
 * the process and then written into the mount, database, SMS and network backup files. The path
 * list is what snapshots compare, so a file a step touches has to be in it for a change to show.
 */
#include "settings_fixture.h"

#include <unistd.h>

#include "backup/bkpconf_fixture.h"
#include "sandbox/harness.h"
#include "step_passes.h"

using namespace orvatest;

namespace novatortest {

using namespace settingsfiles;

const char kOldEventPass[] = "mail5ecret";

const std::vector<std::string> &SettingsPaths()
{
    static const std::vector<std::string> paths = {
        kInfo, kInetd, kShadow, kSmbpasswd, kUser, kPhpIni, kExt, kEaMarker, "/usr/orva/etc/php",
        kEaDir, std::string(kEaDir) + "/pic.jpg", "/var/services/photo/album",
        kRsyncdConf, kLocalJobs, kNetJobs, kMount, kDataFormat, kSms, kRsyncdSecrets, kMysqlPass,
    };
    return paths;
}

// A password in the text-Base64 form: its scrambled bytes and a 0.
std::string TextBase64(const std::string &plain)
{
    // The bytes go through a file because the base64 program reads them from there; the closing 0
    // is encoded along with them. "-w0" keeps the output on one line, since a wrapped value would
    // break the settings line it is put in.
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
        // RawSecrets may return fewer than asked for. An empty mountRaw then marks the failure,
        // and the assertion in LayOldSettingsBuild stops before any file is written.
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
void LayOldSettingsBuild()
{
    const OldSecrets &secrets = Secrets();
    ASSERT_NE(secrets.mountRaw, "");
    WriteFile(kInfo,
              "codepage=\"950\"\ncodepage_mediaservice=\"936\"\ncodepage_apple=\"10002\"\neventtest=\"yes\"\n"
              "telnet=\"yes\"\nphpregisterglobal=\"yes\"\nhostname=\"nas\"\nusbbkpshares=\"music,photo\"\n"
              "usbbkpid=\"\"\nusbbkpresult=\"\"\neventpass=\"" + std::string(kOldEventPass) + "\"\n");
    WriteFile(kInetd, "ftp\tstream tcp nowait root /usr/sbin/ftpd ftpd\n#telnet\tstream tcp nowait root telnetd\n",
              0644);
    WriteFile(kShadow, "root:*:1::::::\n", 0644, 0, 42);
    WriteFile(kSmbpasswd, "admin:1024:XXX\n", 0606);
    WriteFile(kPhpIni, "open_basedir = /volume1/web\nsafe_mode_exec_dir = /opt/bin\n");
    // The reverse of what LayApplianceSettings writes: here the first three extensions are
    // commented out and the last two are active.
    WriteFile(kExt,
              ";extension = pdo_pgsql.so\n;extension = mbstring.so\n;extension = curl.so\n"
              "extension = ZendGuardLoader.so\nextension = intl.so\n",
              0644, 0, 33);
    MkdirP(kEaDir, 0755);
    WriteFile(std::string(kEaDir) + "/pic.jpg", "t", 0600);
    // This file, like the local jobs and the data format marker below, must be absent at the
    // start, so one left by an earlier run is removed.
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

}  // namespace novatortest
