// Who administers the appliance: local, domain and LDAP users, the answer
// cache, the count of valid local administrators and "admin users".
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sandbox/ldap_harness.h"
#include "orva/file.h"
#include "orva/group_set.h"
#include "orva/lock.h"
#include "sandbox/clock_harness.h"
#include "sandbox/domain_harness.h"
#include "sandbox/planted_harness.h"
#include "sandbox/sleep_harness.h"
#include "share/share_test_util.h"

using orvatest::ReadFile;
using orvatest::WriteFile;

namespace {

// The wall clock is set to this value, so cache lines can be compared byte for byte and expiry is
// reached by moving the clock instead of waiting.
constexpr time_t kT = 1800000000;

// Accounts and groups of the standard set with the given "/etc/group", an
// smb.conf whose [global] holds the lines, and the test name-service module
// answering the domain and LDAP users.
void SetUpAdmins(const std::string &group, const std::string &globalLines)
{
    grouptest::SetUpGroups(group, "");
    sharetest::WriteDefaults();
    // The extra lines land inside [global], ahead of the share section, so an "admin users" among
    // them is the global one.
    sharetest::WriteSmbConf("[global]\n\tworkgroup=DOM\n\tsecurity=ads\n" + globalLines +
                            "[docs]\n\tpath=/volume1/docs\n");
    unlink(ORVA_SHAREDB_PATH);
    // Rewriting the module once the process has loaded it would crash it.
    if (!orvatest::FileExists("/lib/x86_64-linux-gnu/libnss_fixture.so.2")) {
        WriteFile("/lib/x86_64-linux-gnu/libnss_fixture.so.2", ReadFile(ORVA_TEST_NSS_FIXTURE), 0644);
    }
    WriteFile("/etc/nsswitch.conf", "passwd: files fixture\ngroup: files fixture\nshadow: files fixture\n", 0644);
    // Names with the DOM prefix play the domain users and names with a mail-like suffix the LDAP
    // users. The files source comes first in nsswitch.conf, so local accounts are found before
    // these.
    WriteFile("/etc/nssfixture/passwd",
              "DOM\\alice:x:5001:5000::/:/bin/sh\nDOM\\bob:x:5002:5000::/:/bin/sh\n"
              "DOM\\carol:x:5003:5000::/:/bin/sh\n"
              "bob@example.com:x:6001:6000::/:/bin/sh\ncarol@example.com:x:6002:6000::/:/bin/sh\n",
              0644);
    WriteFile("/etc/nssfixture/group",
              "DOM\\users:x:5000:\nDOM\\grp:x:5010:DOM\\alice\n"
              "ldapusers:x:6000:\nadministrators@example.com:x:6010:bob@example.com\n",
              0644);
    orvatest::SetWallClock(kT);
}

// A group file without "administrators", to show that the account admin does not depend on the
// group.
const char kStdGroupNoAdmins[] = "root:x:0:\nusers:x:100:alice,bob\n";

// Starts a child that takes the lock and keeps it until it is killed. The caller must kill the
// child and reap it; the kernel releases the lock when the process ends.
pid_t HoldLockElsewhere(const char *szPath)
{
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    // The lock directory has to exist before the child opens its file there.
    EXPECT_EQ(OLIBCFileLockCheckDir(), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = open(szPath, O_RDWR | O_CREAT, 0644);
        // The child reports the result as one byte and leaves the checking to the parent, where a
        // failed expectation counts for the test.
        char c = (fd >= 0 && flock(fd, LOCK_EX) == 0) ? 'y' : 'n';
        (void)!write(fds[1], &c, 1);
        pause();
        _exit(0);
    }
    char c = 0;
    // Blocks until the child has tried the lock, so the lock is held by the time this function
    // returns.
    EXPECT_EQ(read(fds[0], &c, 1), 1);
    EXPECT_EQ(c, 'y');
    close(fds[0]);
    close(fds[1]);
    return pid;
}

// Builds one cache line: DOM\bob with answer 1 at kT gives "DOM\bob=1,1800000000" and a line feed.
std::string CacheLine(const std::string &name, int answer, time_t t)
{
    return name + "=" + std::to_string(answer) + "," + std::to_string(static_cast<long long>(t)) + "\n";
}

}  // namespace

