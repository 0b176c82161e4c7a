// Mail templates: section extraction, variables, subject and body.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mail_fixture.h"
#include "net_harness.h"
#include "orva/base.h"
#include "orva/mail.h"
#include "sandbox/harness.h"

using namespace orvatest;
using namespace nettest;
using namespace mailtest;

using Commands = std::vector<std::vector<std::string>>;

namespace {

// Each test writes its own template and settings, calls Read() or BodyOf(), and then compares the
// members subject and body. Those two hold the result of the latest Read(), so a test must check
// them before it reads again.
class MailTemplate : public ::testing::Test {
protected:
    void SetUp() override
    {
        // These are the starting settings. Tests that need others overwrite or remove the two
        // files after SetUp, and each read then works with the files as they are at that moment.
        HostAndClock();
        WriteFile("/etc/orvainfo.conf", "maillang=\"enu\"\n");
        WriteFile("/etc.defaults/orvainfo.conf", "mailfrom=\"Company\"\n");
    }

    // Reads the tag through the public call; the result.
    int Read(const char *szTag, OLIBSZHASH **ppshHash = nullptr, const char *szDir = nullptr,
             const char *szLang = "enu")
    {
        char szSubject[512];
        char szBody[4096];
        // The sizes passed are those of the local arrays, and the text is copied into the members
        // because the arrays end with this call.
        int ret = ORVAMailReadByTagAndConvert(szLang, szTag, szSubject, sizeof(szSubject), szBody, sizeof(szBody),
                                              ppshHash, szDir);
        subject = szSubject;
        body = szBody;
        return ret;
    }
    // The body of a one-line template "Subject: s" + "\n" + line.
    std::string BodyOf(const std::string &line, OLIBSZHASH **ppshHash = nullptr)
    {
        // The whole template is replaced on every call, so only section [T] exists. The newline is
        // added here, which is why the expected bodies of callers end in "\n".
        WriteFile(kTemplate, "[T]\nSubject: s\n" + line + "\n");
        // EXPECT is used because a gtest ASSERT cannot stand in a function that returns a value.
        // After a failure the body is still returned and the caller's comparison runs too.
        EXPECT_EQ(0, Read("T", ppshHash));
        return body;
    }
    std::string subject;
    std::string body;
};

TEST_F(MailTemplate, SectionEdges)
{
    // Walk through the lines: "[DiskFull" lacks its bracket and opens nothing, while "[DiskFull]
    // trailing" opens the section despite the extra text. A lone "[" is body text, but "[x" ends
    // the section even without "]", so the second subject and "tail" are left out.
    WriteFile(kTemplate,
              "[Other]\n"
              "Subject: other\n"
              "[DiskFull\n"
              "Subject: no bracket\n"
              "[DiskFull] trailing\n"
              "Subject: s  \t\r\n"
              "[\n"
              "line \t \n"
              "[x\n"
              "Subject: after the close\n"
              "tail\n");
    ASSERT_EQ(0, Read("DiskFull"));
    // The blank after "Subject:" is kept, and only the tail "  \t\r" is cut. Body lines are
    // trimmed at the end in the same way.
    EXPECT_EQ(" s", subject);
    EXPECT_EQ("[\nline\n", body);
    // The header without "]" opened nothing: a tag of that name is missing.
    WriteFile(kTemplate, "[Disk\nSubject: s\nbody\n");
    EXPECT_EQ(-1, Read("Disk"));
}

TEST_F(MailTemplate, MissingTagIsAnEventAndLeavesNoWorkingFile)
{
    WriteFile(kTemplate, kSection);
    // The mark is taken before the call, so that the log checks below concern this failure.
    size_t m = SyslogMark();
    EXPECT_EQ(-1, Read("NoSuchTag"));
    // The whole list is compared, so one failed read must raise exactly one event.
    EXPECT_EQ((std::vector<std::string>{"3 Mail: Failed to found mail tag"}), Events());
    EXPECT_TRUE(SyslogHas(m, "mail_smtp_error_call_back (<digits>) Failed to send email. (Failed to found mail tag)"));
    EXPECT_TRUE(SyslogHas(m, "mail_read_by_tag_and_convert (<digits>) Failed to read mail tag [NoSuchTag]."));
    EXPECT_EQ(std::vector<std::string>{}, WorkFilesLeft());
    // A missing template file is the same failure.
    unlink(kTemplate);
    EXPECT_EQ(-1, Read("DiskFull"));
    EXPECT_EQ(std::vector<std::string>{}, WorkFilesLeft());
}

TEST_F(MailTemplate, SubjectAndBodySplit)
{
    WriteFile(kTemplate, kSection);
    ASSERT_EQ(0, Read("DiskFull"));
    // The host name is filled in for the subject as well as for the body.
    EXPECT_EQ(" Disk box7 full", subject);
    EXPECT_EQ("Volume 1 on box7\n", body);
    EXPECT_EQ(std::vector<std::string>{}, WorkFilesLeft());

    // A "Category:" after the subject is body text.
    WriteFile(kTemplate, "[T]\nSubject: s\nCategory: late\nend\n");
    ASSERT_EQ(0, Read("T"));
    EXPECT_EQ(" s", subject);
    EXPECT_EQ("Category: late\nend\n", body);

    // Text before the subject line (without a category) stays in the body.
    WriteFile(kTemplate, "[T]\nHello\nSubject:x\n\n \r\nend\n");
    // Without a blank after the colon the subject is plain "x". The empty line and the line
    // holding only " \r" vanish from the body, while "Hello" from above the subject line stays.
    ASSERT_EQ(0, Read("T"));
    EXPECT_EQ("x", subject);
    EXPECT_EQ("Hello\nend\n", body);

    // A category line does not stand in for a subject: a section that has none fails as badly
    // formatted, and the working files must be gone on this path too.
    WriteFile(kTemplate, "[T]\nCategory:Storage\nno subject here\n");
    size_t m = SyslogMark();
    EXPECT_EQ(-1, Read("T"));
    EXPECT_TRUE(SyslogHas(m, "mail_i_get_subject_and_content (<digits>) Bad email format.\n<any>"));
    EXPECT_EQ(std::vector<std::string>{}, WorkFilesLeft());
}

TEST_F(MailTemplate, CallerVariablesDateAndTime)
{
    OLIBSZHASH *pshVars = OLIBCSzHashAlloc(512);
    ASSERT_NE(nullptr, pshVars);
    // The caller's value for a built-in name must lose: the subject below shows "box7" and not
    // "evil". Names that are not built in, such as %SHARE%, come from the hash and are replaced at
    // every place they occur.
    ASSERT_GE(OLIBCSzHashSetValue(&pshVars, "%HOSTNAME%", "evil"), 0);
    ASSERT_GE(OLIBCSzHashSetValue(&pshVars, "%SHARE%", "docs"), 0);
    WriteFile(kTemplate, "[T]\nSubject: %SHARE% on %HOSTNAME%\n%SHARE%/%SHARE%\n%DATE% %TIME%\n");
    EXPECT_EQ(0, Read("T", &pshVars));
    EXPECT_EQ(" docs on box7", subject);
    // Month, day and hour are padded to two digits, as in 03, 05 and 09.
    EXPECT_EQ("docs/docs\n2024/03/05 09:05:07\n", body);
    OLIBCSzHashFree(pshVars);
}

TEST_F(MailTemplate, CompanyName)
{
    // Three different outcomes: a configured name is used, a missing file gives the built-in name,
    // and a file without the key gives an empty name instead of the built-in one.
    struct Case {
        const char *szDefaults;  // null: no defaults file
        const char *szExpected;
    } rgCases[] = {
        {"mailfrom=\"Acme Storage\"\n", "Acme Storage"},
        {nullptr, "Vaultkeeper"},
        {"other=\"x\"\n", ""},
    };
    for (const Case &c : rgCases) {
        if (c.szDefaults != nullptr) {
            WriteFile("/etc.defaults/orvainfo.conf", c.szDefaults);
        } else {
            // The file has to be removed here because SetUp, and the case before, wrote one.
            unlink("/etc.defaults/orvainfo.conf");
        }
        // The parentheses keep an empty name visible, as "()".
        EXPECT_EQ(std::string("(") + c.szExpected + ")\n", BodyOf("(%COMPANY_NAME%)")) << c.szExpected;
    }
}

// Adds three links to the base fixture. eth0 and eth1 have one address each; eth2 is up without an
// address, so the expected lists must not mention it.
class MailAddresses : public MailTemplate {
protected:
    void SetUp() override
    {
        // The override replaces the base version, so the settings files have to be written by an
        // explicit call.
        MailTemplate::SetUp();
        // Peers named "mon.*" are never listed.
        IpBatch({{"link", "add", "eth0", "type", "veth", "peer", "name", "mon.p0"},
                 {"link", "add", "eth1", "type", "veth", "peer", "name", "mon.p1"},
                 {"link", "add", "eth2", "type", "veth", "peer", "name", "mon.p2"},
                 {"link", "set", "dev", "eth0", "up"},
                 {"link", "set", "dev", "eth1", "up"},
                 {"link", "set", "dev", "eth2", "up"},
                 {"addr", "add", "10.1.0.5/24", "dev", "eth0"},
                 {"addr", "add", "10.2.0.6/24", "dev", "eth1"}});
    }
};

TEST_F(MailAddresses, AddressAndUrlLists)
{
    FakeProgram ddns;
    ddns.out = "box7.ddns.test\n";
    InstallFakeProgram("/usr/orva/sbin/orvaddnsinfo", ddns);
    // Part shared by most cases: one URL for each local address, with port 5000 when admin_port is
    // not set.
    const std::string local = "http://10.1.0.5:5000/, http://10.2.0.6:5000/";
    struct Case {
        const char *szConf;
        std::string expected;
    } rgCases[] = {
        {"", local},
        {"admin_port=\"8080\"\n", "http://10.1.0.5:8080/, http://10.2.0.6:8080/"},
        {"external_host_ip=\"nas.example.org\"\nexternal_port_qor_http=\"8443\"\n",
         local + ", http://nas.example.org:8443/"},
        {"admin_port=\"8080\"\nexternal_host_ip=\"nas.example.org\"\n",
         "http://10.1.0.5:8080/, http://10.2.0.6:8080/, http://nas.example.org:8080/"},
        {"ddns_update=\"YES\"\n", local + ", http://box7.ddns.test:5000/"},
        {"ddns_update=\"yes\"\nexternal_host_ip=\"1.2.3.4\"\n", local + ", http://1.2.3.4:5000/"},
        {"ddns_update=\"no\"\n", local},
    };
    for (const Case &c : rgCases) {
        WriteFile("/etc/orvainfo.conf", c.szConf);
        // The bar separates the two lists, so one read checks both.
        EXPECT_EQ("10.1.0.5, 10.2.0.6|" + c.expected + "\n", BodyOf("%IP_ADDR%|%HTTP_URL%")) << c.szConf;
    }
    // The tool ran as an argument vector.
    std::vector<FakeCall> calls = FakeProgramCalls("/usr/orva/sbin/orvaddnsinfo");
    // One call over all seven cases: the "YES" case runs the tool, while the case that also sets
    // external_host_ip takes the host from the settings and never starts it.
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ((std::vector<std::string>{"orvaddnsinfo", "--get-hostname"}), calls[0].argv);
}

TEST_F(MailAddresses, FailingDdnsToolGivesNoExternalPart)
{
    FakeProgram ddns;
    ddns.out = "box7.ddns.test\n";
    // The tool still prints a usable name, so this shows that the exit code decides and the output
    // is dropped.
    ddns.exitCode = 1;
    InstallFakeProgram("/usr/orva/sbin/orvaddnsinfo", ddns);
    WriteFile("/etc/orvainfo.conf", "ddns_update=\"yes\"\n");
    EXPECT_EQ("http://10.1.0.5:5000/, http://10.2.0.6:5000/\n", BodyOf("%HTTP_URL%"));
    // A missing tool too.
    unlink("/usr/orva/sbin/orvaddnsinfo");
    EXPECT_EQ("http://10.1.0.5:5000/, http://10.2.0.6:5000/\n", BodyOf("%HTTP_URL%"));
}

TEST_F(MailAddresses, ListsAreCutAt256Bytes)
{
    Commands cmds;
    std::string urls;
    std::string ips = "10.1.0.5, 10.2.0.6";
    const std::string port = "123456789012345";
    urls = "http://10.1.0.5:" + port + "/, http://10.2.0.6:" + port + "/";
    // The first two URLs take 66 characters with their separator and each of these five adds 41,
    // which makes 271. The address list reaches only 103 and must come out whole.
    for (int i = 3; i < 8; ++i) {
        std::string name = "eth" + std::to_string(i);
        std::string addr = "192.168.10" + std::to_string(i) + ".10" + std::to_string(i);
        cmds.push_back({"link", "add", name, "type", "veth", "peer", "name", "mon.p" + std::to_string(i)});
        cmds.push_back({"link", "set", "dev", name, "up"});
        cmds.push_back({"addr", "add", addr + "/24", "dev", name});
        ips += ", " + addr;
        urls += ", http://" + addr + ":" + port + "/";
    }
    IpBatch(cmds);
    WriteFile("/etc/orvainfo.conf", "admin_port=\"" + port + "\"\nexternal_host_ip=\"nas.example.org\"\n");
    // Guards the test itself: with a shorter list, substr would cut nothing and the limit would go
    // untested.
    ASSERT_GT(urls.size(), 255u);
    // 255 characters remain beside the terminating null, so the cut falls inside the last local
    // URL and the external host no longer appears.
    EXPECT_EQ(ips + "\n" + urls.substr(0, 255) + "\n", BodyOf("%IP_ADDR%\n%HTTP_URL%"));
}

TEST_F(MailTemplate, TemplatePaths)
{
    WriteFile("/usr/orva/orvaman/webman/texts/enu/mails", "[T]\nSubject: default enu\n");
    WriteFile("/usr/orva/orvaman/webman/texts/deu/mails", "[T]\nSubject: default deu\n");
    WriteFile("/usr/orva/etc/notification/mails", "[T]\nSubject: notification\n");
    WriteFile("/tmp/tpl/deu/mails", "[T]\nSubject: other deu\n");
    // Without a directory the language picks the default texts. The notification directory holds
    // its file directly, so "deu" adds nothing to that path, whereas another directory gets the
    // language as a subdirectory.
    struct Case {
        const char *szDir;
        const char *szLang;
        const char *szSubject;
    } rgCases[] = {
        {nullptr, "enu", " default enu"},
        {nullptr, "deu", " default deu"},
        {"/usr/orva/etc/notification/", "deu", " notification"},
        {"/tmp/tpl/", "deu", " other deu"},
    };
    for (const Case &c : rgCases) {
        EXPECT_EQ(0, Read("T", nullptr, c.szDir, c.szLang)) << c.szSubject;
        EXPECT_EQ(c.szSubject, subject);
    }
    char szSubject[512];
    char szBody[64];
    // This call takes no directory and must find the same file as the null directory above.
    ASSERT_EQ(0, ORVAMailReadByTagAndConvertDefDir("deu", "T", szSubject, sizeof(szSubject), szBody, sizeof(szBody),
                                                   nullptr));
    EXPECT_STREQ(" default deu", szSubject);
}

TEST(MailTrimTail, TrimsBlanksTabsAndLineEnds)
{
    // An array and not a literal, because the text is shortened in place. The blank between "a"
    // and "b" must survive.
    char sz[] = "a b \t\r\n \n";
    EXPECT_EQ(0, ORVAMailTrimTail(sz));
    EXPECT_STREQ("a b", sz);
    size_t m = SyslogMark();
    EXPECT_EQ(-1, ORVAMailTrimTail(nullptr));
    EXPECT_TRUE(SyslogHas(m, "ORVAMailTrimTail: parameter error"));
}

}  // namespace
