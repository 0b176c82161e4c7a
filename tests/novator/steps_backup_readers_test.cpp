// The backup and stored-secret steps' results as their real readers take
// them (Debian's rsync daemon, crontab -n, coreutils base64), the first-line
// rewrite of the rsync secrets, and the failures that must not look like
// success.
#include <dirent.h>
#include <errno.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "../../novator/lib/secrets/secrets_internal.h"
#include "../share/share_test_util.h"
#include "backup/bkpconf_fixture.h"
#include "net/net_harness.h"
#include "novator/steps.h"
#include "novator/updt.h"
#include "sandbox/harness.h"

using namespace orvatest;

namespace {

const char kInfo[] = "/etc/orvainfo.conf";
const char kSecrets[] = "/etc/rsyncd.secrets";
const char kRsync[] = "/usr/bin/rsync";
const char kCrontabProgram[] = "/usr/bin/crontab";

bool NameBesideLeft(const std::string &dir, const std::string &prefix)
{
    bool fLeft = false;
    if (DIR *pDir = opendir(dir.c_str())) {
        while (const dirent *pEnt = readdir(pDir)) {
            fLeft = fLeft || std::string(pEnt->d_name).rfind(prefix, 0) == 0;
        }
        closedir(pDir);
    }
    return fLeft;
}

std::string Base64Decoded(const std::string &text)
{
    WriteFile("/tmp/b64.txt", text, 0600);
    std::string out;
    const int ws = RunProgram({"/usr/bin/base64", "-d", "/tmp/b64.txt"}, &out);
    unlink("/tmp/b64.txt");
    return WIFEXITED(ws) && WEXITSTATUS(ws) == 0 ? out : "<not base64>";
}

}  // namespace

// The daemon starts on the settings as the charset step leaves them and
// serves the module, whichever charset line stood there before.
TEST(StepRsyncCharsetDaemon, DaemonServesTheModuleAfterTheStep)
{
    if (access(kRsync, X_OK) != 0) {
        GTEST_SKIP() << "rsync is not installed (Debian package rsync)";
    }
    nettest::PrivateNetwork();
    nettest::LoopbackUp();
    WriteFile("/volume1/backup/marker.txt", "m\n");
    const std::string base = "pid file = /var/run/rsyncd.pid\naddress = 127.0.0.1\nuse chroot = no\n"
                             "uid = root\ngid = root\n";
    for (const std::string &before : {base + "[backup]\npath = /volume1/backup\n",
                                      "charset = iso-8859-1\n" + base + "[backup]\npath = /volume1/backup\n",
                                      base + "[backup]\npath = /volume1/backup\ncharset = UTF-8"}) {
        SCOPED_TRACE(before);
        WriteFile("/etc/rsyncd.conf", before, 0644);
        ASSERT_EQ(UpdateAddRsyncCharSetInfo(), 0);
        unlink("/var/run/rsyncd.pid");
        ASSERT_EQ(RunProgram({kRsync, "--daemon", "--config=/etc/rsyncd.conf"}), 0);
        std::string out;
        int ws = -1;
        for (int i = 0; i < 100; i++) {
            ws = RunProgram({kRsync, "--contimeout=5", "rsync://127.0.0.1/backup/"}, &out);
            if (WIFEXITED(ws) && WEXITSTATUS(ws) == 0) {
                break;
            }
            usleep(50 * 1000);
        }
        EXPECT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == 0) << out;
        EXPECT_NE(out.find("marker.txt"), std::string::npos) << out;
        const std::string pid = ReadFile("/var/run/rsyncd.pid");
        ASSERT_FALSE(pid.empty());
        kill(std::stoi(pid), SIGTERM);
        for (int i = 0; i < 100 && kill(std::stoi(pid), 0) == 0; i++) {
            usleep(50 * 1000);
        }
    }
}

// With no share list kept, the job takes every local shared folder, and the
// schedule moved to it is one that cron accepts.
TEST(StepLocalBkpShares, EmptyListTakesTheLocalSharesAndCronTakesTheLine)
{
    sharetest::SetUpShares("[global]\n\tworkgroup=WORK\n"
                           "[public]\n\tpath=/volume1/public\n"
                           "[photo]\n\tpath=/volume1/photo\n"
                           "[usbshare1]\n\tpath=/volumeUSB1/usbshare1\n");
    bkpconftest::LayHost();
    WriteFile("/etc.defaults/orvainfo.conf", "maxdisks=\"4\"\nsupportweb=\"yes\"\nmaxshares=\"256\"\n", 0644);
    WriteFile(kInfo, "usbbkpshares=\"\"\nusbbkpid=\"20110304050607-x\"\nusbbkpresult=\"ok\"\n", 0644);
    WriteFile("/etc/crontab", "#minute\thour\tmday\tmonth\twday\twho\tcommand\n"
                              "30\t2\t*\t*\t1,3\troot\t/usr/orva/bin/orvausbbkp\n", 0644);
    unlink(bkpconftest::kLocalConf);
    ASSERT_EQ(UpdateLocalbkp(), 0);
    const bkpconftest::JobFile file = bkpconftest::ParseJobFile(ReadFile(bkpconftest::kLocalConf));
    EXPECT_EQ(bkpconftest::JobNamed(file, "MyBackupSet").keys.at("bkp_folders"), "/photo:/public");
    const std::string cron = ReadFile("/etc/crontab");
    EXPECT_EQ(cron, "#minute\thour\tmday\tmonth\twday\twho\tcommand\n"
                    "30\t2\t*\t*\t1,3\troot\t/usr/orva/bin/orvalocalbkp -a \"MyBackupSet\"\n");
    if (access(kCrontabProgram, X_OK) != 0) {
        GTEST_SKIP() << "crontab is not installed (Debian package cron): the line is not checked by it";
    }
    WriteFile("/tmp/check.cron", cron, 0600);
    std::string out;
    EXPECT_EQ(RunProgram({kCrontabProgram, "-n", "/tmp/check.cron"}, &out), 0) << out;
}

