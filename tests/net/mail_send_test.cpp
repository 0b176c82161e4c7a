// Mail notifications: the settings, and sending through the stand-in
// mail-sender library to an SMTP listener on 127.0.0.1.
#include <glob.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mail_fixture.h"
#include "net_harness.h"
#include "orva/base.h"
#include "orva/mail.h"
#include "sandbox/harness.h"
#include "sandbox/sleep_harness.h"
#include "smtp_harness.h"

using namespace orvatest;
using namespace nettest;
using namespace mailtest;

namespace {

constexpr const char *kStandinRecord = "/.sandbox/smtp_standin.log";
constexpr const char *kPassword = "s3cr3t-Pa55";
// These must be the last two header lines of a mail; the end-to-end test compares the tail of the
// header block with this text, final CRLF included.
const std::string kExtraHeader = "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n";

// Gives the form in which the settings file keeps a password, so that ORVAMailGet has to turn it
// back into the plain text.
std::string Stored(const char *szPlain)
{
    char szStored[256];
    EXPECT_NE(nullptr, OLIBCryptSzEncrypt(szPlain, szStored, sizeof(szStored)));
    return szStored;
}

// The value of a header line of the mail data ("" when absent).
std::string Header(const std::string &data, const std::string &name)
{
    // The leading CRLF ties the name to the start of a line, so "Subject" is not found inside
    // another header's text. It also means that a header on the very first line of the data is not
    // found.
    size_t pos = data.find("\r\n" + name + ": ");
    if (pos == std::string::npos) {
        return "";
    }
    // The 4 covers the CRLF before the name and the colon and blank after it. The value ends at
    // the next CRLF, so a folded header would give its first line only.
    pos += name.size() + 4;
    return data.substr(pos, data.find("\r\n", pos) - pos);
}

// The text of an "=?UTF-8?B?...?=" header.
std::string DecodedWord(const std::string &word)
{
    // The opening "=?UTF-8?B?" is 10 characters and the closing "?=" is 2, hence 12 as the least
    // length. A malformed word comes back inside a message instead of being decoded, so the
    // comparison in the test fails and shows it.
    if (word.rfind("=?UTF-8?B?", 0) != 0 || word.size() < 12 || word.compare(word.size() - 2, 2, "?=") != 0) {
        return "<not an encoded word: " + word + ">";
    }
    return Base64Decode(word.substr(10, word.size() - 12));
}

// The process other than this one with a TCP connection established to
// port on 127.0.0.1 (0: none).
pid_t ConnectedTo(int port)
{
    char szRemote[32];
    snprintf(szRemote, sizeof(szRemote), "0100007F:%04X", static_cast<unsigned>(port));
    std::set<std::string> sockets;
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);  // the heading
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
        fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
        // State 01 is an established connection. Matching the remote column picks the client's
        // end; the listener's own end has this port in the local column. The inode number ties the
        // row to a process, whose descriptor links read "socket:[inode]".
        if (state == "01" && remote == szRemote) {
            sockets.insert("socket:[" + inode + "]");
        }
    }
    pid_t pid = 0;
    glob_t g;
    if (!sockets.empty() && glob("/proc/[0-9]*/fd/*", 0, nullptr, &g) == 0) {
        for (size_t i = 0; i < g.gl_pathc && pid == 0; ++i) {
            char szTarget[64];
            const ssize_t cb = readlink(g.gl_pathv[i], szTarget, sizeof(szTarget) - 1);
            // Skipping the 6 characters of "/proc/" puts atoi at the process number, and it stops
            // at the next slash.
            const pid_t holder = static_cast<pid_t>(atoi(g.gl_pathv[i] + 6));
            if (cb > 0 && holder != getpid() && sockets.count(std::string(szTarget, static_cast<size_t>(cb))) != 0) {
                pid = holder;
            }
        }
        globfree(&g);
    }
    return pid;
}

