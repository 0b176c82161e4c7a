// The web server's HTTPS switch, extra ports, intermediate certificate and
// alternative-port sites.
#include <errno.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "../../novator/config/config_internal.h"
#include "novator/steps.h"
#include "novator/updt.h"
#include "sandbox/cut_harness.h"
#include "sandbox/harness.h"
#include "sandbox/lock_harness.h"
#include "sandbox/planted_harness.h"
#include "sandbox/sleep_harness.h"
#include "web_iscsi_fixture.h"

using namespace orvatest;
using namespace novatortest;

namespace {

const char kInfo[] = "/etc/orvainfo.conf";
const char kBusybox[] = "/bin/busybox";

std::string Section(const std::string &name, const std::string &title, const std::string &titleKey,
                    const std::string &desc, const std::string &descKey, const std::string &port)
{
    return "[" + name + "]\ntitle=\"" + title + "\"\ntitle_key=\"" + titleKey + "\"\ndesc=\"" + desc +
           "\"\ndesc_key=\"" + descKey + "\"\nport_forward=\"yes\"\ndst.ports=\"" + port + "/tcp\"\n";
}

const std::string kDocbayHttp7000 = Section("ORVA.PVB.App.Docbay3.Instance_http", "Docbay (Extra)",
                                            "firewall:firewall_service_opt_file_extra", "Extra HTTP port",
                                            "firewall:firewall_service_desc_file_extra", "7000");

// The definition with every switch missing: all four sections, default ports.
const std::string kAllDefaults =
    kDocbayHttp7000 +
    Section("ORVA.PVB.App.Docbay3.Instance_https", "Docbay (Extra)", "firewall:firewall_service_opt_file_extra",
            "Additional HTTPS port", "firewall:firewall_service_desc_file_https_extra", "7001") +
    Section("ORVA.PVB.Watchbay_http", "Watchbay", "firewall:firewall_service_opt_surveillance_extra",
            "HTTP (Additional port)", "firewall:firewall_service_desc_surveillance_extra", "9900") +
    Section("ORVA.PVB.Watchbay_https", "Watchbay", "firewall:firewall_service_opt_surveillance_extra",
            "HTTPS (Additional port)", "firewall:firewall_service_desc_surveillance_https_extra", "9901");

// What the case left in "/tmp": the step keeps nothing there but the named
// locks' files, which every lock makes once and leaves.
std::vector<std::string> TmpLeftovers()
{
    std::vector<std::string> left;
    for (const std::string &path : FilesTheCaseWrote()) {
        if (path.rfind("/tmp/", 0) == 0 && path.rfind("/tmp/lock/lock_", 0) != 0) {
            left.push_back(path);
        }
    }
    return left;
}

}  // namespace

TEST(StepWeb, HttpsSwitchCopied)
{
    const struct {
        const char *szInfo;
        const char *szAfter;
    } cases[] = {
        {"hostname=\"nas\"\n", "hostname=\"nas\"\nrunWebHTTPS=\"no\"\n"},
        {"runHTTPS=\"yes\"\n", "runHTTPS=\"yes\"\nrunWebHTTPS=\"yes\"\n"},
        {"runHTTPS=\"no\"\nrunWebHTTPS=\"yes\"\n", "runHTTPS=\"no\"\nrunWebHTTPS=\"no\"\n"},
    };
    for (const auto &c : cases) {
        WriteFile(kInfo, c.szInfo);
        const size_t mark = SyslogMark();
        EXPECT_EQ(UpdateHttpsSetting(), 0) << c.szInfo;
        EXPECT_EQ(ReadFile(kInfo), c.szAfter) << c.szInfo;
        EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> UpdateHttpsSetting, err: 0"));
    }
    const size_t mark = SyslogMark();
    WriteFile(kInfo, "hostname=\"nas\"\n");
    EXPECT_EQ(UpdateHttpsSetting(), 0);
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> Not found [runHTTPS] in [/etc/orvainfo.conf][0x<any>]"));

    // A write that cannot be made is reported, the file as it was.
    WriteFile(kInfo, "runHTTPS=\"yes\"\n");
    FaultAdd(FK_OP_RENAME, "/etc/*orvainfo*", 1, 5, 0);
    EXPECT_EQ(UpdateHttpsSetting(), -1);
    FaultClearAll();
    EXPECT_EQ(ReadFile(kInfo), "runHTTPS=\"yes\"\n");
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> Failed to set SZK_RUN_WEB_HTTPS: orvaerr=[0x<any>]"));
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> UpdateHttpsSetting, err: -1"));
}

