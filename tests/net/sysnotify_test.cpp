// Notification dispatch: the filter, the template reader and the channels
// (desktop tool, mail through the stand-in mail library, SMS through a
// stand-in wget, push through a stand-in curl).
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "mail_fixture.h"
#include "orva/base.h"
#include "orva/notify.h"
#include "orva/sms.h"
#include "push_harness.h"
#include "sandbox/flash_harness.h"
#include "sandbox/harness.h"

using namespace orvatest;

namespace {

// MailLoaded looks in this file for the word "load", which shows that a dispatch got as far as the
// mail library.
constexpr const char *kStandinRecord = "/.sandbox/smtp_standin.log";
constexpr const char *kWget = "/usr/orva/bin/wget";

// A return of -1 goes with a missing section header, while a section without a Subject line still
// returns 0 with both texts empty. Body lines count only once a Subject has been seen, which is
// why "[A]\nbody\n" gives an empty body.
TEST(NotifyTemplate, Sections)
{
    // Traced for "later subject replaces": "Subject: one" sets the subject, "x" starts the body,
    // "Subject: two" overwrites the subject without entering the body or clearing it, and "y" is
    // added, giving "two" and "x\ny\n". The first case also shows that spaces and the CR at the
    // end of a subject are trimmed.
    const struct {
        const char *name;
        const char *text;
        const char *tag;
        int ret;
        const char *subject;
        const char *body;
    } cases[] = {
        {"body before subject left out", "[DiskFull]\nearly\nSubject: Disk full  \r\nline 1\nline 2\n", "DiskFull", 0,
         "Disk full", "line 1\nline 2\n"},
        {"later subject replaces", "[A]\nSubject: one\nx\nSubject: two\ny\n", "A", 0, "two", "x\ny\n"},
        {"next section ends", "[A]\nSubject: s\nx\n[B]\nSubject: t\ny\n", "A", 0, "s", "x\n"},
        {"subject after a prefix", "[A]\nCategory Subject: mid\n", "A", 0, "mid", ""},
        {"other sections skipped", "[B]\nSubject: t\n[A]\nSubject: s\n", "A", 0, "s", ""},
        {"header cut at last bracket", "[A]x]\nSubject: s\n", "A]x", 0, "s", ""},
        {"missing section", "[B]\nSubject: t\n", "A", -1, "", ""},
        {"section without subject", "[A]\nbody\n", "A", 0, "", ""},
    };
    for (const auto &c : cases) {
        WriteFile("/tmp/mails", c.text);
        // Left unset on purpose of the check: the "missing section" case expects two empty
        // strings, so the reader has to terminate both buffers even when it returns -1.
        char szSubject[64], szBody[64];
        EXPECT_EQ(c.ret, ORVASysNotifyGetNotificationContent("/tmp/mails", c.tag, szSubject, sizeof(szSubject), szBody,
                                                             sizeof(szBody)))
            << c.name;
        EXPECT_STREQ(c.subject, szSubject) << c.name;
        EXPECT_STREQ(c.body, szBody) << c.name;
    }
}

TEST(NotifyTemplate, CutToTheBuffersAndBadArguments)
{
    WriteFile("/tmp/mails", "[A]\nSubject: 0123456789\nabcdefghij\nklm\n");
    // Five bytes hold "0123" and the ending zero, eight hold "abcdefg" and the zero. Cutting is
    // not an error, so the call still returns 0.
    char szSubject[5], szBody[8];
    EXPECT_EQ(0, ORVASysNotifyGetNotificationContent("/tmp/mails", "A", szSubject, sizeof(szSubject), szBody,
                                                     sizeof(szBody)));
    EXPECT_STREQ("0123", szSubject);
    EXPECT_STREQ("abcdefg", szBody);
    // The mark is taken before the call, so a line logged earlier cannot satisfy the check below.
    size_t m = SyslogMark();
    EXPECT_EQ(-1, ORVASysNotifyGetNotificationContent(nullptr, "A", szSubject, 5, szBody, 8));
    EXPECT_TRUE(SyslogHas(m, "sysnotify_get_notification_content (<digits>) bad parameter."));
    // A file that cannot be opened gives the same -1 as a missing section, so a caller cannot tell
    // the two apart by the return value.
    EXPECT_EQ(-1, ORVASysNotifyGetNotificationContent("/tmp/none", "A", szSubject, 5, szBody, 8));
}

// A tag that is missing from the filter file, or null, counts as not allowed: the answer is 0, not
// a default of 1.
TEST(NotifyFilter, SubstringOfTheTagsValue)
{
    WriteFile("/tmp/filter", "DiskFull=\"mail,mobile\"\nOther=\"sms\"\n");
    const struct {
        const char *tag;
        const char *word;
        int allowed;
    } cases[] = {{"DiskFull", "mail", 1}, {"DiskFull", "mobile", 1}, {"DiskFull", "sms", 0},
                 {"Missing", "mail", 0},  {"Other", "sms", 1}};
    for (const auto &c : cases) {
        EXPECT_EQ(c.allowed, ORVASysNotifyFilterCheckFile(c.tag, c.word, "/tmp/filter")) << c.tag << " " << c.word;
    }
    EXPECT_EQ(0, ORVASysNotifyFilterCheckFile(nullptr, "mail", "/tmp/filter"));
}

TEST(NotifyFilter, MissingDefaultFileIsMadeBeforeTheRead)
{
    MkdirP(ORVA_NOTIFY_DIR);
    FakeProgram sync;
    sync.script = "printf 'DiskFull=\"mobile\"\\n' > " + std::string(ORVA_NOTIFY_FILTER);
    InstallFakeProgram(ORVA_NOTIFY_SYNC_TOOL, sync);
    EXPECT_EQ(1, ORVASysNotifyFilterCheck("DiskFull", "mobile"));
    std::vector<FakeCall> calls = FakeProgramCalls(ORVA_NOTIFY_SYNC_TOOL);
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ("--sync_setting", calls[0].argv.at(1));
    // Present now: not run again.
    EXPECT_EQ(0, ORVASysNotifyFilterCheck("DiskFull", "mail"));
    EXPECT_EQ(1u, FakeProgramCalls(ORVA_NOTIFY_SYNC_TOOL).size());
}

class Dispatch : public ::testing::Test {
protected:
    void SetUp() override
    {
        mailtest::HostAndClock();
        WriteFile("/lib/liborvasmtp.so", ReadFile(ORVA_TEST_SMTP_STANDIN), 0755);
        WriteFile(mailtest::kTemplate, mailtest::kSection);
        WriteFile("/etc.defaults/orvainfo.conf", "mailfrom=\"Company\"\n");
        // An empty custom serial makes the device token come from orva_serial.
        KernelFile("orva_custom_serial", "\n");
        KernelFile("orva_serial", "Q123456789\n");
        Sms("no");
        InstallFakeProgram(ORVA_NOTIFY_DESKTOP_TOOL);
        InstallFakeProgram(ORVA_PUSH_CURL);
        InstallFakeProgram(kWget);
        InstallFakeProgram(ORVA_NOTIFY_SYNC_TOOL);
        pushtest::ServersAt("https://push1.test/", "https://push2.test/");
        Conf("language=\"enu\"\n");
        Filter("DiskFull=\"mail,mobile\"\n");
    }
    // Writes the whole file anew, so keys from an earlier call are gone unless they are passed
    // again: Conf("") leaves no "language" key. The mail port is a closed one, so no mail is
    // delivered and the tests look only for the loading of the library.
    void Conf(const std::string &extra)
    {
        WriteFile("/etc/orvainfo.conf", extra + "eventsmtp=\"127.0.0.1\"\n"
                                                "eventport=\"" + std::to_string(nettest::ClosedPort()) + "\"\n"
                                                "eventmail1=\"admin@box7.test\"\n"
                                                "maillang=\"enu\"\n"
                                                "pushservice_vkr_info_updated=\"yes\"\n"
                                                "pushservice_msn_account_updated=\"yes\"\n"
                                                "pushservice_msn_account=\"bob@im.test\"\n");
    }
    void Filter(const std::string &text) { WriteFile(ORVA_NOTIFY_FILTER, text); }
    // Only the first phone has a number, so one message means one wget run. The "sepchar" replaces
    // the spaces of the text in the URL, and the password has to be in its stored, encrypted form.
    void Sms(const std::string &enable)
    {
        WriteFile(ORVA_SMS_CONF, "[orvasms]\nsms_enable=\"" + enable +
                                     "\"\nserver=\"clickfast\"\nuser=\"u1\"\npasswd=\"" + Stored("pw") +
                                     "\"\nphone1code=\"1\"\nphone1num=\"5550\"\nphone2code=\"\"\nphone2num=\"\"\n"
                                     "interval=\"0\"\n[clickfast]\nport=\"443\"\nurl=\"https://sms.test\"\n"
                                     "template=\"https://sms.test/s?u=@@USER@@&p=@@PASS@@&t=@@TEXT@@&n=@@PHONE@@\"\nsepchar=\"+\"\nneedssl=\"yes\"\n");
    }
    static std::string Stored(const char *szPlain)
    {
        char szStored[256];
        EXPECT_NE(nullptr, OLIBCryptSzEncrypt(szPlain, szStored, sizeof(szStored)));
        return szStored;
    }
    // Waits until the push stand-in ran (or ms passed); its form bodies.
    std::vector<pushtest::Request> Pushes(int ms = 6000)
    {
        std::vector<pushtest::Request> out;
        // Looks every 100 ms, the first time without waiting. The result is empty or holds the
        // form body of the first curl run, read from its standard input, so a size of 1 means that
        // a push was sent.
        for (int waited = 0; waited <= ms; waited += 100) {
            std::vector<FakeCall> calls = FakeProgramCalls(ORVA_PUSH_CURL);
            if (!calls.empty()) {
                pushtest::Request r;
                r.body = calls[0].stdinData;
                out.push_back(r);
                return out;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return out;
    }
    // A false answer takes the whole of ms, since absence can only be shown by waiting.
    bool MailLoaded(int ms)
    {
        for (int waited = 0; waited <= ms; waited += 100) {
            if (FileExists(kStandinRecord) && ReadFile(kStandinRecord).find("load") != std::string::npos) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    // The arguments of the first run, with the program's path at index 0, so the message text is
    // at index 3. Empty when the tool has not run, in which case at(3) in a test throws.
    std::vector<std::string> Desktop()
    {
        std::vector<FakeCall> calls = FakeProgramCalls(ORVA_NOTIFY_DESKTOP_TOOL);
        return calls.empty() ? std::vector<std::string>{} : calls[0].argv;
    }
};

TEST_F(Dispatch, TagMissingFromTheFilterOnlyTellsTheDesktop)
{
    // Mobile push and SMS are switched on and mail is set up, so their silence below comes from
    // the filter, which has every channel but for another tag. The desktop message does not depend
    // on the filter.
    Conf("language=\"enu\"\npushservice_mobile_enabled=\"yes\"\n");
    Filter("Other=\"mail,sms,mobile,msn,skype\"\n");
    Sms("yes");
    EXPECT_EQ(0, ORVASysNotifySendNotifiction("DiskFull", nullptr));
    EXPECT_EQ((std::vector<std::string>{ORVA_NOTIFY_DESKTOP_TOOL, "@administrators", "qornotify:system_event",
                                        " Disk box7 full"}),
              Desktop());
    // This wait also gives curl and wget time to run, so the two checks after it must stay behind
    // it.
    EXPECT_FALSE(MailLoaded(2500));
    EXPECT_TRUE(FakeProgramCalls(ORVA_PUSH_CURL).empty());
    EXPECT_TRUE(FakeProgramCalls(kWget).empty());
}

TEST_F(Dispatch, MailAndMobileButNotTheUnfilteredMessenger)
{
    // The messenger is switched on here but is not in the filter's "mail,mobile". A channel needs
    // both, so the push goes to "mobile" alone.
    Conf("pushservice_mobile_enabled=\"yes\"\npushservice_msn_enabled=\"yes\"\n");
    EXPECT_EQ(0, ORVASysNotifySendNotifiction("DiskFull", nullptr));
    EXPECT_TRUE(MailLoaded(6000));
    std::vector<pushtest::Request> pushes = Pushes();
    ASSERT_EQ(1u, pushes.size());
    EXPECT_EQ("mobile", pushes[0].Field("target_filter"));
}

TEST_F(Dispatch, MessengerAloneAndTheSwitchMustBeExactlyYes)
{
    // "YES" in capitals does not switch mobile on although the filter allows it.
    Conf("pushservice_mobile_enabled=\"YES\"\npushservice_msn_enabled=\"yes\"\n");
    Filter("DiskFull=\"mobile,msn\"\n");
    EXPECT_EQ(0, ORVASysNotifySendNotifiction("DiskFull", nullptr));
    std::vector<pushtest::Request> pushes = Pushes();
    ASSERT_EQ(1u, pushes.size());
    // The comma stands in front of "msn" even when no "mobile" comes before it.
    EXPECT_EQ(",msn", pushes[0].Field("target_filter"));
}

TEST_F(Dispatch, MissingFilterIsSyncedBeforeTheRead)
{
    // SetUp wrote a filter, so it has to go before the sync tool is needed.
    unlink(ORVA_NOTIFY_FILTER);
    FakeProgram sync;
    sync.script = "printf 'DiskFull=\"mobile\"\\n' > " + std::string(ORVA_NOTIFY_FILTER);
    InstallFakeProgram(ORVA_NOTIFY_SYNC_TOOL, sync);
    Conf("pushservice_mobile_enabled=\"yes\"\n");
    EXPECT_EQ(0, ORVASysNotifySendNotifiction("DiskFull", nullptr));
    ASSERT_EQ(1u, Pushes().size());
    // The dispatch asks the filter for several channels, yet the tool runs once, because the file
    // exists after the first run.
    EXPECT_EQ(1u, FakeProgramCalls(ORVA_NOTIFY_SYNC_TOOL).size());
}

TEST_F(Dispatch, LanguageDefAndMissingMeanEnu)
{
    // "def" means "enu" silently, and a missing key means "enu" with a log line. A language that
    // is named but has no template fails with -1 and does not fall back. The logged text says
    // maillang although the key left out is "language"; Conf writes "maillang" in each case.
    const struct {
        const char *conf;
        int ret;
        bool fLine;
    } cases[] = {
        {"language=\"def\"\n", 0, false},
        {"", 0, true},
        {"language=\"fre\"\n", -1, false},  // no French template here
    };
    for (const auto &c : cases) {
        Conf(c.conf);
        size_t m = SyslogMark();
        EXPECT_EQ(c.ret, ORVASysNotifySendNotifiction("DiskFull", nullptr)) << c.conf;
        EXPECT_EQ(c.fLine, SyslogHas(m, "sysnotify_dispatch:<digits> Failed to get maillang, use enu instead. "
                                        "orvaerr=[0x<any>]"))
            << c.conf;
    }
}

TEST_F(Dispatch, CustomFileWithoutTheTagUsesTheLanguage)
{
    Conf("language=\"enu\"\npushservice_mobile_enabled=\"yes\"\n");
    Filter("DiskFull=\"sms,mobile\"\n");
    Sms("yes");
    // Without the tag: the language's template.
    WriteFile(ORVA_NOTIFY_CUSTOM_MAILS, "[Other]\nSubject: custom other\n");
    EXPECT_EQ(0, ORVASysNotifySendNotifiction("DiskFull", nullptr));
    EXPECT_EQ(" Disk box7 full", Desktop().at(3));
    std::vector<pushtest::Request> pushes = Pushes();
    ASSERT_EQ(1u, pushes.size());
    // The language's template was used, so the push carries the event's key.
    EXPECT_NE(std::string::npos, pushes[0].Field("event_content").find("\"key\":\"DiskFull\""));
}

TEST_F(Dispatch, CustomTemplateWithTheTag)
{
    Conf("language=\"enu\"\npushservice_mobile_enabled=\"yes\"\n");
    Filter("DiskFull=\"sms,mobile\"\n");
    Sms("yes");
    WriteFile(ORVA_NOTIFY_CUSTOM_MAILS, "[DiskFull]\nSubject: Custom %HOSTNAME% alert\nbody\n");
    EXPECT_EQ(0, ORVASysNotifySendNotifiction("DiskFull", nullptr));
    // Mail record: its subject comes from the custom directory.
    EXPECT_EQ(" Custom box7 alert", Desktop().at(3));
    std::vector<pushtest::Request> pushes = Pushes();
    ASSERT_EQ(1u, pushes.size());
    // The push gets the custom subject with %HOSTNAME% still in it, while the desktop and SMS
    // texts have the host name filled in.
    EXPECT_NE(std::string::npos, pushes[0].Field("event_content").find("\"raw_data\":\"Custom %HOSTNAME% alert\""));
    // SMS record: its text too.
    std::vector<FakeCall> sms;
    // The condition itself fetches the calls, so the loop ends as soon as wget has run, or after
    // 60 looks.
    for (int waited = 0; waited < 6000 && (sms = FakeProgramCalls(kWget)).empty(); waited += 100) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_EQ(1u, sms.size());
    EXPECT_NE(std::string::npos, sms[0].stdinData.find("Custom+box7+alert")) << sms[0].stdinData;
}

TEST_F(Dispatch, PushWithoutATableSendsTheHostName)
{
    Conf("language=\"enu\"\npushservice_mobile_enabled=\"yes\"\n");
    Filter("DiskFull=\"mobile\"\n");
    EXPECT_EQ(0, ORVASysNotifySendNotifiction("DiskFull", nullptr));
    std::vector<pushtest::Request> pushes = Pushes();
    ASSERT_EQ(1u, pushes.size());
    // With no custom template the content is the key, the language and the variables, not a
    // finished text.
    EXPECT_EQ("{\"key\":\"DiskFull\",\"lan\":\"enu\",\"HOSTNAME\":\"box7\"}", pushes[0].Field("event_content"));
}

}  // namespace