class MailSend : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The order matters: the private network has to exist before the listener is made, and the
        // listener before Settings, which writes the listener's port into the file.
        HostAndClock();
        // Made inside the test's network namespace.
        pListener = std::make_unique<SmtpListener>();
        // The stand-in library where the appliance has the real one.
        WriteFile("/lib/liborvasmtp.so", ReadFile(ORVA_TEST_SMTP_STANDIN), 0755);
        // This company name appears in the sender text that the tests expect, "box7 - Company".
        WriteFile("/etc.defaults/orvainfo.conf", "mailfrom=\"Company\"\n");
        WriteFile(kTemplate, kSection);
        Settings("");
    }
    // extra comes first: its keys win over the usual ones.
    void Settings(const std::string &extra)
    {
        WriteFile("/etc/orvainfo.conf", extra + "eventsmtp=\"127.0.0.1\"\n"
                                        "eventport=\"" + std::to_string(listener().Port()) + "\"\n"
                                        "eventauth=\"yes\"\n"
                                        "eventuser=\"mailer\"\n"
                                        "eventpasscrypted=\"" + Stored(kPassword) + "\"\n"
                                        "eventusessl=\"yes\"\n"
                                        "eventmail1=\"admin@box7.test\"\n"
                                        "eventmail2=\"ops@box7.test\"\n"
                                        "eventsubjectprefix=\"[NAS]\"\n"
                                        "maillang=\"enu\"\n");
    }
    std::vector<std::string> StandinRecord()
    {
        std::vector<std::string> lines;
        if (!FileExists(kStandinRecord)) {
            return lines;
        }
        std::string text = ReadFile(kStandinRecord);
        size_t start = 0;
        for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
            lines.push_back(text.substr(start, end - start));
        }
        return lines;
    }
    // Nothing the tests can see holds the password.
    void ExpectPasswordNowhere(size_t mark)
    {
        // The mark has to be taken before the send, or lines written during it would escape the
        // check. The event log is searched as raw bytes, so fields that Events leaves out are
        // covered as well.
        for (const std::string &text : SyslogTextsSince(mark)) {
            EXPECT_EQ(std::string::npos, text.find(kPassword)) << text;
        }
        EXPECT_EQ(std::string::npos, EventLogBytes().find(kPassword));
        for (const std::string &line : StandinRecord()) {
            EXPECT_EQ(std::string::npos, line.find(kPassword)) << line;
        }
    }
    // Held by pointer because a plain member would be constructed before SetUp runs, and so
    // outside the private network.
    std::unique_ptr<SmtpListener> pListener;
    SmtpListener &listener() { return *pListener; }
};