TEST(GroupAdmin, LocalAdministrators)
{
    struct Case {
        const char *szGroup;
        const char *szUser;
        int expected;
    };
    // The group counts only with gid 101: alice is listed under gid 200 and is still no
    // administrator. The account admin is one in either case, and names are compared without
    // regard to case.
    const Case cases[] = {
        {kStdGroupNoAdmins, "ADMIN", 1},
        {kStdGroupNoAdmins, "alice", 0},
        {"root:x:0:\nadministrators:x:200:admin,alice\n", "alice", 0},
        {"root:x:0:\nadministrators:x:200:admin,alice\n", "Admin", 1},
        {"root:x:0:\nadministrators:x:101:admin,alice\n", "ALICE", 1},
        {"root:x:0:\nadministrators:x:101:admin,alice\n", "bob", 0},
    };
    for (const Case &c : cases) {
        SetUpAdmins(c.szGroup, "");
        EXPECT_EQ(ORVAGroupIsAdmin(c.szUser), c.expected) << c.szGroup << c.szUser;
    }
    EXPECT_EQ(ORVAGroupIsAdmin(nullptr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    // Local names never reach the cache.
    EXPECT_FALSE(orvatest::FileExists(ORVA_ADMIN_CACHE));
}

TEST(GroupAdmin, TotalValidLocalAdminSkipsExpiredMembers)
{
    auto users = accounttest::StdUsers();
    orvatest::AccountUser admin;
    admin.name = "admin";
    admin.uid = 1024;
    users.push_back(admin);
    accounttest::SetUpAccounts(users);
    // alice's account expired on day 1.
    std::string shadow = ReadFile("/etc/shadow");
    const size_t start = shadow.find("alice:");
    ASSERT_NE(start, std::string::npos);
    const size_t end = shadow.find('\n', start);
    std::string line = shadow.substr(start, end - start);
    std::vector<std::string> fields;
    size_t pos = 0;
    // Splits at each colon and keeps empty fields, which a shadow line has many of. The text after
    // the last colon is added below the loop.
    for (size_t next; (next = line.find(':', pos)) != std::string::npos; pos = next + 1) {
        fields.push_back(line.substr(pos, next - pos));
    }
    fields.push_back(line.substr(pos));
    ASSERT_GE(fields.size(), 8u);
    // The eighth field of a shadow line is the expiry date in days since 1 January 1970, so 1 is
    // long past.
    fields[7] = "1";
    line.clear();
    for (size_t i = 0; i < fields.size(); i++) {
        // Puts the colon before each field but the first, so the line keeps its number of fields.
        line += (i ? ":" : "") + fields[i];
    }
    shadow.replace(start, end - start, line);
    WriteFile("/etc/shadow", shadow, 0600);
    orvatest::WriteGroupFiles("root:x:0:\nadministrators:x:101:admin,alice\n", "", accounttest::kT0);
    // Two members are listed, but alice has expired and only admin counts.
    EXPECT_EQ(ORVAGroupTotalValidLocalAdmin(), 1);

    orvatest::WriteGroupFiles("root:x:0:\nadministrators:x:200:admin\n", "", accounttest::kT0 + 100);
    // Cleared first, so that the code checked below is known to come from this call. A count of 0
    // is reported together with an error code.
    OLIBCErrSet(0);
    EXPECT_EQ(ORVAGroupTotalValidLocalAdmin(), 0);
    EXPECT_EQ(OLIBCErrGet(), 0xB700u);
}

TEST(GroupAdmin, DomainAdminListSplitsGroupsAndUsers)
{
    SetUpAdmins(grouptest::kStdGroup, "\tadmin users=@DOM\\a,DOM\\b,,@c\n");
    OLIBSZLIST *pslGroups = OLIBCSzListAlloc(512);
    OLIBSZLIST *pslUsers = OLIBCSzListAlloc(512);
    // Entries present beforehand must be gone afterwards: the lists are replaced, not extended.
    OLIBCSzListPush(&pslGroups, "old");
    OLIBCSzListPush(&pslUsers, "old");
    // The lists go in by the address of their pointers, as with OLIBCSzListPush, so use the
    // pointers only as they stand after the call.
    ASSERT_EQ(ORVAGroupDomainAdminListGet(&pslGroups, &pslUsers), 0);
    auto items = [](const OLIBSZLIST *p) {
        std::vector<std::string> v;
        for (int i = 0; i < p->nItem; i++) {
            v.push_back(OLIBCSzListGet(p, i));
        }
        return v;
    };
    // The "@" decides the list and is cut off. The nothing between the two commas is kept as an
    // empty user entry, so callers have to expect one.
    EXPECT_EQ(items(pslGroups), (std::vector<std::string>{"DOM\\a", "c"}));
    EXPECT_EQ(items(pslUsers), (std::vector<std::string>{"DOM\\b", ""}));
    OLIBCSzListFree(pslGroups);
    OLIBCSzListFree(pslUsers);
}

TEST(GroupAdmin, DomainAdministrators)
{
    SetUpAdmins(grouptest::kStdGroup, "\tadmin users=DOM\\carol,@DOM\\grp\n");
    // carol is named: answered without the name service (which would fail).
    WriteFile("/etc/nssfixture/unavail", "DOM\\carol\n", 0644);
    EXPECT_EQ(ORVAGroupIsAdminGroupMember("DOM\\carol", 1), 1);
    // alice is not named herself; she gets in through the listed group DOM\grp.
    EXPECT_EQ(ORVAGroupIsAdminGroupMember("DOM\\alice", 1), 1);
    EXPECT_EQ(ORVAGroupIsAdminGroupMember("DOM\\bob", 1), 0);

    SetUpAdmins(grouptest::kStdGroup, "\tadmin users=\n");
    // alice is still in DOM\grp, but the empty setting no longer lists that group.
    EXPECT_EQ(ORVAGroupIsAdminGroupMember("DOM\\alice", 1), 0);
    EXPECT_EQ(ORVAGroupIsAdminGroupMember(nullptr, 1), -1);
}

TEST(GroupAdmin, LDAPAdministrators)
{
    SetUpAdmins(grouptest::kStdGroup, "");
    WriteFile("/usr/orva/etc/nslcd.conf", "base dc=example,dc=com\nlogin_suffix example.com\n", 0644);
    EXPECT_EQ(ORVAGroupIsAdminGroupMember("bob@example.com", 1), 1);
    EXPECT_EQ(ORVAGroupIsAdminGroupMember("carol@example.com", 1), 0);
    // Without login_suffix the suffix is the base's domain name.
    WriteFile("/usr/orva/etc/nslcd.conf", "base dc=example,dc=com\n", 0644);
    EXPECT_EQ(ORVAGroupIsAdminGroupMember("bob@example.com", 1), 1);
    // The base now gives the suffix other.com, so bob's own suffix no longer fits and his
    // membership does not count.
    WriteFile("/usr/orva/etc/nslcd.conf", "base dc=other,dc=com\n", 0644);
    EXPECT_EQ(ORVAGroupIsAdminGroupMember("bob@example.com", 1), 0);
}

TEST(GroupAdmin, LDAPAdministratorsFromARealDirectory)
{
    const std::string missing = orvatest::LdapMissingProgram();
    // Skipping shows up in the test report, where an early return would look like a pass.
    if (!missing.empty()) {
        GTEST_SKIP() << missing << " is not installed";
    }
    SetUpAdmins(grouptest::kStdGroup, "");
    ASSERT_TRUE(orvatest::StartLdapDirectory());
    WriteFile("/usr/orva/etc/nslcd.conf", "base dc=example,dc=com\nlogin_suffix example.com\n", 0644);
    // The same answers as from the fixture module in the test above, now looked up in a running
    // directory.
    EXPECT_EQ(ORVAGroupIsAdminGroupMember("bob@example.com", 1), 1);
    EXPECT_EQ(ORVAGroupIsAdminGroupMember("carol@example.com", 1), 0);
    EXPECT_EQ(ORVAGroupIsAdmin("bob@example.com"), 1);
}

TEST(GroupAdmin, CacheHoldsAnHour)
{
    SetUpAdmins(grouptest::kStdGroup, "\tadmin users=DOM\\carol\n");
    EXPECT_EQ(ORVAGroupIsAdmin("DOM\\carol"), 1);
    EXPECT_EQ(ReadFile(ORVA_ADMIN_CACHE), CacheLine("DOM\\carol", 1, kT));
    EXPECT_EQ(orvatest::FileMode(ORVA_ADMIN_CACHE), 0644u);
    // A stale answer planted for bob (no administrator) holds to T + 3600.
    WriteFile(ORVA_ADMIN_CACHE, CacheLine("DOM\\bob", 1, kT), 0644);
    // The limit is inclusive: an age of 3600 s still holds and 3601 s does not. As bob is no
    // administrator, the answer 1 can only have been read from the planted line, and the 0 shows a
    // fresh lookup.
    orvatest::SetWallClock(kT + 3600);
    EXPECT_EQ(ORVAGroupIsAdmin("DOM\\bob"), 1);
    orvatest::SetWallClock(kT + 3601);
    EXPECT_EQ(ORVAGroupIsAdmin("DOM\\bob"), 0);
    // The expired line is replaced, not followed by a second one, and carries the time of the new
    // lookup.
    EXPECT_EQ(ReadFile(ORVA_ADMIN_CACHE), CacheLine("DOM\\bob", 0, kT + 3601));
    // noCache skips the read but writes the answer.
    WriteFile(ORVA_ADMIN_CACHE, CacheLine("DOM\\bob", 1, kT + 3601), 0644);
    EXPECT_EQ(ORVAGroupIsAdminGroupMember("DOM\\bob", 1), 0);
    EXPECT_EQ(ReadFile(ORVA_ADMIN_CACHE), CacheLine("DOM\\bob", 0, kT + 3601));
    // A local name never reads it.
    WriteFile(ORVA_ADMIN_CACHE, CacheLine("bob", 1, kT + 3601), 0644);
    EXPECT_EQ(ORVAGroupIsAdmin("bob"), 0);
}

TEST(GroupAdmin, UntrustedCacheIsIgnoredAndReplaced)
{
    SetUpAdmins(grouptest::kStdGroup, "\tadmin users=DOM\\carol,DOM\\a=b\n");
    struct Case {
        const char *szName;
        std::function<void()> plant;
    };
    // The line calls bob an administrator, which he is not. A cache that was believed would give
    // 1, so the expected 0 shows that it was passed over.
    const std::string line = CacheLine("DOM\\bob", 1, kT);
    const Case cases[] = {
        {"other owner", [&] { WriteFile(ORVA_ADMIN_CACHE, line, 0644, 1000, 1000); }},
        {"group-writable", [&] { WriteFile(ORVA_ADMIN_CACHE, line, 0664); }},
        {"a link",
         [&] {
             WriteFile("/tmp/planted", line, 0644);
             ASSERT_EQ(symlink("/tmp/planted", ORVA_ADMIN_CACHE), 0);
         }},
        {"a future time", [&] { WriteFile(ORVA_ADMIN_CACHE, CacheLine("DOM\\bob", 1, kT + 10), 0644); }},
        {"a hard link", [&] {
             WriteFile("/tmp/planted", line, 0644);
             ASSERT_EQ(link("/tmp/planted", ORVA_ADMIN_CACHE), 0);
         }},
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(ORVA_ADMIN_CACHE, 0666), 0); }},
        {"a link to /dev/zero", [&] { ASSERT_EQ(symlink("/dev/zero", ORVA_ADMIN_CACHE), 0); }},
    };
    for (const Case &c : cases) {
        // The previous case leaves a regular file at this path, and symlink(), link() and mkfifo()
        // fail if the name is taken.
        unlink(ORVA_ADMIN_CACHE);
        c.plant();
        // A value the function does not return in these tests, so a call that never finished is
        // not taken for the answer 0.
        int ret = -2;
        // Opening a FIFO for reading blocks until a writer comes, and /dev/zero never ends. The
        // limit of 5 s turns a hang on either into a failure.
        EXPECT_TRUE(orvatest::ReturnsWithin(5, [] { return ORVAGroupIsAdmin("DOM\\bob"); }, &ret)) << c.szName;
        EXPECT_EQ(ret, 0) << c.szName;
        struct stat st;
        // lstat() does not follow links, so a link left in place would fail the regular-file check
        // below.
        ASSERT_EQ(lstat(ORVA_ADMIN_CACHE, &st), 0) << c.szName;
        EXPECT_TRUE(S_ISREG(st.st_mode)) << c.szName;
        EXPECT_EQ(st.st_uid, 0u) << c.szName;
        EXPECT_EQ(st.st_mode & 07777, 0644u) << c.szName;
        EXPECT_NE(ReadFile(ORVA_ADMIN_CACHE).find(CacheLine("DOM\\bob", 0, kT)), std::string::npos) << c.szName;
    }
    // The new cache has to be a file of its own. Writing through the symbolic or the hard link
    // would have altered this one.
    EXPECT_EQ(ReadFile("/tmp/planted"), line);
    // A name holding "=" is neither read nor written.
    unlink(ORVA_ADMIN_CACHE);
    // The planted line says 0 while the setting names the user. The answer 1 shows the line was
    // not read, and the unchanged file that nothing was written.
    WriteFile(ORVA_ADMIN_CACHE, "DOM\\a=b=0," + std::to_string(static_cast<long long>(kT)) + "\n", 0644);
    EXPECT_EQ(ORVAGroupIsAdmin("DOM\\a=b"), 1);
    EXPECT_EQ(ReadFile(ORVA_ADMIN_CACHE), "DOM\\a=b=0," + std::to_string(static_cast<long long>(kT)) + "\n");
}