TEST(StepWeb, ExtraPortsWithoutSwitchesGetDefaults)
{
    WriteFile(kInfo, "hostname=\"nas\"\n");
    EXPECT_EQ(UpdateWebAppExtraPorts(), 0);
    EXPECT_EQ(ReadFile(kWebDefinition), kAllDefaults);
    EXPECT_EQ(ReadFile(kInfo), "hostname=\"nas\"\n");
    EXPECT_EQ(TmpLeftovers(), std::vector<std::string>{});

    // Converted: the second run counts no missing switch as on.
    WriteFile(kWebDefinition, kDocbayHttp7000, 0644);
    EXPECT_EQ(UpdateWebAppExtraPorts(), 0);
    EXPECT_EQ(ReadFile(kWebDefinition), kDocbayHttp7000);
}

TEST(StepWeb, ExtraPortsOfAnOldBuild)
{
    if (access(kBusybox, X_OK) != 0) {
        GTEST_SKIP() << kBusybox << " (package busybox) missing: the firewall files are not edited";
    }
    WriteFile(kInfo, "hostname=\"nas\"\n");
    LayOldWebAndIscsi();
    // A link among the rules leads no edit out of the folder.
    WriteFile("/root/rules", kWebOldFirewall, 0600);
    ASSERT_EQ(symlink("/root/rules", "/etc/firewall/zz.conf"), 0);
    const size_t mark = SyslogMark();
    EXPECT_EQ(UpdateWebAppExtraPorts(), 0);
    EXPECT_EQ(ReadFile("/root/rules"), kWebOldFirewall);
    EXPECT_EQ(ReadFile(kWebDefinition), kWebConvertedDefinition);
    EXPECT_EQ(ReadFile(kWebFirewallFile), kWebConvertedFirewall);
    EXPECT_EQ(ReadFile(kInfo), "hostname=\"nas\"\nrunHTTPS=\"yes\"\nmax_iscsitrgs=\"32\"\n");
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> UpdateWebAppExtraPorts, err=0"));
    EXPECT_EQ(TmpLeftovers(), std::vector<std::string>{});
}

// The settings file's lock held elsewhere past its 5 seconds: the old keys
// stay and the step fails; the next run removes them.
TEST(StepWeb, ExtraPortKeysStayWhileTheSettingsLockIsHeld)
{
    if (access(kBusybox, X_OK) != 0) {
        GTEST_SKIP() << kBusybox << " (package busybox) missing: the firewall files are not edited";
    }
    WriteFile(kInfo, "hostname=\"nas\"\n");
    LayOldWebAndIscsi();
    const std::string info = ReadFile(kInfo);
    {
        LockHolder holder("lock_orvainfo", LOCK_EX);
        SleepSwitch(true, true);
        EXPECT_EQ(UpdateWebAppExtraPorts(), -1);
        SleepSwitch(false);
    }
    EXPECT_EQ(ReadFile(kInfo), info);
    EXPECT_EQ(UpdateWebAppExtraPorts(), 0);
    EXPECT_EQ(ReadFile(kInfo), "hostname=\"nas\"\nrunHTTPS=\"yes\"\nmax_iscsitrgs=\"32\"\n");
}