TEST_F(MailSend, SettingsTable)
{
    struct Case {
        std::string conf;
        int32_t port;
        int32_t fAuth;
    } rgCases[] = {
        {"eventport=\"0\"\neventauth=\"YES\"\n", 25, 1},
        {"eventauth=\"no\"\n", 25, 0},
        {"eventport=\"x\"\n", 25, 0},
        {"eventport=\"2525\"\neventauth=\"Yes\"\n", 2525, 1},
        {"eventport=\"-87\"\n", 25, 0},
        {"eventport=\"65536\"\n", 25, 0},
        {"eventport=\"65535\"\n", 65535, 0},
    };
    for (const Case &c : rgCases) {
        // The file is written directly and not through Settings, because the usual keys there
        // would fill the fields that are expected to be empty below.
        WriteFile("/etc/orvainfo.conf",
                  c.conf + "eventsmtp=\"smtp.test\"\neventpasscrypted=\"" + Stored(kPassword) + "\"\n");
        ORVAMAIL mail;
        ASSERT_EQ(0, ORVAMailGet(&mail)) << c.conf;
        EXPECT_EQ(c.port, mail.port) << c.conf;
        EXPECT_EQ(c.fAuth, mail.fAuth) << c.conf;
        EXPECT_STREQ("smtp.test", mail.szSmtpServer);
        EXPECT_STREQ(kPassword, mail.szPassword);
        // Missing text keys give empty strings, not null pointers, so a reader of the record can
        // use these fields without a null check. The template directory differs: it is null until
        // it is set.
        for (const char *sz : {mail.szUser, mail.szMail1, mail.szMail2, mail.szSubjectPrefix}) {
            EXPECT_STREQ("", sz);
        }
        EXPECT_EQ(0, mail.fSSL);
        EXPECT_EQ(nullptr, mail.szTemplateDir);
        ASSERT_EQ(0, ORVAMailTemplateDirSet(&mail, "/tmp/tpl/"));
        EXPECT_STREQ("/tmp/tpl/", mail.szTemplateDir);
        ORVAMailFree(&mail);
        // Freeing also resets the pointers, so the record does not keep dangling ones.
        EXPECT_EQ(nullptr, mail.szSmtpServer);
        EXPECT_EQ(nullptr, mail.szPassword);
        EXPECT_EQ(nullptr, mail.szTemplateDir);
    }
    // No stored password: an empty one.
    WriteFile("/etc/orvainfo.conf", "eventsmtp=\"smtp.test\"\n");
    ORVAMAIL mail;
    ASSERT_EQ(0, ORVAMailGet(&mail));
    EXPECT_STREQ("", mail.szPassword);
    ORVAMailFree(&mail);
    // A stored value that does not unscramble: -1, texts freed.
    WriteFile("/etc/orvainfo.conf", "eventsmtp=\"smtp.test\"\neventuser=\"u\"\neventpasscrypted=\"%%%\"\n");
    size_t m = SyslogMark();
    EXPECT_EQ(-1, ORVAMailGet(&mail));
    EXPECT_EQ(nullptr, mail.szSmtpServer);
    // The user name was present in the file, yet the field must be null after the failure. The
    // caller then has nothing to free when the call returns -1.
    EXPECT_EQ(nullptr, mail.szUser);
    EXPECT_TRUE(SyslogHas(m, "mail_get:<digits> OLIBCryptSzDecrypt failed"));
    EXPECT_EQ(-1, ORVAMailGet(nullptr));
    EXPECT_EQ(-1, ORVAMailTemplateDirSet(&mail, nullptr));
}

TEST_F(MailSend, WaitingSendEndToEnd)
{
    // The DDNS tool runs for %HTTP_URL%: its command line is checked too.
    FakeProgram ddns;
    ddns.out = "box7.ddns.test\n";
    ddns.env = {"*"};
    InstallFakeProgram("/usr/orva/sbin/orvaddnsinfo", ddns);
    Settings("ddns_update=\"yes\"\n");
    size_t m = SyslogMark();
    ORVAMailSendMessage("DiskFull", nullptr, nullptr, nullptr, 1);
    std::vector<SmtpSession> sessions = listener().Sessions(1);
    ASSERT_EQ(1u, sessions.size());
    const SmtpSession &s = sessions[0];
    // Seven commands make one complete mail: EHLO, AUTH, MAIL, two RCPT, DATA and QUIT. Both
    // recipients are served in one session, not with a mail each.
    ASSERT_EQ(7u, s.commands.size());
    EXPECT_EQ("EHLO standin", s.commands[0]);
    ASSERT_EQ(0u, s.commands[1].rfind("AUTH PLAIN ", 0));
    // AUTH PLAIN carries an empty identity, a NUL, the user, a NUL and the password. The length 8
    // is given because the literal holds NUL bytes: one, six letters and one more. The 11 skips
    // "AUTH PLAIN " with its blank.
    EXPECT_EQ(std::string("\0mailer\0", 8) + kPassword, Base64Decode(s.commands[1].substr(11)));
    // The first configured address is also the sender, and among the recipients the second address
    // comes before it.
    EXPECT_EQ((std::vector<std::string>{"MAIL FROM:<admin@box7.test>", "RCPT TO:<ops@box7.test>",
                                        "RCPT TO:<admin@box7.test>", "DATA", "QUIT"}),
              std::vector<std::string>(s.commands.begin() + 2, s.commands.end()));
    EXPECT_EQ("[NAS] Disk box7 full", DecodedWord(Header(s.data, "Subject")));
    size_t cbHead = s.data.find("\r\n\r\n");
    ASSERT_NE(std::string::npos, cbHead);
    // The 2 keeps the CRLF that ends the last header line, which kExtraHeader has as well.
    std::string head = s.data.substr(0, cbHead + 2);
    EXPECT_EQ(kExtraHeader, head.substr(head.size() - kExtraHeader.size()));
    // The template ends its lines with a bare line feed; on the wire they must end in CRLF.
    EXPECT_EQ("Volume 1 on box7\r\n", s.data.substr(cbHead + 4));
    EXPECT_EQ((std::vector<std::string>{"load", "port=" + std::to_string(listener().Port()) +
                                                    " ssl=1 sender=box7 - Company"}),
              StandinRecord());
    EXPECT_EQ(std::vector<std::string>{}, Events());
    EXPECT_EQ(std::vector<std::string>{}, WorkFilesLeft());
    // One run is expected although the DiskFull template does not contain %HTTP_URL%. A mail that
    // needs the tool more than once would show up here too.
    EXPECT_EQ(1u, FakeProgramCalls("/usr/orva/sbin/orvaddnsinfo").size());
    ExpectPasswordNowhere(m);
}

