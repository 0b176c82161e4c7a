/*
 * Checks how a service name is taken out of firewall port lists, first on a single list text and
 * then across the profile files in /etc/firewall. The folder tests lay their own files, call the
 * remover and compare what is on disk afterwards. Sections named RULE with a number are edited,
 * and one whose list runs empty disappears; other sections keep their ports. The remover needs an
 * exclusive lock on the folder, so a holder that stays makes it fail and two removers at once must
 * both take effect. A failure midway does not undo the files already changed.
 */
#include <stdlib.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "orva/base.h"
#include "orva/net.h"
#include "sandbox/harness.h"

using namespace orvatest;

namespace {

// One section for each decision when "ftp" is removed. GLOBAL is no rule and keeps its entry,
// RULE1 loses its sole service, and RULE2 names ftp twice. RULE3 has "ftpd", which merely begins
// with the name. RULE4 lists plain ports and RULE5 has an empty list, so both stay.
const char kProfile[] =
    "# profile\n"
    "[GLOBAL]\n"
    "ports=SYS:ftp\n"
    "policy=deny\n"
    "[RULE1]\n"
    "ports=SYS:ftp\n"
    "action=allow\n"
    "[RULE2]\n"
    "ports=SYS:ftp,ssh,ftp\n"
    "source=any\n"
    "[RULE3]\n"
    "ports=SYS:ftpd,ssh\n"
    "[RULE4]\n"
    "ports=21,22\n"
    "[RULE5]\n"
    "ports=SYS:\n"
    "[TAIL]\n"
    "x=1\n";

// RULE1 is gone with its action line, and the rules after it keep their numbers. RULE5 stays
// although its list is empty, because it was empty before and lost nothing.
const char kProfileAfter[] =
    "# profile\n"
    "[GLOBAL]\n"
    "ports=SYS:ftp\n"
    "policy=deny\n"
    "[RULE2]\n"
    "ports=SYS:ssh\n"
    "source=any\n"
    "[RULE3]\n"
    "ports=SYS:ftpd,ssh\n"
    "[RULE4]\n"
    "ports=21,22\n"
    "[RULE5]\n"
    "ports=SYS:\n"
    "[TAIL]\n"
    "x=1\n";

// The base library rewrites a changed section from its key table, so the
// order of keys inside a changed section is not kept: compare sections with
// their lines sorted, section order and every line kept.
std::string SortedSections(const std::string &text)
{
    // Lines are collected until the next header and then written out sorted, so "[A]\nb=1\na=2\n"
    // becomes "[A]\na=2\nb=1\n". Lines ahead of the first header form a group of their own.
    std::string out;
    std::vector<std::string> body;
    auto flush = [&] {
        std::sort(body.begin(), body.end());
        for (const std::string &l : body) {
            out += l + "\n";
        }
        body.clear();
    };
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        // A last line without a line break is taken up to the end of the text, and the position
        // then ends the loop. The output adds the break, so this comparison does not notice a
        // missing one.
        std::string line = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        pos = end == std::string::npos ? text.size() : end + 1;
        if (!line.empty() && line[0] == '[') {
            // The collected lines go out before the new header, which keeps them under their own
            // section.
            flush();
            out += line + "\n";
        } else {
            body.push_back(line);
        }
    }
    // No header follows the last section, so its lines would be lost without this.
    flush();
    return out;
}

}  // namespace