TEST(GroupAdmin, DefaultDomainAdminGroups)
{
    SetUpAdmins(grouptest::kStdGroup, "");
    char szOut[1030];
    ASSERT_EQ(ORVAGroupGetDefaultDomainAdminGroup("WG", szOut, sizeof(szOut)), 0);
    EXPECT_STREQ(szOut, "@WG\\Enterprise Admins,@WG\\Domain Admins");
    // The result is "@WORK\Enterprise Admins,@WORK\Domain Admins": twice the four letters of the
    // name plus 35 fixed characters make 43, and the final zero byte needs one more. A size of 43
    // therefore fails and 44 is just enough.
    EXPECT_EQ(ORVAGroupGetDefaultDomainAdminGroup("WORK", szOut, 2 * 4 + 35), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0100u);
    EXPECT_EQ(ORVAGroupGetDefaultDomainAdminGroup("WORK", szOut, 2 * 4 + 36), 0);
    EXPECT_EQ(ORVAGroupGetDefaultDomainAdminGroup(nullptr, szOut, 10), -1);
    EXPECT_EQ(ORVAGroupGetDefaultDomainAdminGroup("WG", szOut, 0), -1);

    orvatest::DomainMember member;
    orvatest::WriteDomainMember(member);
    WriteFile("/var/run/winbindd.pid", "1\n", 0644);
    // The answer is put together in two steps: "-D" gives the domain's SID, then "-s" turns that
    // SID with 512 and with 519 appended into names. The type number after each name has to be cut
    // off. Domain Admins comes first here, unlike in the built-in text.
    orvatest::InstallDomainTool("wbinfo",
                                "case \"$1 $2\" in\n"
                                "'-D '*) printf 'Name : WG\\nSID : S-1-5-21-1-2-3\\n' ;;\n"
                                "'-s S-1-5-21-1-2-3-512') printf 'WG\\\\Domain Admins 2\\n' ;;\n"
                                "'-s S-1-5-21-1-2-3-519') printf 'WG\\\\Enterprise Admins 2\\n' ;;\n"
                                "*) exit 1 ;;\nesac\n");
    ASSERT_EQ(ORVAGroupGetDefaultDomainAdminGroup("WG", szOut, sizeof(szOut)), 0);
    EXPECT_STREQ(szOut, "@WG\\Domain Admins,@WG\\Enterprise Admins");
    // The SID is still given but no name can be resolved for it. The call fails then and does not
    // fall back to the built-in names.
    orvatest::InstallDomainTool("wbinfo", "case \"$1\" in -D) printf 'SID : S-1-5-21-1-2-3\\n' ;; *) exit 1 ;; esac\n");
    EXPECT_EQ(ORVAGroupGetDefaultDomainAdminGroup("WG", szOut, sizeof(szOut)), -1);
}