TEST_F(MailSend, NoAuthAndExplicitRecipient)
{
    Settings("eventauth=\"no\"\neventusessl=\"no\"\n");
    ORVAMAIL mail;
    ASSERT_EQ(0, ORVAMailGet(&mail));
    // The explicit recipient replaces both configured ones, while the sender stays the first
    // configured address. A settings record passed in remains the caller's, who frees it after the
    // call.
    ORVAMailSendMessage("DiskFull", nullptr, "someone@else.test", &mail, 1);
    ORVAMailFree(&mail);
    std::vector<SmtpSession> sessions = listener().Sessions(1);
    ASSERT_EQ(1u, sessions.size());
    EXPECT_EQ((std::vector<std::string>{"EHLO standin", "MAIL FROM:<admin@box7.test>", "RCPT TO:<someone@else.test>",
                                        "DATA", "QUIT"}),
              sessions[0].commands);
    EXPECT_EQ("port=" + std::to_string(listener().Port()) + " ssl=0 sender=box7 - Company", StandinRecord().back());
}

TEST_F(MailSend, SubjectPrefixAndLongSubjects)
{
    struct Case {
        std::string prefix;
        std::string subject;   // the template's subject text
        std::string expected;  // what the Subject header decodes to
        bool fNotice;
    } rgCases[] = {
        {"[NAS]", " Disk full", "[NAS] Disk full", false},
        {"", " Disk full", " Disk full", false},
        // 20 + 500 > 511: no prefix; the word keeps its "?=" with 372 bytes.
        {"12345678901234567890", std::string(500, 'a'), std::string(372, 'a'), true},
        // Two-byte characters after one byte: the cut falls inside one.
        {"", "a" + [] { std::string s; for (int i = 0; i < 249; ++i) s += "\xC3\xA9"; return s; }() + "b",
         "a" + [] { std::string s; for (int i = 0; i < 185; ++i) s += "\xC3\xA9"; return s; }(), false},
    };
    size_t n = 0;
    for (const Case &c : rgCases) {
        Settings("eventsubjectprefix=\"" + c.prefix + "\"\n");
        WriteFile(kTemplate, "[T]\nSubject:" + c.subject + "\nbody\n");
        size_t m = SyslogMark();
        ORVAMailSendMessage("T", nullptr, nullptr, nullptr, 1);
        // The listener keeps the sessions of all rounds, so each round waits for one more than the
        // last and looks at the newest.
        std::vector<SmtpSession> sessions = listener().Sessions(++n);
        ASSERT_EQ(n, sessions.size());
        std::string word = Header(sessions.back().data, "Subject");
        EXPECT_LE(word.size(), 511u);
        EXPECT_EQ(c.expected, DecodedWord(word)) << c.prefix;
        EXPECT_EQ(c.fNotice, SyslogHas(m, "mail_send_message:<digits> subject with prefix is too long (>511 char)."));
    }
}