TEST(StepWeb, ExtraPortValues)
{
    const struct {
        const char *szValue;
        const char *szPort;
    } cases[] = {
        {"8080", "8080"},   {"1", "1"},        {"65535", "65535"},
        {"65536", "7000"},  {"0", "7000"},     {"070", "7000"},
        {"70\\\"00", "7000"}, {"70\"00", "7000"}, {"80 ", "7000"},
        {"-80", "7000"},    {"80/udp", "7000"}, {"1234567890123456789", "7000"},
    };
    for (const auto &c : cases) {
        WriteFile(kInfo, std::string("cdy_httpport=\"") + c.szValue + "\"\n");
        unlink(kWebDefinition);
        EXPECT_EQ(UpdateWebAppExtraPorts(), 0) << c.szValue;
        const std::string def = ReadFile(kWebDefinition);
        EXPECT_EQ(def.substr(0, def.find("[ORVA.PVB.App.Docbay3.Instance_https]")),
                  Section("ORVA.PVB.App.Docbay3.Instance_http", "Docbay (Extra)",
                          "firewall:firewall_service_opt_file_extra", "Extra HTTP port",
                          "firewall:firewall_service_desc_file_extra", c.szPort))
            << c.szValue;
    }
}

TEST(StepWeb, ExtraPortsFailures)
{
    // The edits run as the platform's busybox is asked; failures are
    // reported at the end, the definition installed all the same, the keys
    // kept for the next run to edit again.
    FakeProgram failing;
    failing.exitCode = 1;
    InstallFakeProgram(kBusybox, failing);
    WriteFile(kWebFirewallFile, "[RULE1]\nports=SYS:watchbay_extra\n", 0644);
    WriteFile(kInfo, "cwb_enable=\"yes\"\n");
    size_t mark = SyslogMark();
    EXPECT_EQ(UpdateWebAppExtraPorts(), -1);
    const std::vector<FakeCall> calls = FakeProgramCalls(kBusybox);
    ASSERT_EQ(calls.size(), 4u);
    const auto vec = [](const char *szExpr) {
        return std::vector<std::string>{kBusybox, "find", "/etc/firewall", "-type", "f", "-exec",
                                        "sed",    "-i",   szExpr,          "{}",    "+"};
    };
    EXPECT_EQ(calls[0].argv, vec("s/docbay_extra/ORVA.PVB.App.Docbay3.Instance_http/g"));
    EXPECT_EQ(calls[1].argv, vec("s/docbay_https_extra/ORVA.PVB.App.Docbay3.Instance_https/g"));
    EXPECT_EQ(calls[2].argv, vec("s/watchbay_extra/ORVA.PVB.Watchbay_http/g"));
    EXPECT_EQ(calls[3].argv, vec("s/watchbay_https_extra/ORVA.PVB.Watchbay_https/g"));
    for (const char *szName : {"docbay_extra", "docbay_https_extra", "watchbay_extra", "watchbay_https_extra"}) {
        EXPECT_TRUE(SyslogHas(mark, std::string("novator_lib:<digits> Fail to replace ") + szName));
    }
    EXPECT_EQ(ReadFile(kWebDefinition), kAllDefaults);
    EXPECT_EQ(ReadFile(kInfo), "cwb_enable=\"yes\"\n");

    // An install that fails keeps every key for the next run.
    const std::string info = "cdy_httpport=\"8080\"\ncwb_enable=\"yes\"\nsecure_WatchbayPort=\"9955\"\n";
    WriteFile(kInfo, info);
    unlink(kWebDefinition);
    mark = SyslogMark();
    FaultAdd(FK_OP_RENAME, "/usr/orva/etc/services.d/*", 1, 5, 0);
    EXPECT_EQ(UpdateWebAppExtraPorts(), -1);
    FaultClearAll();
    EXPECT_EQ(ReadFile(kInfo), info);
    EXPECT_FALSE(FileExists(kWebDefinition));
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> install configue file fail! (orva_apachesys.sc)"));
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> UpdateWebAppExtraPorts, err=-1"));
    EXPECT_EQ(TmpLeftovers(), std::vector<std::string>{});
}