TEST(GroupAdmin, AddDomainAdminGroupWritesAdminUsers)
{
    struct Case {
        const char *szGlobal;
        const char *szExpected;  // nullptr: fails, file unchanged
    };
    // The security setting decides: "user" empties "admin users", "ads" names the two default
    // groups of the workgroup, and without the setting nothing is written.
    const Case cases[] = {
        {"[global]\n\tworkgroup=WG\n\tsecurity=user\n", "\tadmin users=\n"},
        {"[global]\n\tworkgroup=WG\n\tsecurity=ads\n", "\tadmin users=@WG\\Enterprise Admins,@WG\\Domain Admins\n"},
        {"[global]\n\tworkgroup=WG\n", nullptr},
    };
    for (const Case &c : cases) {
        SetUpAdmins(grouptest::kStdGroup, "");
        const std::string conf = std::string(c.szGlobal) + "[docs]\n\tpath=/volume1/docs\n";
        // Replaces the smb.conf that SetUpAdmins() wrote, which has security=ads and would decide
        // the outcome for all cases.
        WriteFile(sharetest::kSmbConf, conf, 0644);
        if (c.szExpected == nullptr) {
            EXPECT_EQ(ORVAGroupAddDomainAdminGroup(), -1);
            EXPECT_EQ(ReadFile(sharetest::kSmbConf), conf);
        } else {
            EXPECT_EQ(ORVAGroupAddDomainAdminGroup(), 0) << c.szGlobal;
            const std::string after = ReadFile(sharetest::kSmbConf);
            EXPECT_NE(after.find(c.szExpected), std::string::npos) << after;
            EXPECT_NE(after.find("[docs]\n\tpath=/volume1/docs\n"), std::string::npos) << after;
        }
    }
    // Share writers hold lock_smb: wait 10 s, then fail without writing.
    const std::string conf = ReadFile(sharetest::kSmbConf);
    const pid_t holder = HoldLockElsewhere("/tmp/lock/lock_smb");
    // The lock counts its wait in retries: the sleep switch skips their
    // sleeps and adds them up, so the case checks the wait without spending it.
    orvatest::SleepSwitch(true, true);
    EXPECT_EQ(ORVAGroupAddDomainAdminGroup(), -1);
    // The sum is read before the switch is turned off, while it still belongs to this wait.
    const double waited = static_cast<double>(orvatest::SkippedMs()) / 1000;
    orvatest::SleepSwitch(false);
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    // The bounds leave room around the 10 s, as the wait is made up of separate retries.
    EXPECT_GE(waited, 9.9);
    EXPECT_LT(waited, 13.0);
    EXPECT_EQ(ReadFile(sharetest::kSmbConf), conf);
}