TEST_F(MailSend, NoServerOrFirstRecipientSendsNothing)
{
    for (const char *szConf : {"eventsmtp=\"\"\n", "eventmail1=\"\"\n"}) {
        Settings(szConf);
        size_t m = SyslogMark();
        ORVAMailSendMessage("DiskFull", nullptr, nullptr, nullptr, 1);
        // The record lacks even the "load" line, so the send stops before the library is opened.
        // Nothing is logged, because a missing server or recipient counts as mail not being set up
        // and not as a failure.
        EXPECT_EQ(std::vector<std::string>{}, StandinRecord()) << szConf;
        EXPECT_EQ(std::vector<std::string>{}, SyslogTextsSince(m)) << szConf;
    }
    EXPECT_EQ(0u, listener().Sessions(1, 300).size());
}

TEST_F(MailSend, RefusedRecipientIsAnEvent)
{
    listener().AnswerTo("RCPT", "550 5.1.1 No such user");
    size_t m = SyslogMark();
    ORVAMailSendMessage("DiskFull", nullptr, nullptr, nullptr, 1);
    // The 3 is the level field, which Events puts in front. The rest is the fixture's event text
    // "Mail: @1" with the server's answer in place of @1.
    EXPECT_EQ((std::vector<std::string>{"3 Mail: 550 5.1.1 No such user"}), Events());
    EXPECT_TRUE(
        SyslogHas(m, "mail_smtp_error_call_back (<digits>) Failed to send email. (550 5.1.1 No such user)"));
    ExpectPasswordNowhere(m);
}

TEST_F(MailSend, NotWaitingReturnsAtOnce)
{
    listener().DelayGreeting(2000);
    // The caller holds the settings lock exclusively.
    ASSERT_EQ(0, OLIBCFileLock(ORVA_LOCK_ORVAINFO | ORVA_LOCK_EX | ORVA_LOCK_NB, 5));
    // The caller waits for nothing, whatever the machine's speed: no sleep
    // of its own (every sleep counted, not spent, while it runs) and no
    // session over when it returns, the greeting being held 2 s.
    SleepSwitch(true, true);
    ORVAMailSendMessageNoWait("DiskFull", nullptr, nullptr, nullptr);
    const std::vector<SkippedSleep> sleeps = SkippedSleeps();
    // Sleeps must take real time again before the polling below, which relies on its own pauses.
    SleepSwitch(false);
    for (const SkippedSleep &sleep : sleeps) {
        // The background process may sleep, and its sleeps are recorded under its own process
        // number; only those of the caller count as waiting.
        EXPECT_NE(getpid(), sleep.pid) << "the caller slept " << sleep.ms << " ms";
    }
    EXPECT_EQ(0u, listener().Sessions(1, 0).size());
    // Once the background process has connected (past its first second and
    // the closing of the caller's locks), and while it waits for the
    // greeting, no process but this one has the lock file open.
    pid_t sender = 0;
    for (int waited = 0; sender == 0 && waited < 10000; waited += 20) {
        sender = ConnectedTo(listener().Port());
        if (sender == 0) {
            usleep(20000);
        }
    }
    ASSERT_NE(0, sender) << "the background process never connected";
    // The check runs at least once, then up to ten times at 100 ms while the same process is still
    // connected. It thus watches a stretch of the held greeting and not a single moment.
    for (int i = 0; i == 0 || (i < 10 && ConnectedTo(listener().Port()) == sender); ++i) {
        EXPECT_EQ(std::vector<pid_t>{}, OtherHolders("/tmp/lock/lock_orvainfo"));
        usleep(100000);
    }
    std::vector<SmtpSession> sessions = listener().Sessions(1, 10000);
    ASSERT_EQ(1u, sessions.size());
    EXPECT_EQ("Volume 1 on box7\r\n", sessions[0].data.substr(sessions[0].data.find("\r\n\r\n") + 4));
    // The background process has ended without giving the lock away.
    int ws = RunProgram({"/usr/bin/flock", "-n", "-x", "/tmp/lock/lock_orvainfo", "/bin/true"});
    // With -n, flock exits with 1 when the lock is held elsewhere, so 1 means that the caller's
    // lock is still in force. A 0 would mean that /bin/true ran because the lock had been lost.
    EXPECT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == 1) << ws;
    EXPECT_EQ(0, OLIBCFileUnlock(ORVA_LOCK_ORVAINFO));
}