TEST(StepWeb, ExtraPortsIgnoreWhatStandsInTmp)
{
    for (Plant plant : AllPlants()) {
        WriteFile(kInfo, "cdy_httpport=\"7100\"\n");
        unlink(kWebDefinition);
        Planted planted("/tmp/orva_apachesys.sc", plant);
        EXPECT_EQ(UpdateWebAppExtraPorts(), 0) << PlantName(plant);
        EXPECT_TRUE(planted.Untouched()) << PlantName(plant);
        EXPECT_NE(ReadFile(kWebDefinition).find("dst.ports=\"7100/tcp\"\n"), std::string::npos) << PlantName(plant);
    }
}

TEST(StepWeb, SurveillanceOffRemovesItsRecord)
{
    if (access(kBusybox, X_OK) != 0) {
        GTEST_SKIP() << kBusybox << " (package busybox) missing: the firewall files are not edited";
    }
    WriteFile(kInfo, "cwb_enable=\"no\"\nWatchbayPort=\"9950\"\nhostname=\"nas\"\n");
    WriteFile(kWebFirewallFile, "[RULE1]\nports=SYS:watchbay_extra\n[RULE2]\nports=SYS:ftp,watchbay_extra\n", 0644);
    WriteFile("/etc/firewall/other.conf", "[RULE1]\nports=SYS:watchbay_extra,ssh\n", 0644);
    EXPECT_EQ(UpdateWebAppExtraPorts(), 0);
    EXPECT_EQ(ReadFile(kWebFirewallFile), "[RULE2]\nports=SYS:ftp\n");
    EXPECT_EQ(ReadFile("/etc/firewall/other.conf"), "[RULE1]\nports=SYS:ssh\n");
    EXPECT_EQ(ReadFile(kInfo), "hostname=\"nas\"\n");
    const std::string def = ReadFile(kWebDefinition);
    EXPECT_EQ(def.find("[ORVA.PVB.Watchbay_http]"), std::string::npos);
    EXPECT_NE(def.find("[ORVA.PVB.Watchbay_https]"), std::string::npos);

    // A record that cannot be removed: reported, the definition installed,
    // the keys kept; the next run removes it and only then the keys.
    WriteFile(kInfo, "cwb_enable=\"no\"\n");
    WriteFile(kWebFirewallFile, "[RULE1]\nports=SYS:ftp,watchbay_extra\n", 0644);
    unlink(kWebDefinition);
    const size_t mark = SyslogMark();
    FaultAdd(FK_OP_RENAME, std::string(kWebFirewallFile) + ".*", 1, 5, 0);
    EXPECT_EQ(UpdateWebAppExtraPorts(), -1);
    FaultClearAll();
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> Remove service record in firewall rule fail![0x<any>]"));
    EXPECT_EQ(ReadFile(kWebFirewallFile), "[RULE1]\nports=SYS:ftp,watchbay_extra\n");
    EXPECT_EQ(ReadFile(kInfo), "cwb_enable=\"no\"\n");
    const std::string installed = ReadFile(kWebDefinition);
    EXPECT_EQ(UpdateWebAppExtraPorts(), 0);
    EXPECT_EQ(ReadFile(kWebFirewallFile), "[RULE1]\nports=SYS:ftp\n");
    EXPECT_EQ(ReadFile(kInfo), "");
    EXPECT_EQ(ReadFile(kWebDefinition), installed);
}

