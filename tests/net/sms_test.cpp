// SMS notifications: settings, message text, rate limit and the provider
// request (the stand-in wget, or Debian's wget against a loopback listener).
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "http_harness.h"
#include "mail_fixture.h"
#include "net_harness.h"
#include "orva/base.h"
#include "orva/sms.h"
#include "sandbox/after_call_harness.h"
#include "sandbox/disk_harness.h"
#include "sandbox/harness.h"
#include "sandbox/planted_harness.h"
#include "sandbox/rename_probe_harness.h"
#include "sandbox/sleep_harness.h"

using namespace orvatest;
using namespace nettest;
using namespace mailtest;

namespace {

constexpr const char *kWget = "/usr/orva/bin/wget";
constexpr const char *kSurveillance = "/tmp/LastSmsTime.Surveillance";
constexpr const char *kManagement = "/tmp/LastSmsTime.Management";
constexpr const char *kPassword = "pw&7#Secret";        // '&' and '#' must not break the request
constexpr const char *kPasswordInUrl = "pw%267%23Secret";

std::string Stored(const char *szPlain)
{
    char szStored[256];
    EXPECT_NE(nullptr, OLIBCryptSzEncrypt(szPlain, szStored, sizeof(szStored)));
    return szStored;
}

// A regular file of root's with a single name, that only root can read.
::testing::AssertionResult RootsOwn(const char *szPath)
{
    struct stat st;
    if (lstat(szPath, &st) != 0) {
        return ::testing::AssertionFailure() << szPath << " missing";
    }
    if (!S_ISREG(st.st_mode) || st.st_uid != 0 || st.st_nlink != 1 || (st.st_mode & 07777) != 0600) {
        return ::testing::AssertionFailure() << szPath << std::oct << " mode 0" << st.st_mode << std::dec << " uid "
                                             << st.st_uid << " links " << st.st_nlink;
    }
    return ::testing::AssertionSuccess();
}

// The result of fn run by uid 1000 in a child, or -1.
int AsUser(int (*fn)())
{
    const pid_t pid = fork();
    if (pid == 0) {
        if (setgid(100) != 0 || setuid(1000) != 0) {
            _exit(255);
        }
        _exit(fn());
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

time_t Now()
{
    return time(nullptr);  // the stand-in clock
}

struct SmsConf {
    std::string enable = "yes";
    std::string interval = "0";
    std::string phone2code = "";
    std::string phone2num = "";
    std::string urlTemplate = "http://127.0.0.1/send?u=@@USER@@&p=@@PASS@@&t=@@TEXT@@&n=@@PHONE@@";
    std::string sepchar = "+";
    bool fPhone2num = true;
    bool fProvider = true;
};

class Sms : public ::testing::Test {
protected:
    void SetUp() override
    {
        HostAndClock();
        pListener = std::make_unique<HttpListener>();
        for (const char *szVar : {"http_proxy", "https_proxy", "no_proxy", "HTTP_PROXY", "HTTPS_PROXY", "NO_PROXY"}) {
            unsetenv(szVar);
        }
        WriteFile("/etc/orvainfo.conf", "maillang=\"enu\"\n");
        WriteFile("/etc.defaults/orvainfo.conf", "mailfrom=\"Company\"\n");
        WriteFile(kTemplate, "[DiskFull]\nCategory:Storage\nSubject: Disk full on %HOSTNAME%\n\nVolume 1\n");
        Conf(SmsConf());
        StandInWget();
    }
    void Conf(const SmsConf &c)
    {
        std::string text = "[orvasms]\n"
                           "sms_enable=\"" + c.enable + "\"\n"
                           "server=\"clickfast\"\n"
                           "user=\"u1\"\n"
                           "passwd=\"" + Stored(kPassword) + "\"\n"
                           "phone1code=\"1\"\n"
                           "phone1num=\"5550\"\n"
                           "phone2code=\"" + c.phone2code + "\"\n";
        if (c.fPhone2num) {
            text += "phone2num=\"" + c.phone2num + "\"\n";
        }
        text += "interval=\"" + c.interval + "\"\n";
        if (c.fProvider) {
            text += "[clickfast]\n"
                    "port=\"443\"\n"
                    "url=\"https://sms.example\"\n"
                    "template=\"" + c.urlTemplate + "\"\n"
                    "sepchar=\"" + c.sepchar + "\"\n"
                    "needssl=\"yes\"\n";
        }
        WriteFile(ORVA_SMS_CONF, text);
    }
    void StandInWget(const FakeProgram &cfg = FakeProgram())
    {
        InstallFakeProgram(kWget, cfg);
    }
    void RealWget()
    {
        WriteFile(kWget, ReadFile("/usr/bin/wget"), 0755);
    }
    // The URLs the stand-in wget read on its standard input.
    std::vector<std::string> Urls()
    {
        std::vector<std::string> urls;
        for (const FakeCall &call : FakeProgramCalls(kWget)) {
            EXPECT_EQ((std::vector<std::string>{"wget", "-O", "-", "-i", "-", "-T", "10", "-t", "2"}), call.argv);
            std::string url = call.stdinData;
            if (!url.empty() && url.back() == '\n') {
                url.pop_back();
            }
            urls.push_back(url);
        }
        return urls;
    }
    void Send(const char *szTag = "DiskFull", int category = 0, int mode = 1)
    {
        ORVASmsSendMessage(szTag, nullptr, nullptr, category, mode);
    }
    std::unique_ptr<HttpListener> pListener;
};

const std::string kUrlOne =
    std::string("http://127.0.0.1/send?u=u1&p=") + kPasswordInUrl + "&t=Disk+full+on+box7&n=%2B15550";

TEST_F(Sms, IntervalCheck)
{
    EXPECT_EQ(0, ORVASmsIntervalCheck(0, 10, 0));
    EXPECT_FALSE(FileExists(kSurveillance));
    EXPECT_EQ(0, ORVASmsIntervalCheck(1, 10, 0));
    EXPECT_EQ(std::to_string(Now()), ReadFile(kSurveillance));
    EXPECT_TRUE(RootsOwn(kSurveillance));

    WriteFile(kSurveillance, std::to_string(Now() - 599), 0600);
    EXPECT_EQ(-1, ORVASmsIntervalCheck(1, 10, 0));
    EXPECT_EQ(std::to_string(Now() - 599), ReadFile(kSurveillance));
    // The other category keeps its own time.
    EXPECT_EQ(0, ORVASmsIntervalCheck(1, 10, 1));
    EXPECT_EQ(std::to_string(Now()), ReadFile(kManagement));
    WriteFile(kSurveillance, std::to_string(Now() - 601), 0600);
    EXPECT_EQ(0, ORVASmsIntervalCheck(1, 10, 0));
    EXPECT_EQ(std::to_string(Now()), ReadFile(kSurveillance));
    EXPECT_EQ(-1, ORVASmsIntervalCheck(1, 10, 2));

    // Whatever else stands at the name is never followed nor kept: it goes,
    // and the message is sent as if no file had been there.
    for (int category : {0, 1}) {
        const char *szPath = category == 0 ? kSurveillance : kManagement;
        for (Plant plant : {Plant::kLink, Plant::kDanglingLink, Plant::kHardLink, Plant::kForeignFile, Plant::kFifo,
                            Plant::kZeroLink}) {
            SCOPED_TRACE(std::string(szPath) + ": " + PlantName(plant));
            unlink(szPath);
            Planted planted(szPath, plant, "9999999999\n");
            EXPECT_EQ(0, ORVASmsIntervalCheck(1, 10, category));
            EXPECT_TRUE(planted.Untouched());
            EXPECT_EQ(std::to_string(Now()), ReadFile(szPath));
            EXPECT_TRUE(RootsOwn(szPath));
        }
    }
}

// A folder at the name, whoever's, holding a file, a folder and a link to
// root's folder: taken away with what it holds, never through the link,
// and root's own file made, so the check lets the message through.
TEST_F(Sms, FolderAtTheRateFileName)
{
    // Root's folder the planted links lead to, at a name no user could
    // have planted a link at first.
    const std::string roots = ReplacementPath("/tmp", "roots");
    WriteFile(roots + "/kept", "kept\n", 0600);
    for (int category : {0, 1}) {
        const char *szPath = category == 0 ? kSurveillance : kManagement;
        for (DirPlant plant : HostileDirPlants()) {
            SCOPED_TRACE(std::string(szPath) + ": " + DirPlantName(plant));
            PlantedDir planted(szPath, plant);
            if (plant != DirPlant::kLink) {
                const std::string away = std::string(szPath) + "/sub/away";
                WriteFile(std::string(szPath) + "/sub/more", "more\n", 0644, 1000, 100);
                ASSERT_EQ(0, symlink(roots.c_str(), away.c_str()));
                ASSERT_EQ(0, lchown(away.c_str(), 1000, 100));
            }
            EXPECT_EQ(0, ORVASmsIntervalCheck(1, 10, category));
            EXPECT_TRUE(RootsOwn(szPath));
            EXPECT_EQ(std::to_string(Now()), ReadFile(szPath));
            if (plant == DirPlant::kLink) {
                EXPECT_TRUE(planted.Untouched());
            }
            EXPECT_EQ("kept\n", ReadFile(roots + "/kept"));
        }
    }
}

// A name planted again as the file is made is taken away again.
TEST_F(Sms, RateFileNamePlantedAgain)
{
    Planted planted(kSurveillance, Plant::kLink);
    const std::string again = ReplacementPath("/tmp", "again");
    ASSERT_EQ(0, symlink("/etc/cron.d/again", again.c_str()));
    ASSERT_EQ(0, lchown(again.c_str(), 1000, 100));
    RenameAfterNextOpen(kSurveillance, again);
    EXPECT_EQ(0, ORVASmsIntervalCheck(1, 10, 0));
    struct stat st;
    EXPECT_NE(0, lstat(again.c_str(), &st)) << "not planted again";
    EXPECT_TRUE(RootsOwn(kSurveillance));
    EXPECT_EQ(std::to_string(Now()), ReadFile(kSurveillance));
    EXPECT_TRUE(planted.Untouched());
    EXPECT_FALSE(FileExists("/etc/cron.d/again"));
}

// A chain of folders deeper than a daemon's open-file limit, its path
// longer than PATH_MAX, at either name: taken away, root's file made, the
// message sent; root's folder a link inside leads to untouched.
TEST(SmsRateFile, DeepTreeAtTheNameIsTakenAway)
{
    SetWallClock(1709629507);
    const std::string roots = ReplacementPath("/tmp", "roots");
    WriteFile(roots + "/kept", "kept\n", 0600);
    for (int category : {0, 1}) {
        const char *szPath = category == 0 ? kSurveillance : kManagement;
        SCOPED_TRACE(szPath);
        PlantDeepChain(szPath, 1500, 20, roots);
        EXPECT_EQ(0, WithFileLimit(1024, [category] { return ORVASmsIntervalCheck(1, 10, category); }));
        EXPECT_TRUE(RootsOwn(szPath));
        EXPECT_EQ(std::to_string(Now()), ReadFile(szPath));
        EXPECT_EQ("kept\n", ReadFile(roots + "/kept"));
        EXPECT_EQ(NamesStartingWith("/tmp", std::string(szPath).substr(5)),
                  std::vector<std::string>{std::string(szPath).substr(5)});
    }
}

// Eight checks at once meet a user's folder at the name: one sends, and
// root's file stands there.
TEST(SmsRateFile, ChecksAtOnceMeetingAPlantedFolderSendOnce)
{
    for (int round = 0; round < 20; round++) {
        SCOPED_TRACE("round " + std::to_string(round));
        PlantedDir planted(kManagement, DirPlant::kForeignOpen);
        const std::vector<int> results = AtOnce(8, [](int) { return ORVASmsIntervalCheck(1, 10, 1); });
        EXPECT_EQ(1, std::count(results.begin(), results.end(), 0));
        EXPECT_EQ(7, std::count(results.begin(), results.end(), -1));
        EXPECT_TRUE(RootsOwn(kManagement));
        EXPECT_EQ(NamesStartingWith("/tmp", "LastSmsTime.Management"),
                  std::vector<std::string>{"LastSmsTime.Management"});
    }
}

// Without the lock of the makers and takers of fixed names no check takes
// a user's folder away, so none can send beside another: all answer -1;
// with nothing planted one of eight sends, as with the lock.
TEST(SmsRateFile, WithoutTheLockNothingIsTakenAway)
{
    for (const LockFault &fault : LockFaults()) {
        SCOPED_TRACE(fault.szName);
        LayLockFault(fault);
        // Each caller without the lock refuses on its own, whatever the others
        // do: a few rounds show it.
        for (int round = 0; round < 3; round++) {
            SCOPED_TRACE("round " + std::to_string(round));
            {
                PlantedDir planted(kManagement, DirPlant::kForeignOpen);
                const std::vector<int> results = AtOnce(8, [](int) { return ORVASmsIntervalCheck(1, 10, 1); });
                EXPECT_EQ(results, std::vector<int>(8, -1));
                EXPECT_TRUE(planted.Untouched());
                EXPECT_EQ(NamesStartingWith("/tmp", "LastSmsTime.Management"),
                          std::vector<std::string>{"LastSmsTime.Management"});
            }
            RunProgram({"/bin/rm", "-rf", kManagement});
            const std::vector<int> results = AtOnce(8, [](int) { return ORVASmsIntervalCheck(1, 10, 1); });
            EXPECT_EQ(1, std::count(results.begin(), results.end(), 0));
            EXPECT_EQ(7, std::count(results.begin(), results.end(), -1));
            EXPECT_TRUE(RootsOwn(kManagement));
        }
        FaultClearAll();
    }
}

// A user who keeps writing into the tree he planted at the name, through
// descriptors opened before it was taken away: the check sends while he
// writes, and root's file stands at the name.
TEST(SmsRateFile, UserWritingIntoTheTreeHoldsNoCheck)
{
    FeedingUser user(kManagement);
    const size_t mark = SyslogMark();
    EXPECT_EQ(0, ORVASmsIntervalCheck(1, 10, 1));
    EXPECT_TRUE(user.Writing());
    user.Stop();
    EXPECT_TRUE(RootsOwn(kManagement));
    EXPECT_TRUE(NothingOrRootsLeftover(kManagement, mark));
}

class SmsRateFileOn : public ::testing::TestWithParam<std::string> {};
INSTANTIATE_TEST_SUITE_P(FileSystems, SmsRateFileOn, ::testing::Values("tmpfs", "ext4", "btrfs"),
                         [](const auto &info) { return info.param; });

// A user feeding the folder he planted at the name from before, once root
// is removing inside it (2,000 files made before root goes on, past the
// 1,024 names of margin): root removes no more names than it counted and
// the margin, and the check sends with root's file at the name (or fails),
// in the root's "/tmp" (tmpfs) and on a "/tmp" of ext4 and of btrfs.
TEST_P(SmsRateFileOn, UserFeedingTheFolderBeingEmptiedGetsNoMoreThanHisNames)
{
    const std::string missing = GetParam() == "tmpfs" ? "" : MountScratchFs(GetParam(), "/tmp");
    if (!missing.empty()) {
        GTEST_SKIP() << "missing " << missing;
    }
    FedFolder fed(kManagement, 20000, FedFolder::kFeeding, 2000);
    const int ret = ORVASmsIntervalCheck(1, 10, 1);
    EXPECT_TRUE(AfterCallActed());
    const long made = fed.Stop();
    const long removed = fed.Planted() + made - NamesLeftBeside(kManagement);
    EXPECT_GE(made, 2000);
    EXPECT_LE(removed, MostNamesRemoved(fed.Planted())) << made << " made";
    if (ret == 0) {
        EXPECT_TRUE(RootsOwn(kManagement));
    } else {
        EXPECT_EQ(ret, -1);
    }
}

// A lock held on the rate file answers every later check -1: no user may
// open it, nor keep a descriptor of an older file others could read.
TEST_F(Sms, UsersCannotHoldTheRateFile)
{
    ASSERT_EQ(0, ORVASmsIntervalCheck(1, 10, 0));
    ASSERT_TRUE(RootsOwn(kSurveillance));
    EXPECT_EQ(EACCES, AsUser([] { return open(kSurveillance, O_RDONLY | O_NONBLOCK) < 0 ? errno : 0; }));

    // Root's file as older code left it, a user's lock held on it.
    ASSERT_EQ(0, unlink(kSurveillance));
    WriteFile(kSurveillance, std::to_string(Now() - 601), 0644);
    int toChild[2];
    int fromChild[2];
    ASSERT_EQ(0, pipe(toChild));
    ASSERT_EQ(0, pipe(fromChild));
    const pid_t pid = fork();
    if (pid == 0) {
        close(toChild[1]);
        close(fromChild[0]);
        char c = 0;
        if (setgid(100) != 0 || setuid(1000) != 0) {
            _exit(2);
        }
        const int fd = open(kSurveillance, O_RDONLY);
        if (fd < 0 || flock(fd, LOCK_EX) != 0 || write(fromChild[1], "L", 1) != 1) {
            _exit(3);
        }
        _exit(read(toChild[0], &c, 1) == 0 ? 0 : 4);
    }
    close(toChild[0]);
    close(fromChild[1]);
    char c = 0;
    ASSERT_EQ(1, read(fromChild[0], &c, 1)) << "the user could not lock the file";
    EXPECT_EQ(0, ORVASmsIntervalCheck(1, 10, 0));
    EXPECT_EQ(std::to_string(Now()), ReadFile(kSurveillance));
    EXPECT_TRUE(RootsOwn(kSurveillance));
    close(toChild[1]);
    close(fromChild[0]);
    int status = -1;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    EXPECT_EQ(0, status);
}

TEST_F(Sms, EightProcessesOneRequest)
{
    RealWget();
    SmsConf c;
    c.interval = "10";
    c.urlTemplate = "http://127.0.0.1:" + std::to_string(pListener->Port()) +
                    "/send?u=@@USER@@&p=@@PASS@@&t=@@TEXT@@&n=@@PHONE@@";
    Conf(c);
    size_t nSeen = 0;
    for (bool fOldFile : {false, true}) {
        unlink(kSurveillance);
        if (fOldFile) {
            WriteFile(kSurveillance, std::to_string(Now() - 3600));
        }
        std::vector<pid_t> pids;
        for (int i = 0; i < 8; ++i) {
            pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                ORVASmsSendMessage("DiskFull", nullptr, nullptr, 0, 1);
                _exit(0);
            }
            pids.push_back(pid);
        }
        for (pid_t pid : pids) {
            int ws = 0;
            ASSERT_EQ(pid, waitpid(pid, &ws, 0));
            EXPECT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == 0);
        }
        nSeen++;
        EXPECT_EQ(nSeen, pListener->Requests(nSeen + 1, 1000).size()) << fOldFile;
        EXPECT_EQ(std::to_string(Now()), ReadFile(kSurveillance));
    }
}

TEST_F(Sms, PhoneForms)
{
    SmsConf c;
    c.phone2code = "44";
    c.phone2num = "777";
    c.urlTemplate = "http://127.0.0.1/s?n=@@PHONE@@&u=@@USER@@&p=@@PASS@@&t=@@TEXT@@";
    Conf(c);
    struct Case {
        int mode;
        const char *szKeys;   // prefix keys of /etc/orvainfo.conf
        const char *szPhone1;
        const char *szPhone2;
    } rgCases[] = {
        {0, "", "15550", "44777"},
        {0, "sms_phone1_prefix=\"\"\n", "15550", "44777"},
        {1, "", "%2B15550", "%2B44777"},
        {1, "sms_phone1_prefix=\"\"\nsms_phone2_prefix=\"\"\n", "%2B15550", "%2B44777"},
        {2, "", "%2B15550", "%2B44777"},
        {2, "sms_phone1_prefix=\"\"\n", "15550", "%2B44777"},
        {2, "sms_phone2_prefix=\"\"\n", "%2B15550", "44777"},
        {2, "sms_phone1_prefix=\"+\"\nsms_phone2_prefix=\"00\"\n", "%2B15550", "%2B44777"},
    };
    size_t n = 0;
    for (const Case &cs : rgCases) {
        WriteFile("/etc/orvainfo.conf", std::string("maillang=\"enu\"\n") + cs.szKeys);
        Send("DiskFull", 0, cs.mode);
        std::vector<std::string> urls = Urls();
        ASSERT_EQ(n + 2, urls.size()) << cs.mode << " " << cs.szKeys;
        const std::string tail = std::string("&u=u1&p=") + kPasswordInUrl + "&t=Disk+full+on+box7";
        EXPECT_EQ(std::string("http://127.0.0.1/s?n=") + cs.szPhone1 + tail, urls[n]) << cs.mode << " " << cs.szKeys;
        EXPECT_EQ(std::string("http://127.0.0.1/s?n=") + cs.szPhone2 + tail, urls[n + 1])
            << cs.mode << " " << cs.szKeys;
        n += 2;
    }
    // The "plus prefix" variant is mode 1.
    WriteFile("/etc/orvainfo.conf", "sms_phone1_prefix=\"\"\n");
    ORVASmsSendMessagePlusPrefix("DiskFull", nullptr, nullptr, 0);
    EXPECT_EQ(0u, Urls()[n].find("http://127.0.0.1/s?n=%2B15550&"));
}

TEST_F(Sms, MessageText)
{
    char szText[1024];
    WriteFile(kTemplate, "[T]\nCategory:Storage\nSubject: Disk full\nbody line\nSubject: on %HOSTNAME%\n[U]\n"
                         "Subject: other\n");
    ASSERT_EQ(0, ORVASmsReadByTagAndConvert("enu", "T", "+", szText, sizeof(szText), nullptr, nullptr));
    EXPECT_STREQ("Disk+fullon+box7", szText);
    ASSERT_EQ(0, ORVASmsReadByTagAndConvert("enu", "T", " ", szText, sizeof(szText), nullptr, nullptr));
    EXPECT_STREQ("Disk fullon box7", szText);
    // Cut at the buffer.
    WriteFile(kTemplate, "[T]\nSubject: " + std::string(1500, 'a') + "\n");
    ASSERT_EQ(0, ORVASmsReadByTagAndConvert("enu", "T", "+", szText, sizeof(szText), nullptr, nullptr));
    EXPECT_EQ(std::string(1023, 'a'), szText);
    // Always the English template; the notification folder without language.
    WriteFile("/usr/orva/orvaman/webman/texts/ger/mails", "[T]\nSubject: Platte voll\n");
    WriteFile("/usr/orva/etc/notification/mails", "[T]\nSubject: notified\n");
    ASSERT_EQ(0, ORVASmsReadByTagAndConvert("ger", "T", "+", szText, sizeof(szText), nullptr, nullptr));
    EXPECT_EQ(std::string(1023, 'a'), szText);
    ASSERT_EQ(0, ORVASmsReadByTagAndConvert("ger", "T", "+", szText, sizeof(szText), nullptr,
                                            "/usr/orva/etc/notification/"));
    EXPECT_STREQ("notified", szText);
    EXPECT_EQ(-1, ORVASmsReadByTagAndConvert("enu", "NoSuchTag", "+", szText, sizeof(szText), nullptr, nullptr));
    EXPECT_EQ(std::vector<std::string>{}, WorkFilesLeft());
    glob_t g;
    EXPECT_NE(0, glob("/tmp/tempSMS*", 0, nullptr, &g));
    globfree(&g);
}

TEST_F(Sms, LanguageAndMissingTag)
{
    WriteFile("/etc/orvainfo.conf", "maillang=\"ger\"\n");
    WriteFile("/usr/orva/orvaman/webman/texts/ger/mails", "[DiskFull]\nSubject: Platte voll\n");
    Send();
    EXPECT_EQ((std::vector<std::string>{kUrlOne}), Urls());
    size_t m = SyslogMark();
    Send("NoSuchTag");
    EXPECT_EQ(1u, Urls().size());
    EXPECT_TRUE(SyslogHas(m, "sms_send_message:<digits> Failed to get SMS message content."));
}

TEST_F(Sms, UrlTemplates)
{
    struct Case {
        std::string urlTemplate;
        std::string phone2num;
        std::vector<std::string> expected;
    } rgCases[] = {
        {"http://127.0.0.1/send?u=@@USER@@&t=@@TEXT@@&n=@@PHONE@@", "", {}},
        {"http://127.0.0.1/send?u=@@USER@@&p=@@PASS@@&t=@@TEXT@@&n=@@PHONE@@&x=" + std::string(2000, 'x'), "", {}},
        {"http://127.0.0.1/send?u=@@USER@@&p=@@PASS@@&t=@@TEXT@@&n=@@PHONE@@", "", {kUrlOne}},
        {"http://127.0.0.1/send?u=@@USER@@&p=@@PASS@@&t=@@TEXT@@&n=@@PHONE@@", "888",
         {kUrlOne, std::string("http://127.0.0.1/send?u=u1&p=") + kPasswordInUrl + "&t=Disk+full+on+box7&n=%2B2888"}},
    };
    for (const Case &c : rgCases) {
        StandInWget();
        SmsConf conf;
        conf.urlTemplate = c.urlTemplate;
        conf.phone2code = c.phone2num.empty() ? "" : "2";
        conf.phone2num = c.phone2num;
        Conf(conf);
        size_t m = SyslogMark();
        Send();
        EXPECT_EQ(c.expected, Urls()) << c.urlTemplate.substr(0, 80);
        EXPECT_EQ(c.expected.empty(), SyslogHas(m, "sms_send_message:<digits> Failed to replace URL template."));
    }
}

// The URL template and the separator reach wget's input as they are: a line
// break there is refused before the time is recorded or a request made.
TEST_F(Sms, LineBreaksInTemplateOrSeparatorSendNothing)
{
    const std::string kGood = "http://127.0.0.1/send?u=@@USER@@&p=@@PASS@@&t=@@TEXT@@&n=@@PHONE@@";
    ORVASMS base;
    SmsConf conf;
    conf.interval = "10";
    Conf(conf);
    ASSERT_EQ(0, ORVASmsGet(&base));
    struct Case {
        std::string urlTemplate;
        std::string sep;
    } const cases[] = {
        {kGood + "\nhttp://evil.test/?p=@@PASS@@\nhttp://other.test/", "+"},
        {kGood + "\rx", "+"},
        {kGood, "+\nhttp://evil.test/"},
        {kGood, "\r"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.urlTemplate + " / " + c.sep);
        ORVASMS sms = base;
        std::string urlTemplate = c.urlTemplate;
        std::string sep = c.sep;
        sms.szUrlTemplate = urlTemplate.data();
        sms.szSepChar = sep.data();
        size_t m = SyslogMark();
        ORVASmsSendMessage("DiskFull", nullptr, &sms, 0, 1);
        EXPECT_TRUE(SyslogHas(m, "sms_send_message:<digits> Failed to replace URL template."));
        EXPECT_EQ(std::vector<std::string>{}, Urls());
        EXPECT_FALSE(FileExists(kSurveillance));
    }
    ORVASmsFree(&base);
    // The same read from the settings file.
    conf.sepchar = "+\rhttp://evil.test/";
    Conf(conf);
    Send();
    EXPECT_EQ(std::vector<std::string>{}, Urls());
    EXPECT_FALSE(FileExists(kSurveillance));
}

TEST_F(Sms, Settings)
{
    EXPECT_EQ(1, ORVASmsIsEnabled());
    SmsConf c;
    c.fPhone2num = false;
    Conf(c);
    size_t m = SyslogMark();
    EXPECT_EQ(0, ORVASmsIsEnabled());
    EXPECT_TRUE(SyslogHas(m, "sms_conf_get:<digits> Fail to get key [phone2num] from /usr/orva/etc/orvasms.conf"));
    Send();
    EXPECT_EQ(0u, Urls().size());

    c = SmsConf();
    c.enable = "YES";
    Conf(c);
    EXPECT_EQ(0, ORVASmsIsEnabled());

    c = SmsConf();
    c.fProvider = false;
    Conf(c);
    ORVASMS sms;
    EXPECT_EQ(-1, ORVASmsGet(&sms));

    c = SmsConf();
    c.interval = "15";
    c.phone2code = "2";
    c.phone2num = "888";
    Conf(c);
    ASSERT_EQ(0, ORVASmsGet(&sms));
    EXPECT_STREQ("clickfast", sms.szProvider);
    EXPECT_STREQ(kPassword, sms.szPassword);
    EXPECT_STREQ("15550", sms.szPhone1);
    EXPECT_STREQ("2888", sms.szPhone2);
    EXPECT_EQ(443, sms.port);
    EXPECT_EQ(1, sms.fSSL);
    EXPECT_EQ(15, sms.interval);
    EXPECT_EQ(1, sms.fRateLimit);
    EXPECT_EQ(nullptr, sms.szTemplateDir);
    ASSERT_EQ(0, ORVASmsTemplateDirSet(&sms, "/tmp/tpl/"));
    ORVASMS copy;
    ASSERT_EQ(0, ORVASmsDup(&copy, &sms));
    ORVASmsFree(&sms);
    EXPECT_EQ(nullptr, sms.szPassword);
    for (const char *sz : {copy.szProvider, copy.szUrlTemplate, copy.szSepChar, copy.szUser, copy.szPassword,
                           copy.szPhone1, copy.szPhone2, copy.szTemplateDir}) {
        ASSERT_NE(nullptr, sz);
    }
    EXPECT_STREQ("/tmp/tpl/", copy.szTemplateDir);
    EXPECT_STREQ("+", copy.szSepChar);
    EXPECT_STREQ(kPassword, copy.szPassword);
    EXPECT_EQ(15, copy.interval);
    ORVASmsFree(&copy);
    EXPECT_EQ(-1, ORVASmsDup(nullptr, &copy));

    // A stored password that does not unscramble, or into more than 24
    // characters: SMS counts as off.
    const std::string good = ReadFile(ORVA_SMS_CONF);
    for (const std::string &stored : {std::string("%%%"), Stored(std::string(25, 'p').c_str())}) {
        std::string text = good;
        size_t pos = text.find("passwd=\"");
        text.replace(pos, text.find('\n', pos) - pos, "passwd=\"" + stored + "\"");
        WriteFile(ORVA_SMS_CONF, text);
        EXPECT_EQ(nullptr, ORVASmsConfGet()) << stored;
        EXPECT_EQ(0, ORVASmsIsEnabled()) << stored;
    }
    WriteFile(ORVA_SMS_CONF, good);
    ORVASMSCONF *pConf = ORVASmsConfGet();
    ASSERT_NE(nullptr, pConf);
    EXPECT_STREQ(kPassword, pConf->szPassword);
    EXPECT_EQ(15, pConf->interval);
    EXPECT_STREQ("888", pConf->szPhone2Num);
    ORVASmsConfFree(pConf);
}

TEST_F(Sms, EndToEndWithWget)
{
    RealWget();
    SmsConf c;
    c.urlTemplate = "http://127.0.0.1:" + std::to_string(pListener->Port()) +
                    "/send?u=@@USER@@&p=@@PASS@@&t=@@TEXT@@&n=@@PHONE@@";
    Conf(c);
    Send();
    EXPECT_EQ((std::vector<std::string>{std::string("/send?u=u1&p=") + kPasswordInUrl +
                                        "&t=Disk+full+on+box7&n=%2B15550"}),
              pListener->Targets(1));
}

TEST_F(Sms, SecretsStayOffCommandLinesAndLogs)
{
    SmsConf c;
    c.phone2code = "2";
    c.phone2num = "888";
    Conf(c);
    size_t m = SyslogMark();
    Send();
    std::vector<FakeCall> calls = FakeProgramCalls(kWget);
    ASSERT_EQ(2u, calls.size());
    for (const FakeCall &call : calls) {
        for (const std::string &arg : call.argv) {
            EXPECT_EQ(std::string::npos, arg.find(kPasswordInUrl)) << arg;
            EXPECT_EQ(std::string::npos, arg.find(kPassword)) << arg;
        }
        EXPECT_NE(std::string::npos, call.stdinData.find(kPasswordInUrl));
    }
    for (const std::string &text : SyslogTextsSince(m)) {
        EXPECT_EQ(std::string::npos, text.find(kPasswordInUrl)) << text;
        EXPECT_EQ(std::string::npos, text.find(kPassword)) << text;
    }
    EXPECT_TRUE(SyslogHas(m, "sms_send_message:<digits> 1st phone cmd: <any>p=********&<any>"));
    EXPECT_TRUE(SyslogHas(m, "sms_send_message:<digits> 2nd phone cmd: <any>p=********&<any>"));
}

TEST_F(Sms, WithoutBlock)
{
    // The stand-in wget lists the fds of the background process (its parent).
    FakeProgram cfg;
    cfg.script = "pp=$(awk '/^PPid/{print $2}' /proc/$PPID/status); ls -l /proc/$pp/fd > /tmp/bgfds.tmp 2>&1; "
                 "mv /tmp/bgfds.tmp /tmp/bgfds";
    StandInWget(cfg);
    ASSERT_EQ(0, OLIBCFileLock(ORVA_LOCK_ORVAINFO | ORVA_LOCK_EX | ORVA_LOCK_NB, 5));
    // The background process is held at its start until the call is back:
    // the caller has slept for nothing and wget has not run yet, whatever
    // the machine's speed.
    SleepHold(true);
    ORVASmsSendMessageWithoutBlock("DiskFull", nullptr, nullptr, 0, 0);
    const std::vector<SkippedSleep> sleeps = SkippedSleeps();
    const size_t ran = FakeProgramCalls(kWget).size();
    SleepHold(false);
    for (const SkippedSleep &sleep : sleeps) {
        EXPECT_NE(getpid(), sleep.pid) << "the caller slept " << sleep.ms << " ms";
    }
    EXPECT_EQ(0u, ran);
    ORVASmsSendMessageWithoutBlock(nullptr, nullptr, nullptr, 0, 0);
    ORVASmsSendMessageWithoutBlockPlusPrefix("", nullptr, nullptr, 0);
    for (int i = 0; i < 200 && !FileExists("/tmp/bgfds"); ++i) {
        usleep(50000);
    }
    ASSERT_TRUE(FileExists("/tmp/bgfds"));
    std::string fds = ReadFile("/tmp/bgfds");
    EXPECT_EQ(std::string::npos, fds.find("/tmp/lock/")) << fds;
    usleep(300000);
    std::vector<FakeCall> calls = FakeProgramCalls(kWget);
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(std::string("http://127.0.0.1/send?u=u1&p=") + kPasswordInUrl + "&t=Disk+full+on+box7&n=15550\n",
              calls[0].stdinData);
    EXPECT_EQ(0, OLIBCFileUnlock(ORVA_LOCK_ORVAINFO));
}

}  // namespace