TEST_F(MailSend, NotWaitingWithoutTheLibrary)
{
    unlink("/lib/liborvasmtp.so");
    size_t m = SyslogMark();
    // The background process is held at its start until the call is back:
    // the caller has slept for nothing and no line is there yet, whatever
    // the machine's speed; the line comes once it is let go.
    SleepHold(true);
    ORVAMailSendMessage("DiskFull", nullptr, nullptr, nullptr, 0);
    const std::vector<SkippedSleep> sleeps = SkippedSleeps();
    // The answer is stored before the hold ends, since the line may appear at any time after that.
    const bool fLogged = SyslogHas(m, "mail_send_message:<digits> dlopen failed. (<any>)");
    SleepHold(false);
    for (const SkippedSleep &sleep : sleeps) {
        EXPECT_NE(getpid(), sleep.pid) << "the caller slept " << sleep.ms << " ms";
    }
    EXPECT_FALSE(fLogged);
    EXPECT_TRUE(WaitSyslog(m, "mail_send_message:<digits> dlopen failed. (<any>)", 10000));
    EXPECT_EQ(0u, listener().Sessions(1, 0).size());
}

TEST_F(MailSend, WaitingWithoutTheLibraryFreesTheRecord)
{
    // Filled before the library is looked for: freed all the same (ASan).
    unlink("/lib/liborvasmtp.so");
    size_t m = SyslogMark();
    // With no record passed in, the call reads the settings into one of its own, and so has to
    // free it on this early way out as well.
    ORVAMailSendMessage("DiskFull", nullptr, nullptr, nullptr, 1);
    EXPECT_TRUE(SyslogHas(m, "mail_send_message:<digits> dlopen failed. (<any>)"));
}

TEST_F(MailSend, FillSmtpStruct)
{
    ORVAMAIL mail;
    ASSERT_EQ(0, ORVAMailGet(&mail));
    ORVASMTP smtp;
    // A null recipient means the configured ones: the list then holds the second address followed
    // by the first, the same order as the RCPT commands of a real send.
    ASSERT_EQ(0, ORVAMailFillSmtpStruct(&smtp, &mail, "box7 - Company", nullptr));
    EXPECT_STREQ("127.0.0.1", smtp.szSmtpServer);
    EXPECT_STREQ("mailer", smtp.szUser);
    EXPECT_STREQ(kPassword, smtp.szPassword);
    EXPECT_STREQ("box7 - Company", smtp.pFrom->szName);
    EXPECT_STREQ("admin@box7.test", smtp.pFrom->szAddress);
    ASSERT_NE(nullptr, smtp.pTo->pNext);
    EXPECT_STREQ("ops@box7.test", smtp.pTo->szAddress);
    EXPECT_STREQ("admin@box7.test", smtp.pTo->pNext->szAddress);
    EXPECT_EQ(nullptr, smtp.pTo->pNext->pNext);
    EXPECT_EQ(nullptr, smtp.pReserved1);
    EXPECT_EQ(nullptr, smtp.pReserved2);
    // Without authentication neither user nor password is copied.
    mail.fAuth = 0;
    ORVASMTP plain;
    ASSERT_EQ(0, ORVAMailFillSmtpStruct(&plain, &mail, "s", "x@y.test"));
    EXPECT_EQ(nullptr, plain.szUser);
    EXPECT_EQ(nullptr, plain.szPassword);
    EXPECT_STREQ("x@y.test", plain.pTo->szAddress);
    EXPECT_EQ(nullptr, plain.pTo->pNext);
    free(mail.szSmtpServer);
    // The replacement has to come from the heap, because ORVAMailFree releases this field later
    // along with the others.
    mail.szSmtpServer = strdup("");
    size_t m = SyslogMark();
    ORVASMTP none;
    EXPECT_EQ(-1, ORVAMailFillSmtpStruct(&none, &mail, "s", nullptr));
    EXPECT_TRUE(SyslogHas(m, "mail_fill_smtp_struct (<digits>) SMTP server can't be empty."));
    EXPECT_EQ(-1, ORVAMailFillSmtpStruct(&none, &mail, nullptr, nullptr));
    ORVAMailFree(&mail);
    // The filled records have to own copies of their texts: the settings record is already freed
    // here, and the same fields are released again through these pointers. The failed record is
    // not in the loop, as a call that returns -1 leaves nothing to free.
    for (ORVASMTP *p : {&smtp, &plain}) {
        // What the library's free function does, here by hand.
        for (ORVAMAILADDR *pList : {p->pTo, p->pFrom}) {
            while (pList != nullptr) {
                // The next pointer is read before its node is freed; afterwards it could no longer
                // be followed.
                ORVAMAILADDR *pNext = pList->pNext;
                free(pList->szName);
                free(pList->szAddress);
                free(pList);
                pList = pNext;
            }
        }
        free(p->szSmtpServer);
        free(p->szUser);
        free(p->szPassword);
    }
}