TEST(StepWeb, ExtraPortsCutAnywhereThenRunAgain)
{
    if (access(kBusybox, X_OK) != 0) {
        GTEST_SKIP() << kBusybox << " (package busybox) missing: the firewall files are not edited";
    }
    const auto files = [] {
        return std::vector<std::string>{ReadFile(kInfo), ReadFile(kWebFirewallFile),
                                        FileExists(kWebDefinition) ? ReadFile(kWebDefinition) : "<none>"};
    };
    // What one uninterrupted run leaves.
    const std::vector<std::string> whole = {"hostname=\"nas\"\nrunHTTPS=\"yes\"\nmax_iscsitrgs=\"32\"\n",
                                            kWebConvertedFirewall, kWebConvertedDefinition};
    // The cut: from the nth rename on (in the step and in busybox), none
    // succeeds. Renames are where each file takes its new content.
    for (unsigned nth = 1;; nth++) {
        WriteFile(kInfo, std::string("hostname=\"nas\"\n") + kWebOldInfoLines);
        WriteFile(kWebFirewallFile, kWebOldFirewall, 0644);
        unlink(kWebDefinition);
        const int id = FaultAdd(FK_OP_RENAME, "", nth, 5, 0);
        const int ret = UpdateWebAppExtraPorts();
        const bool fHit = FaultHits(id) > 0;
        FaultClearAll();
        if (!fHit) {
            EXPECT_EQ(ret, 0);
            EXPECT_EQ(files(), whole);
            EXPECT_GT(nth, 3u);
            break;
        }
        EXPECT_EQ(ret, -1) << nth;
        EXPECT_EQ(UpdateWebAppExtraPorts(), 0) << nth;
        EXPECT_EQ(files(), whole) << nth;
    }
    // One edit alone fails (the first: sed cannot rename its output over
    // the file), the rest goes on: the keys stay for the next run.
    WriteFile(kInfo, std::string("hostname=\"nas\"\n") + kWebOldInfoLines);
    WriteFile(kWebFirewallFile, kWebOldFirewall, 0644);
    unlink(kWebDefinition);
    FaultAdd(FK_OP_RENAME, "/etc/firewall/*", 1, 5, 1);
    EXPECT_EQ(UpdateWebAppExtraPorts(), -1);
    FaultClearAll();
    EXPECT_EQ(ReadFile(kInfo), std::string("hostname=\"nas\"\n") + kWebOldInfoLines);
    EXPECT_EQ(UpdateWebAppExtraPorts(), 0);
    EXPECT_EQ(files(), whole);
}

// A power cut while sed edits the firewall rules, before it renames its
// output over a file: the next run's start removes that output, and the
// run that follows leaves the folder as one uninterrupted run.
TEST(StepWeb, ExtraPortsCutInsideSedLeavesNoTemporary)
{
    if (access(kBusybox, X_OK) != 0) {
        GTEST_SKIP() << kBusybox << " (package busybox) missing: the firewall files are not edited";
    }
    const auto lay = [] {
        WriteFile(kInfo, "hostname=\"nas\"\n");
        LayOldWebAndIscsi();
    };
    // In a child, so that a cut ends the step's process, not the test's.
    const auto run = [] {
        fflush(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            _exit(UpdateWebAppExtraPorts() == 0 ? 0 : 1);
        }
        int ws = 0;
        while (pid > 0 && waitpid(pid, &ws, 0) < 0 && errno == EINTR) {
        }
        return ws;
    };
    lay();
    CutSwitch();
    EXPECT_EQ(run(), 0);
    CutSwitchOff();
    const std::string whole = TreePicture("/etc/firewall");
    std::vector<unsigned> cuts;
    for (const MutatingCall &c : MutatingCalls()) {
        if (c.op == "rename" && c.to == kWebFirewallFile) {
            cuts.push_back(c.n);
        }
    }
    ASSERT_GE(cuts.size(), 2u);
    for (unsigned n : cuts) {
        SCOPED_TRACE(n);
        lay();
        CutSwitch(n);
        const int ws = run();
        CutSwitchOff();
        EXPECT_TRUE(CutReached());
        EXPECT_TRUE(WIFSIGNALED(ws)) << ws;
        UPDTIConfigLeftoversRemove(gConfigWriteFolders, gConfigSedFolders);
        EXPECT_EQ(UpdateWebAppExtraPorts(), 0);
        EXPECT_EQ(TreePicture("/etc/firewall"), whole);
    }
}