TEST(FirewallPorts, ServiceListFilter)
{
    // The name must match a whole item: "ftpd" is kept for "ftp". Empty items fall away, so
    // "SYS:ftp,,ssh" gives "SYS:ssh". A result of "SYS:" comes with the empty flag set. Lists
    // without the exact prefix or without a service give null, and their flags are not checked.
    struct Case {
        const char *szPorts;
        const char *szOut;  // null: no result
        int fEmpty;
        int fFound;
    } cases[] = {
        {"SYS:ftp", "SYS:", 1, 1},
        {"SYS:ftp,ssh,ftp", "SYS:ssh", 0, 1},
        {"SYS:ssh,ftp", "SYS:ssh", 0, 1},
        {"SYS:ftpd,ssh", "SYS:ftpd,ssh", 0, 0},
        {"SYS:ftp,,ssh", "SYS:ssh", 0, 1},
        {"21,22", nullptr, 0, 0},
        {"sys:ftp", nullptr, 0, 0},
        {"SYS:", nullptr, 0, 0},
        {"SYS:,,", nullptr, 0, 0},
    };
    for (const Case &c : cases) {
        int fEmpty = 0;
        int fFound = 0;
        char *sz = FirewallIServRemoveFromPorts("ftp", c.szPorts, &fEmpty, &fFound);
        if (c.szOut == nullptr) {
            EXPECT_EQ(sz, nullptr) << c.szPorts;
        } else {
            ASSERT_NE(sz, nullptr) << c.szPorts;
            EXPECT_STREQ(sz, c.szOut) << c.szPorts;
            EXPECT_EQ(fEmpty, c.fEmpty) << c.szPorts;
            EXPECT_EQ(fFound, c.fFound) << c.szPorts;
        }
        // The result is heap memory owned by the caller. Freeing the null of the refused rows does
        // nothing.
        free(sz);
    }
    int f = 0;
    EXPECT_EQ(FirewallIServRemoveFromPorts(nullptr, "SYS:a", &f, &f), nullptr);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_EQ(FirewallIServRemoveFromPorts("a", "SYS:a", nullptr, &f), nullptr);
}

TEST(FirewallRemove, RulesOfEveryFile)
{
    MkdirP("/etc/firewall");
    const std::string other = "[RULE9]\nports=SYS:ssh,ftp\nname=b\n[X]\nports=SYS:ftp\n";
    WriteFile("/etc/firewall/a.conf", kProfile);
    WriteFile("/etc/firewall/b.conf", other);
    EXPECT_EQ(ORVAFirewallServRemoveRec("ftp"), 0);
    // Kept as the reference for the second removal, which must not change a byte.
    const std::string a1 = ReadFile("/etc/firewall/a.conf");
    const std::string b1 = ReadFile("/etc/firewall/b.conf");
    EXPECT_EQ(SortedSections(a1), SortedSections(kProfileAfter));
    // Untouched sections stay byte-identical around the changed one.
    EXPECT_EQ(a1.substr(0, a1.find("[RULE2]")), "# profile\n[GLOBAL]\nports=SYS:ftp\npolicy=deny\n");
    // From RULE3 on the raw bytes are compared, without sorting, since those sections were not
    // changed.
    EXPECT_EQ(a1.substr(a1.find("[RULE3]")), std::string(kProfileAfter).substr(std::string(kProfileAfter).find("[RULE3]")));
    // X also lists ftp but is not a rule section, so its line stays.
    EXPECT_EQ(SortedSections(b1), SortedSections("[RULE9]\nports=SYS:ssh\nname=b\n[X]\nports=SYS:ftp\n"));
    // Nothing left to remove: both files byte-identical.
    EXPECT_EQ(ORVAFirewallServRemoveRec("ftp"), 0);
    EXPECT_EQ(ReadFile("/etc/firewall/a.conf"), a1);
    EXPECT_EQ(ReadFile("/etc/firewall/b.conf"), b1);
}