// A line break in any text that reaches a header or an SMTP command would add
// recipients, commands or headers: the mail is not filled, nothing is sent.
TEST_F(MailSend, LineBreaksInValuesSendNothing)
{
    ORVAMAIL good;
    ASSERT_EQ(0, ORVAMailGet(&good));
    const std::string kInjected = "\r\nRCPT TO:<thief@evil.test>";
    // Pointers to members let one loop put the break into each of the six text fields in turn
    // while the other five stay valid, so a refusal can come only from the field under test.
    char *ORVAMAIL::*const kFields[] = {&ORVAMAIL::szSmtpServer, &ORVAMAIL::szUser,  &ORVAMAIL::szPassword,
                                        &ORVAMAIL::szMail1,      &ORVAMAIL::szMail2, &ORVAMAIL::szSubjectPrefix};
    for (char *ORVAMAIL::*pField : kFields) {
        for (const char *szBreak : {"\r", "\n"}) {
            // This is a shallow copy that shares the texts of good, with one field pointing into
            // value. It must not be passed to ORVAMailFree, and value has to outlive both calls.
            ORVAMAIL mail = good;
            std::string value = std::string(good.*pField) + szBreak + "RCPT TO:<thief@evil.test>";
            mail.*pField = value.data();
            SCOPED_TRACE(value);
            size_t m = SyslogMark();
            ORVASMTP smtp;
            EXPECT_EQ(-1, ORVAMailFillSmtpStruct(&smtp, &mail, "box7 - Company", nullptr));
            EXPECT_TRUE(SyslogHas(m, "mail_fill_smtp_struct (<digits>) Bad parameter."));
            ORVAMailSendMessage("DiskFull", nullptr, nullptr, &mail, 1);
            EXPECT_TRUE(SyslogHas(m, "mail_send_message:<digits> Failed to fill SMTP struct."));
        }
    }
    ORVASMTP smtp;
    EXPECT_EQ(-1, ORVAMailFillSmtpStruct(&smtp, &good, ("box7" + kInjected).c_str(), nullptr));
    EXPECT_EQ(-1, ORVAMailFillSmtpStruct(&smtp, &good, "box7", ("x@y.test" + kInjected).c_str()));
    // A break at the very end is refused too, even with no text after it.
    EXPECT_EQ(-1, ORVAMailFillSmtpStruct(&smtp, &good, "box7", "x@y.test\r"));
    // The explicit recipient and the company name of the sender text.
    ORVAMailSendMessage("DiskFull", nullptr, ("x@y.test" + kInjected).c_str(), nullptr, 1);
    // The company name reaches the mail through the sender text, so a break in the defaults file
    // has to be caught just like one in the user's settings.
    WriteFile("/etc.defaults/orvainfo.conf", "mailfrom=\"Company\rRCPT TO:<thief@evil.test>\"\n");
    ORVAMailSendMessage("DiskFull", nullptr, nullptr, nullptr, 1);
    ORVAMailFree(&good);
    EXPECT_EQ(0u, listener().Sessions(1, 300).size());
    for (const std::string &line : StandinRecord()) {
        // The library may have been loaded and have left its "load" line. A "port=" line is what a
        // send leaves in the record, so none may be there.
        EXPECT_EQ(std::string::npos, line.find("port=")) << line;
    }
}

}  // namespace