// busybox sed renames its output over the file even when writing it failed:
// the rules file gets its text back, the step fails and keeps the keys, and
// the next run converts everything.
TEST(StepWeb, ExtraPortsSedWriteFailureLosesNoRule)
{
    if (access(kBusybox, X_OK) != 0) {
        GTEST_SKIP() << kBusybox << " (package busybox) missing: the firewall files are not edited";
    }
    WriteFile(kInfo, "hostname=\"nas\"\n");
    LayOldWebAndIscsi();
    const std::string info = ReadFile(kInfo);
    const size_t mark = SyslogMark();
    // sed's output beside the rules file, written at its close.
    FaultAdd(FK_OP_FLUSH, std::string(kWebFirewallFile) + "??????", 1, EIO, 1);
    EXPECT_EQ(UpdateWebAppExtraPorts(), -1);
    FaultClearAll();
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> sed lost text of /etc/firewall/profile.conf, put back"));
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> Fail to replace docbay_extra"));
    EXPECT_EQ(ReadFile(kInfo), info);
    EXPECT_EQ(UpdateWebAppExtraPorts(), 0);
    EXPECT_EQ(ReadFile(kWebFirewallFile), kWebConvertedFirewall);
    EXPECT_EQ(ReadFile(kWebDefinition), kWebConvertedDefinition);
    EXPECT_EQ(ReadFile(kInfo), "hostname=\"nas\"\nrunHTTPS=\"yes\"\nmax_iscsitrgs=\"32\"\n");
}

TEST(StepWeb, IntermediateCertificateMoved)
{
    // Nothing to move.
    EXPECT_EQ(UpdateSSLInterCert(), 0);
    EXPECT_FALSE(FileExists("/usr/orva/etc/ssl/ssl.intercrt"));

    WriteFile(kWebOldCert, kWebCertificate, 0644);
    EXPECT_EQ(UpdateSSLInterCert(), 0);
    EXPECT_EQ(ReadFile(kWebNewCert), kWebCertificate);
    EXPECT_FALSE(FileExists(kWebOldCert));
    if (access("/usr/bin/openssl", X_OK) != 0) {
        GTEST_SKIP() << "/usr/bin/openssl (package openssl) missing: the moved certificate is not read";
    }
    std::string out;
    EXPECT_EQ(RunProgram({"/usr/bin/openssl", "x509", "-noout", "-in", kWebNewCert}, &out), 0) << out;
}