// Samba reads a setting ending in "\\" on over the next line. The step
// changes only the lines of "admin users" (its own continuation with them):
// every other line stays as it was, so testparm reads each key the step
// did not set as before; a second run changes nothing.
TEST(GroupAdmin, AddDomainAdminGroupLeavesContinuedSettings)
{
    // The share has an "admin users" of its own, which has to come through unchanged while the one
    // in [global] is set.
    const std::string kDocs = "[docs]\n\tpath=/volume1/docs\n\tadmin users = @WG\\docs\n";
    struct Case {
        std::string before, after;  // [global]
        // The value expected from the section reader; nullptr leaves that check out.
        const char *szAdminUsers;
    } const cases[] = {
        {"[global]\n\tworkgroup = WG\n\thosts allow = 10.0.0.0/8 \\\n\t\t192.168.0.0/16\n\tsecurity = user\n"
         "\tserver string = NAS\n",
         "[global]\n\tadmin users=\n\tworkgroup = WG\n\thosts allow = 10.0.0.0/8 \\\n\t\t192.168.0.0/16\n"
         "\tsecurity = user\n\tserver string = NAS\n",
         ""},
        {"[global]\n\tworkgroup = WG\n\trealm = WG.TEST\n\tserver string = my \\\n\t\tNAS\n\tsecurity = ads\n"
         "\tadmin users = @WG\\old \\\n\t\t@WG\\older\n\thosts allow = 10.0.0.0/8\n",
         "[global]\n\tworkgroup = WG\n\trealm = WG.TEST\n\tserver string = my \\\n\t\tNAS\n\tsecurity = ads\n"
         "\tadmin users=@WG\\Enterprise Admins,@WG\\Domain Admins\n\thosts allow = 10.0.0.0/8\n",
         "@WG\\Enterprise Admins,@WG\\Domain Admins"},
        // No continued setting (a comment line goes on over nothing);
        // Samba's names ignore case and blanks.
        {"[global]\n\tworkgroup = WG\n\tsecurity = user\n# admin users = @x \\\n\tAdmin Users = @WG\\old\n"
         "\thosts allow = 10.0.0.0/8\n\tserver string = NAS\n",
         "[global]\n\tworkgroup = WG\n\tsecurity = user\n# admin users = @x \\\n\tadmin users=\n"
         "\thosts allow = 10.0.0.0/8\n\tserver string = NAS\n",
         ""},
        // A header after blanks ends [global] for Samba: the share's
        // "admin users" is not the step's (the section reader, which ends
        // [global] at a line starting with '[' only, gives it).
        {"[global]\n\tsecurity = user\n\tworkgroup = WG\n\thosts allow = 10.0.0.0/8\n\tserver string = NAS\n"
         " [printers]\n\tadmin users = @WG\\print\n",
         "[global]\n\tadmin users=\n\tsecurity = user\n\tworkgroup = WG\n\thosts allow = 10.0.0.0/8\n"
         "\tserver string = NAS\n [printers]\n\tadmin users = @WG\\print\n",
         nullptr},
    };
    const bool fTestparm = access("/usr/bin/testparm", X_OK) == 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.before);
        SetUpAdmins(grouptest::kStdGroup, "");
        sharetest::WriteSmbConf(c.before + kDocs);
        // The untouched text is kept beside the real file, so testparm can read both and the
        // values can be compared.
        WriteFile("/tmp/smb.before.conf", c.before + kDocs, 0644);
        // The second pass starts from the output of the first and must give the same bytes, so a
        // setting added twice would show.
        for (int i = 0; i < 2; i++) {
            ASSERT_EQ(ORVAGroupAddDomainAdminGroup(), 0);
            EXPECT_EQ(ReadFile(sharetest::kSmbConf), c.after + kDocs);
        }
        char sz[128] = "";
        if (c.szAdminUsers != nullptr) {
            EXPECT_EQ(OLIBCFileGetSectionValue(sharetest::kSmbConf, "global", "admin users", sz, sizeof(sz)), 0);
            EXPECT_STREQ(sz, c.szAdminUsers);
        }
        // "admin users" is missing from these keys because the step is meant to change it.
        for (const char *szKey : {"hosts allow", "security", "server string", "workgroup"}) {
            if (fTestparm) {
                EXPECT_EQ(orvatest::TestparmGlobal(sharetest::kSmbConf, szKey),
                          orvatest::TestparmGlobal("/tmp/smb.before.conf", szKey))
                    << szKey;
            }
        }
    }
    // Reported at the end, so that the byte comparisons have run even where testparm is missing.
    if (!fTestparm) {
        GTEST_SKIP() << "testparm (samba-common-bin) is not installed: smb.conf not read by it";
    }
}
