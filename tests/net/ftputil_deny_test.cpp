// Client addresses of the TCP-wrapper deny list "/etc/hosts.deny".
#include <dirent.h>
#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "orva/error.h"
#include "ftputil_test_util.h"
#include "orva/ftputil.h"
#include "sandbox/harness.h"

using namespace orvatest;

namespace {

const char kDeny[] = "/etc/hosts.deny";

const char kDenyText[] =
    "# hosts.deny\n"
    "#ALL: 10.0.0.1\n"
    "ALL: 10.0.0.5\n"
    "sshd: \"10.0.0.6\" : deny\n"
    "ftpd: badhost.example.com\n"
    "\n"
    "  in.ftpd :\t10.0.0.9  \n"
    "ALL: 10.0.0.7\n"
    "ALL: 127.0.0.1\n"
    "ALL: 10.0.0.5, 10.0.0.8\n"
    "garbage without a colon\n";

using ftptest::Items;
using ftptest::List;
using ftptest::Make;

// The trailing dot in the prefix leaves out hosts.deny itself, so an empty result means that no
// rewrite left a work file behind.
std::vector<std::string> Temporaries()
{
    return ftptest::EntriesWithPrefix("/etc", "hosts.deny.");
}

// A file replaced by rename gets another inode, so an unchanged number shows that the file was not
// replaced, which equal contents alone could not show.
ino_t Inode(const char *szPath)
{
    struct stat st = {};
    EXPECT_EQ(stat(szPath, &st), 0);
    return st.st_ino;
}

}  // namespace

TEST(FtpDenyList, EnumListsAddressClientFieldsOnly)
{
    WriteFile(kDeny, kDenyText);
    List list = Make({"192.168.1.1"});
    // The call receives the address of the pointer and may change it. The smart pointer therefore
    // gives up ownership first and takes back whatever pointer results; otherwise it could later
    // free a stale one.
    OLIBSZLIST *psl = list.release();
    // The result counts the whole list: the one item already there plus four from the file, which
    // are appended in file order.
    EXPECT_EQ(ConnSecurityDenyIPEnum(&psl), 5);
    list.reset(psl);
    EXPECT_EQ(Items(psl), (std::vector<std::string>{"192.168.1.1", "10.0.0.5", "10.0.0.6", "10.0.0.9", "10.0.0.7"}));

    EXPECT_EQ(ConnSecurityDenyIPEnum(nullptr), -1);
    unlink(kDeny);
    const size_t mark = SyslogMark();
    EXPECT_EQ(ConnSecurityDenyIPEnum(&psl), -1);
    EXPECT_TRUE(SyslogHas(mark, "conn_security_deny_ip_enum: ConnSecurityDenyIPEnum(<digits>) - "
                                "fopen(/etc/hosts.deny) failed!! err=[No such file or directory]"));
}