TEST(StepWeb, IntermediateCertificateFailures)
{
    // A copy that fails keeps the old certificate, and the one already at
    // the new place: never half a certificate there, nor none.
    WriteFile(kWebOldCert, kWebCertificate, 0644);
    MkdirP("/usr/orva/etc/ssl/ssl.intercrt");
    WriteFile(kWebNewCert, "earlier intermediate\n", 0644);
    const size_t mark = SyslogMark();
    FaultAdd(FK_OP_OPEN, kWebNewCert, 1, 5, 0);
    FaultAdd(FK_OP_WRITE, std::string(kWebNewCert) + "*", 1, 5, 0);
    FaultAdd(FK_OP_FLUSH, std::string(kWebNewCert) + "*", 1, 5, 0);
    EXPECT_EQ(UpdateSSLInterCert(), -1);
    FaultClearAll();
    EXPECT_EQ(ReadFile(kWebOldCert), kWebCertificate);
    EXPECT_EQ(ReadFile(kWebNewCert), "earlier intermediate\n");
    EXPECT_EQ(TreePicture("/usr/orva/etc/ssl/ssl.intercrt", "").find(".orva-rewrite-"), std::string::npos);
    // The next run moves it.
    EXPECT_EQ(UpdateSSLInterCert(), 0);
    EXPECT_EQ(ReadFile(kWebNewCert), kWebCertificate);
    EXPECT_FALSE(FileExists(kWebOldCert));
    EXPECT_TRUE(SyslogHas(mark,
                          "novator_lib:<digits> /bin/cp /usr/orva/apache/conf/server-ca.crt "
                          "'/usr/orva/etc/ssl/ssl.intercrt/server-ca.crt' failed.(errno:<any>"));

    // Links at the new place are never written through, nor is a file of
    // another user's.
    for (Plant plant : {Plant::kLink, Plant::kDanglingLink, Plant::kForeignFile}) {
        WriteFile(kWebOldCert, kWebCertificate, 0644);
        Planted planted(kWebNewCert, plant);
        EXPECT_EQ(UpdateSSLInterCert(), 0) << PlantName(plant);
        EXPECT_TRUE(planted.Untouched()) << PlantName(plant);
        struct stat st;
        ASSERT_EQ(lstat(kWebNewCert, &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode)) << PlantName(plant);
        EXPECT_EQ(st.st_uid, 0u) << PlantName(plant);
        unlink(kWebNewCert);
    }
    for (DirPlant plant : AllDirPlants()) {
        WriteFile(kWebOldCert, kWebCertificate, 0644);
        PlantedDir planted("/usr/orva/etc/ssl/ssl.intercrt", plant);
        UpdateSSLInterCert();
        EXPECT_TRUE(planted.Untouched()) << DirPlantName(plant);
    }
    // A link in the old place hands over nothing; the folder planted above
    // goes first, so that only the old place can stop the copy.
    ASSERT_EQ(RunProgram({"/bin/rm", "-rf", "/usr/orva/etc/ssl/ssl.intercrt"}), 0);
    unlink(kWebOldCert);
    WriteFile("/root/secret", "s3cret\n", 0600);
    ASSERT_EQ(symlink("/root/secret", kWebOldCert), 0);
    EXPECT_EQ(UpdateSSLInterCert(), -1);
    EXPECT_FALSE(FileExists(kWebNewCert));
    EXPECT_EQ(ReadFile("/root/secret"), "s3cret\n");
    struct stat st;
    ASSERT_EQ(lstat(kWebOldCert, &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST(StepWeb, AltPortSitesInheritRewriteRules)
{
    if (access(kBusybox, X_OK) != 0) {
        GTEST_SKIP() << kBusybox << " (package busybox) missing: the site files are not edited";
    }
    LayBusyboxSed();
    const struct {
        const char *szOld;
        const char *szNew;
    } cases[] = {
        {"<VirtualHost *:5005>\n    RewriteEngine on\n    RewriteRule ^/old /new\n</VirtualHost>\n",
         "<VirtualHost *:5005>\n    RewriteEngine on\nRewriteOptions Inherit\n    RewriteRule ^/old /new\n"
         "</VirtualHost>\n"},
        {"RewriteEngine on\nRewriteEngine on\n",
         "RewriteEngine on\nRewriteOptions Inherit\nRewriteEngine on\nRewriteOptions Inherit\n"},
        {"A\nRewriteEngine on", "A\nRewriteEngine on\nRewriteOptions Inherit"},
        {"RewriteEngine on\nRewriteOptions Inherit\nRewriteEngine on\nB\n",
         "RewriteEngine on\nRewriteOptions Inherit\nRewriteEngine on\nRewriteOptions Inherit\nB\n"},
        {"RewriteEngine off\n", "RewriteEngine off\n"},
    };
    for (const auto &c : cases) {
        WriteFile(kWebAltSite, c.szOld, 0644);
        WriteFile("/usr/orva/etc/sites-available/main.conf", c.szOld, 0644);
        EXPECT_EQ(UpdateApacheAltPortConf(), 0) << c.szOld;
        EXPECT_EQ(ReadFile(kWebAltSite), c.szNew) << c.szOld;
        EXPECT_EQ(UpdateApacheAltPortConf(), 0) << c.szOld;
        EXPECT_EQ(ReadFile(kWebAltSite), c.szNew) << c.szOld;
        EXPECT_EQ(ReadFile("/usr/orva/etc/sites-available/main.conf"), c.szOld);
    }
    // A link in the sites is not followed out of them.
    WriteFile("/root/elsewhere.alt_port", "RewriteEngine on\n", 0644);
    MkdirP("/usr/orva/etc/sites-enabled");
    ASSERT_EQ(symlink("/root/elsewhere.alt_port", "/usr/orva/etc/sites-enabled/x.alt_port.conf"), 0);
    EXPECT_EQ(UpdateApacheAltPortConf(), 0);
    EXPECT_EQ(ReadFile("/root/elsewhere.alt_port"), "RewriteEngine on\n");
}

TEST(StepWeb, AltPortSitesFolders)
{
    InstallFakeProgram(kBusybox);
    EXPECT_EQ(UpdateApacheAltPortConf(), 0);
    EXPECT_TRUE(FakeProgramCalls(kBusybox).empty());

    MkdirP("/usr/orva/etc/sites-enabled");
    EXPECT_EQ(UpdateApacheAltPortConf(), 0);
    std::vector<FakeCall> calls = FakeProgramCalls(kBusybox);
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_EQ(calls[0].argv.size(), 13u);
    EXPECT_EQ(std::vector<std::string>(calls[0].argv.begin(), calls[0].argv.begin() + 10),
              (std::vector<std::string>{kBusybox, "find", "/usr/orva/etc/sites-enabled", "-type", "f", "-name",
                                        "*.alt_port*", "-exec", "sed", "-i"}));
    EXPECT_EQ(calls[0].argv[11], "{}");
    EXPECT_EQ(calls[0].argv[12], "+");

    FakeProgram failing;
    failing.exitCode = 1;
    InstallFakeProgram(kBusybox, failing);
    MkdirP("/usr/orva/etc/sites-available");
    const size_t mark = SyslogMark();
    EXPECT_EQ(UpdateApacheAltPortConf(), -1);
    calls = FakeProgramCalls(kBusybox);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().argv[2], "/usr/orva/etc/sites-available");
    EXPECT_EQ(calls.back().argv[3], "/usr/orva/etc/sites-enabled");
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> Fail to UpdateApacheAltPortConf"));
}

TEST(StepWeb, AltPortSiteEditThatFailsIsAFailure)
{
    if (access(kBusybox, X_OK) != 0) {
        GTEST_SKIP() << kBusybox << " (package busybox) missing: the site files are not edited";
    }
    LayBusyboxSed();
    const struct {
        FkOp op;
        const char *szPattern;
        const char *szLeft;  // the site file afterwards
    } cases[] = {
        // sed's own rename of its output over the file.
        {FK_OP_RENAME, "/usr/orva/etc/sites-available/*", kWebOldAltSite},
        // sed's output beside the file, cut short at its close: sed still
        // renames it over the file; the text is put back.
        {FK_OP_FLUSH, "/usr/orva/etc/sites-available/webdav.alt_port.conf??????", kWebOldAltSite},
        // The edit is in place but not yet on the disk.
        {FK_OP_FSYNC, "/usr/orva/etc/sites-available/*", kWebConvertedAltSite},
        {FK_OP_FSYNC, "/usr/orva/etc/sites-available/", kWebConvertedAltSite},
    };
    for (const auto &c : cases) {
        WriteFile(kWebAltSite, kWebOldAltSite, 0644);
        const size_t mark = SyslogMark();
        FaultAdd(c.op, c.szPattern, 1, 5, 0);
        EXPECT_EQ(UpdateApacheAltPortConf(), -1) << c.szPattern;
        FaultClearAll();
        EXPECT_EQ(ReadFile(kWebAltSite), c.szLeft) << c.szPattern;
        EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> Fail to UpdateApacheAltPortConf"));
        EXPECT_EQ(UpdateApacheAltPortConf(), 0) << c.szPattern;
        EXPECT_EQ(ReadFile(kWebAltSite), kWebConvertedAltSite) << c.szPattern;
    }
}