// A first secret whose Base64 text is not in the encoder's own form is
// written anew; every other byte of the file, its owner and mode stay.
TEST(StepRsyncSecretsRewrite, OnlyTheFirstSecretChanges)
{
    // "YWJ=" decodes to "ab" with stray low bits; the encoder writes "YWI=".
    const std::string rest = "bkp:y|YWJ=\n#comment\r\nlast line without end";
    WriteFile(kSecrets, "admin:x|YWJ=\n" + rest, 0640, 0, 25);
    const size_t mark = SyslogMark();
    EXPECT_EQ(UpdateRsyncSecrets(), 0);
    EXPECT_EQ(ReadFile(kSecrets), "admin:x|YWI=\n" + rest);
    struct stat st = {};
    ASSERT_EQ(stat(kSecrets, &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_gid, 25u);
    EXPECT_FALSE(NameBesideLeft("/etc", "rsyncd.secrets."));
    for (const std::string &line : SyslogTextsSince(mark)) {
        EXPECT_EQ(line.find("YW"), std::string::npos) << line;
    }

    // The name part is written back byte for byte, even past a 0 byte.
    const std::string nulName("a\0b:x|YWJ=\n", 11);
    WriteFile(kSecrets, nulName + rest, 0640, 0, 25);
    EXPECT_EQ(UpdateRsyncSecrets(), 0);
    EXPECT_EQ(ReadFile(kSecrets), std::string("a\0b:x|YWI=\n", 11) + rest);

    // A failed rename leaves the file whole and says so.
    WriteFile(kSecrets, "admin:x|YWJ=\n" + rest, 0640, 0, 25);
    FaultAdd(FK_OP_RENAME, std::string(kSecrets) + "*", 1, EIO, 0);
    EXPECT_EQ(UpdateRsyncSecrets(), -1);
    FaultClearAll();
    EXPECT_EQ(ReadFile(kSecrets), "admin:x|YWJ=\n" + rest);
    EXPECT_FALSE(NameBesideLeft("/etc", "rsyncd.secrets."));
}

// The MySQL password step returns 0 whatever happens, so its log line is
// the only sign of a write that did not happen.
TEST(StepMySQLPass, FailedWriteKeepsTheFileAndLogsTheFailure)
{
    // Without quotes: the step writes the line anew even for the same value.
    const std::string before = "password=" + bkpconftest::StoredSecret("db5ecret") + "\n";
    WriteFile("/etc/mysql.pass", before, 0600);
    FaultAdd(FK_OP_RENAME, "/etc/mysql.pass*", 1, EIO, 0);
    const size_t mark = SyslogMark();
    EXPECT_EQ(UpdateMySQLPass(), 0);
    FaultClearAll();
    EXPECT_EQ(ReadFile("/etc/mysql.pass"), before);
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> UpdateMySQLPass, err=-1"));
    EXPECT_FALSE(NameBesideLeft("/etc", "mysql.pass."));

    EXPECT_EQ(UpdateMySQLPass(), 0);
    EXPECT_EQ(ReadFile("/etc/mysql.pass"), "password=\"" + bkpconftest::StoredSecret("db5ecret") + "\"\n");
}

// The mail password moved out of the plain key is encoded whole up to the
// one-line encoder's 2301 input bytes (the password and one 0 byte); a
// longer one would be cut, so it stays where it is.
TEST(StepEventPassCap, LongestPasswordEncodedWholeLongerOneKept)
{
    const std::string fits(2300, 'p');
    WriteFile(kInfo, "eventpass=\"" + fits + "\"\n", 0644);
    ASSERT_EQ(UpdateEventPassCrypted(), 0);
    const std::string info = ReadFile(kInfo);
    const std::string prefix = "eventpasscrypted=\"";
    ASSERT_EQ(info.rfind(prefix, 0), 0u) << info.substr(0, 40);
    const std::string stored = info.substr(prefix.size(), info.find('"', prefix.size()) - prefix.size());
    EXPECT_EQ(Base64Decoded(stored), bkpconftest::Scramble(fits) + std::string(1, '\0'));
    EXPECT_EQ(info.find("eventpass="), std::string::npos);

    const std::string tooLong = "eventpass=\"" + std::string(2301, 'p') + "\"\n";
    WriteFile(kInfo, tooLong, 0644);
    const size_t mark = SyslogMark();
    EXPECT_EQ(UpdateEventPassCrypted(), -1);
    EXPECT_EQ(ReadFile(kInfo), tooLong);
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> failed to scramble eventpass"));
}