TEST(FirewallRemove, Failures)
{
    EXPECT_EQ(ORVAFirewallServRemoveRec(nullptr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    // Has to come before the folder is created, since it tests the missing folder.
    EXPECT_EQ(ORVAFirewallServRemoveRec("ftp"), -1);  // no folder
    MkdirP("/etc/firewall");
    EXPECT_EQ(ORVAFirewallServRemoveRec("ftp"), -1);  // empty folder

    // A file without sections, then a folder: the walk stops there, the
    // first file stays changed.
    for (int iCase = 0; iCase < 2; iCase++) {
        // Written again in both passes because the call changes this file before it fails.
        WriteFile("/etc/firewall/a.conf", "[RULE1]\nports=SYS:ftp,ssh\n");
        if (iCase == 0) {
            WriteFile("/etc/firewall/b.conf", "ports=SYS:ftp\n");
        } else {
            // The file from the first pass has to go before a folder can take its name.
            unlink("/etc/firewall/b.conf");
            MkdirP("/etc/firewall/b.conf");
        }
        WriteFile("/etc/firewall/c.conf", "[RULE1]\nports=SYS:ftp,ssh\n");
        EXPECT_EQ(ORVAFirewallServRemoveRec("ftp"), -1) << iCase;
        EXPECT_EQ(ReadFile("/etc/firewall/a.conf"), "[RULE1]\nports=SYS:ssh\n") << iCase;
        // This file would have been changed had the walk gone on, so its old text shows where it
        // stopped.
        EXPECT_EQ(ReadFile("/etc/firewall/c.conf"), "[RULE1]\nports=SYS:ftp,ssh\n") << iCase;
    }
}

TEST(FirewallRemove, BusyFolderIsRefused)
{
    MkdirP("/etc/firewall");
    WriteFile("/etc/firewall/a.conf", "[RULE1]\nports=SYS:ftp,ssh\n");
    // Opened before the fork, so both processes share one open file description, and the lock the
    // child takes belongs to that description.
    int fd = open("/etc/firewall", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    int rgfdHeld[2];
    ASSERT_EQ(pipe(rgfdHeld), 0);
    pid_t pid = fork();
    if (pid == 0) {
        (void)!write(rgfdHeld[1], flock(fd, LOCK_EX) == 0 ? "y" : "n", 1);
        // Keeps the child alive, and the lock with it, until the parent kills it.
        pause();
        _exit(0);
    }
    // The child's copy still holds the lock. The remover has to open the folder by itself, and
    // that separate description conflicts with the child's.
    close(fd);
    char ch = 0;
    // Waits until the child has tried to take the lock; 'y' means it succeeded. Without this the
    // removal could run first and pass unhindered.
    ASSERT_EQ(read(rgfdHeld[0], &ch, 1), 1);
    ASSERT_EQ(ch, 'y');
    close(rgfdHeld[0]);
    close(rgfdHeld[1]);
    EXPECT_EQ(ORVAFirewallServRemoveRec("ftp"), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0400u);
    EXPECT_EQ(ReadFile("/etc/firewall/a.conf"), "[RULE1]\nports=SYS:ftp,ssh\n");
    // Ending the child closes the last descriptor and so frees the lock; the wait then collects
    // the process.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

TEST(FirewallRemove, ConcurrentRemoversLoseNothing)
{
    MkdirP("/etc/firewall");
    const std::string a0 = "[RULE1]\nports=SYS:ftp,web,ssh\nk=1\n[RULE2]\nports=SYS:ssh,web\n[N]\nv=2\n";
    const std::string b0 = "[RULE7]\nports=SYS:web,ftp,nfs\n[RULE8]\nports=SYS:ssh\n";
    // Repeated because the overlap of the two processes differs from round to round, and a lost
    // change would show up just in some of them.
    for (int round = 0; round < 50; round++) {
        WriteFile("/etc/firewall/a.conf", a0);
        WriteFile("/etc/firewall/b.conf", b0);
        pid_t pid = fork();
        if (pid == 0) {
            _exit(ORVAFirewallServRemoveRec("ssh") == 0 ? 0 : 1);
        }
        // Success is expected from both sides: a short hold by the other remover must be waited
        // out, not reported as busy.
        EXPECT_EQ(ORVAFirewallServRemoveRec("ftp"), 0);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << round;
        ASSERT_EQ(SortedSections(ReadFile("/etc/firewall/a.conf")),
                  SortedSections("[RULE1]\nports=SYS:web\nk=1\n[RULE2]\nports=SYS:web\n[N]\nv=2\n"))
            << round;
        // RULE8 had ssh alone and vanishes, and RULE7 loses ftp. One key in the section leaves no
        // order to vary, so the bytes are compared directly.
        ASSERT_EQ(ReadFile("/etc/firewall/b.conf"), "[RULE7]\nports=SYS:web,nfs\n") << round;
    }
}