TEST(FtpDenyList, DeleteDropsTheLinesOfTheAddressesOnly)
{
    // Mode 0640 and group 4 are set on purpose: a rewrite through a new file has to carry both
    // over, and the stat below checks that it did.
    WriteFile(kDeny, kDenyText, 0640, 0, 4);
    List addrs = Make({"10.0.0.5", "10.0.0.6", "10.0.0.9", "badhost", "10.0.0.99"});
    EXPECT_EQ(ConnSecurityDenyIPDelete(addrs.get()), 3);
    EXPECT_EQ(ReadFile(kDeny),
              "# hosts.deny\n"
              "#ALL: 10.0.0.1\n"
              "ftpd: badhost.example.com\n"
              "\n"
              "ALL: 10.0.0.7\n"
              "ALL: 127.0.0.1\n"
              "ALL: 10.0.0.5, 10.0.0.8\n"
              "garbage without a colon\n");
    struct stat st = {};
    ASSERT_EQ(stat(kDeny, &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_gid, 4u);
    EXPECT_TRUE(Temporaries().empty());

    // A host name is matched only when given as it stands.
    List names = Make({"badhost.example.com"});
    EXPECT_EQ(ConnSecurityDenyIPDelete(names.get()), 1);
    EXPECT_EQ(ReadFile(kDeny).find("badhost"), std::string::npos);
}

TEST(FtpDenyList, NothingToDropLeavesTheFileAlone)
{
    WriteFile(kDeny, kDenyText);
    const ino_t before = Inode(kDeny);
    List addrs = Make({"10.0.0.1", "10.0.0.8"});
    EXPECT_EQ(ConnSecurityDenyIPDelete(addrs.get()), 0);
    EXPECT_EQ(Inode(kDeny), before);
    EXPECT_EQ(ReadFile(kDeny), kDenyText);
    EXPECT_TRUE(Temporaries().empty());
}

// A line longer than a read buffer is one line: its tail, which reads like
// a line of its own, is neither listed nor dropped.
TEST(FtpDenyList, LongLinesAreTakenWhole)
{
    std::string line = "sshd: host";
    line += std::string(1023 - line.size(), 'a');
    line += ": 10.0.0.5\n";
    const std::string text = "ALL: 10.0.0.7\n" + line;
    WriteFile(kDeny, text);
    List list = Make({});
    OLIBSZLIST *psl = list.release();
    EXPECT_EQ(ConnSecurityDenyIPEnum(&psl), 1);
    list.reset(psl);
    List addrs = Make({"10.0.0.5"});
    EXPECT_EQ(ConnSecurityDenyIPDelete(addrs.get()), 0);
    EXPECT_EQ(ReadFile(kDeny), text);
}

TEST(FtpDenyList, FailuresLeaveTheFileAsItWas)
{
    WriteFile(kDeny, kDenyText);
    List addrs = Make({"10.0.0.5"});
    // The pattern matches only names that go on after "hosts.deny.", so the faults hit the
    // temporary and not the list itself. Whichever step fails, the old list must stay in place and
    // the temporary must be gone.
    for (FkOp op : {FK_OP_FLUSH, FK_OP_FSYNC, FK_OP_RENAME}) {
        SCOPED_TRACE(op);
        const size_t mark = SyslogMark();
        FaultAdd(op, "/etc/hosts.deny.*", 1, EIO, 0);
        EXPECT_EQ(ConnSecurityDenyIPDelete(addrs.get()), -1);
        FaultClearAll();
        EXPECT_TRUE(SyslogHas(mark, "conn_security_deny_ip_delete:<digits> NetBackupIModifyConf(&pshHashDel) failed"));
        EXPECT_EQ(ReadFile(kDeny), kDenyText);
        EXPECT_TRUE(Temporaries().empty());
    }
    // Clearing the error first makes sure that the code read below was set by this call and not by
    // the failures above.
    OLIBCErrSet(0);
    EXPECT_EQ(ConnSecurityDenyIPDelete(nullptr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_EQ(NetBackupIModifyConf(nullptr), -1);
    unlink(kDeny);
    // A missing list is an error with its own code, unlike a list without a match, which gives 0.
    // The call must not create the file either.
    EXPECT_EQ(ConnSecurityDenyIPDelete(addrs.get()), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0900u);
    EXPECT_FALSE(FileExists(kDeny));
}

// The TCP wrapper's own reader of the rewritten file.
TEST(FtpDenyList, TcpdmatchGrantsTheRemovedAddress)
{
    if (access("/usr/sbin/tcpdmatch", X_OK) != 0) {
        GTEST_SKIP() << "tcpdmatch (package tcpd) is not installed";
    }
    // The wrapper consults hosts.allow before hosts.deny, so an empty file keeps any allow rule
    // from granting a client first.
    WriteFile("/etc/hosts.allow", "");
    WriteFile(kDeny, "# blocked\nALL: 10.0.0.5\nsshd: 10.0.0.7 : deny\nALL: 10.0.0.8\n");
    // When neither phrase is found the whole output is returned, so that a failing comparison
    // shows what the tool printed.
    auto verdict = [](const char *szClient) {
        std::string out;
        EXPECT_EQ(RunProgram({"/usr/sbin/tcpdmatch", "sshd", szClient}, &out), 0);
        return out.find("access:   granted") != std::string::npos   ? std::string("granted")
               : out.find("access:   denied") != std::string::npos ? std::string("denied")
                                                                    : out;
    };
    // This checks that the rule works before it is removed; without it, "granted" afterwards would
    // prove nothing.
    ASSERT_EQ(verdict("10.0.0.5"), "denied");
    List addrs = Make({"10.0.0.5", "10.0.0.7"});
    EXPECT_EQ(ConnSecurityDenyIPDelete(addrs.get()), 2);
    EXPECT_EQ(verdict("10.0.0.5"), "granted");
    EXPECT_EQ(verdict("10.0.0.7"), "granted");
    EXPECT_EQ(verdict("10.0.0.8"), "denied");
}

// A rule continued with a trailing backslash is one rule: deleting its
// address takes every line of it, and only those.
TEST(FtpDenyList, ContinuedRuleIsRemovedWhole)
{
    // The result counts rules, not physical lines: the three-line case still gives 1. The last
    // case also keeps a comment that ends in a backslash at the end of the file.
    struct Case {
        const char *name;
        const char *before;
        int removed;
        const char *after;
    } cases[] = {
        {"spawn option continued",
         "ALL: 10.0.0.7\n"
         "in.telnetd: 10.0.0.5 : spawn (/bin/echo %a) \\\n"
         "    >> /var/log/deny.log\n"
         "ALL: 10.0.0.8\n",
         1, "ALL: 10.0.0.7\nALL: 10.0.0.8\n"},
        {"address on the continued line", "ALL: \\\n\t10.0.0.5\nALL: 10.0.0.8\n", 1, "ALL: 10.0.0.8\n"},
        {"three lines, no final line feed", "sshd: 10.0.0.5 : spawn \\\n  (/bin/echo %a) \\\n  >> /var/log/x", 1,
         ""},
        {"another address's continued rule kept",
         "sshd: 10.0.0.7 : spawn \\\n  >> /var/log/x\nALL: 10.0.0.5\n# note \\\n", 1,
         "sshd: 10.0.0.7 : spawn \\\n  >> /var/log/x\n# note \\\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(kDeny, c.before);
        List addrs = Make({"10.0.0.5"});
        EXPECT_EQ(ConnSecurityDenyIPDelete(addrs.get()), c.removed);
        EXPECT_EQ(ReadFile(kDeny), c.after);
    }
}

// The TCP wrapper reads the list left by the removal of a continued rule
// without a stray line: its checker finds no line without a ":".
TEST(FtpDenyList, TcpWrapperReadsTheListLeftByAContinuedRule)
{
    if (access("/usr/sbin/tcpdmatch", X_OK) != 0 || access("/usr/sbin/tcpdchk", X_OK) != 0) {
        GTEST_SKIP() << "tcpdmatch and tcpdchk (package tcpd) are not installed";
    }
    WriteFile("/etc/hosts.allow", "");
    WriteFile(kDeny, "in.telnetd: 10.0.0.5 : spawn (/bin/echo %a) \\\n"
                     "    >> /var/log/deny.log\n"
                     "in.telnetd: 10.0.0.8\n");
    List addrs = Make({"10.0.0.5"});
    ASSERT_EQ(ConnSecurityDenyIPDelete(addrs.get()), 1);
    const size_t mark = SyslogMark();
    EXPECT_EQ(RunProgram({"/usr/sbin/tcpdchk"}), 0);
    // Had only the first line of the rule been dropped, "    >> /var/log/deny.log" would remain as
    // a rule without a colon, and the checker would report it here.
    for (const std::string &line : SyslogTextsSince(mark)) {
        EXPECT_EQ(line.find("missing \":\" separator"), std::string::npos) << line;
    }
    // Both directions are needed: the removed client gets in, and the rule that followed the
    // continued one still applies to its own client.
    for (const auto &[client, verdict] : {std::pair{"10.0.0.5", "access:   granted"},
                                          std::pair{"10.0.0.8", "access:   denied"}}) {
        std::string out;
        EXPECT_EQ(RunProgram({"/usr/sbin/tcpdmatch", "in.telnetd", client}, &out), 0);
        EXPECT_NE(out.find(verdict), std::string::npos) << out;
        EXPECT_EQ(out.find("warning"), std::string::npos) << out;
    }
}
