/*
 * Checks how the six cache files are built from the system's account files. Apart from one test on
 * the live set, the tests write source files, call Build() to make a set under a base of its own,
 * and read the raw records back with Value(), HasRecord() or AppsOf(). Files go by index: 0 holds
 * passwd lines by name, 1 orvauser.conf lines, 2 shadow lines, 3 smbpasswd lines, 4 names by uid
 * and 5 application lists. Build() deletes its old set first, so only the source files carry over
 * from one build to the next.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "account_test_util.h"

using namespace orvatest;
using namespace accounttest;

namespace {

// Kept apart from the live base, so these builds do not touch the set that ORVAUserDBOpen() uses.
const char kBase[] = "/tmp/build/.db.user";

// Builds a database under a base of its own: 1 when built, -1 on failure.
int Build()
{
    MkdirP("/tmp/build", 0700);
    // With a set already in place the open could return it as it is; removing all six files forces
    // a build from the sources.
    for (int i = 0; i < 6; i++) {
        unlink(UserDBPath(kBase, i).c_str());
    }
    ORVAUSERDB *pDb = nullptr;
    const int ret = ORVAUserDBOpenFile(&pDb, kBase);
    if (ret >= 0) {
        EXPECT_NE(pDb, nullptr);
    }
    ORVAUserDBClose(pDb);
    return ret;
}

// A multimap, because the uid file may hold several names under one key; IsDup() tells the reader
// which files allow that.
std::multimap<std::string, std::string> Records(int i) { return ReadCacheRecords(UserDBPath(kBase, i), IsDup(i)); }

std::string Value(int i, const std::string &key)
{
    const auto records = Records(i);
    auto it = records.find(key);
    return it == records.end() ? "<none>" : it->second;
}

bool HasRecord(int i, const std::string &key, const std::string &value)
{
    const auto records = Records(i);
    auto range = records.equal_range(key);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second == value) {
            return true;
        }
    }
    return false;
}

// Numbers are stored as four bytes, highest first: 1027 is 0x0403 and gives 00 00 04 03. The list
// constructor keeps the zero bytes, which a C string would end at.
std::string Be32(uint32_t v)
{
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
}

std::vector<std::string> AppsOf(const std::string &name)
{
    std::vector<std::string> apps;
    OLIBBDB *pDb = OLIBCBdbOpen(UserDBPath(kBase, 5).c_str(), O_RDWR, 0);
    EXPECT_NE(pDb, nullptr);
    OLIBSZLIST *pslList = OLIBCListDBGet1(pDb, name.c_str(), 0);
    if (pslList == nullptr) {
        apps.push_back("<none>");
    } else {
        for (int i = 0; i < pslList->nItem; i++) {
            apps.emplace_back(OLIBCSzListGet(pslList, i));
        }
        OLIBCSzListFree(pslList);
    }
    OLIBCBdbClose(pDb);
    return apps;
}

void WritePasswd(const std::string &body)
{
    // The root line in front gives each such passwd a valid entry with uid 0, which matters where
    // a test counts users or shares that uid.
    WriteFile("/etc/passwd", "root:x:0:0:root:/root:/bin/sh\n" + body, 0644);
}

}  // namespace

TEST(UserDBBuild, RecordsOfEachFileAndTheirSyncTimes)
{
    SetUpAccounts();
    ASSERT_EQ(Build(), 1);
    const std::vector<AccountUser> users = StdUsers();
    const AccountUser &alice = users[0];
    EXPECT_EQ(Value(0, Z("ALICE")), Z("alice:x:1026:100:Alice;, admin:/var/services/homes/alice:/sbin/nologin"));
    EXPECT_EQ(Value(0, Z("BOB")), Z(PasswdLine(users[1])));
    EXPECT_EQ(Value(0, Z("ROOT")), Z("root:x:0:0:root:/root:/bin/sh"));
    // Uid keys are decimal, padded with zeros to 16 digits, so their byte order is also their
    // numeric order.
    EXPECT_EQ(Value(4, Z("0000000000001026")), Z("ALICE"));
    EXPECT_EQ(Value(4, Z("0000000000000000")), Z("ROOT"));
    EXPECT_EQ(Value(4, "#CURRENT_UID"), Be32(1027));  // the highest stored
    EXPECT_EQ(Value(2, Z("ALICE")), Z("alice:$1$abcdefgh$Wq1Yx9dYv0D4Q3r2NIR8p.:20000:0:99999:7:::"));
    EXPECT_EQ(Value(1, Z("ALICE")), Z("alice:0:alice@example.test"));
    EXPECT_EQ(Value(3, Z("ALICE")), Z(SmbPasswdLine(alice)));
    // The encoded colon of an application id is stored as a plain colon.
    EXPECT_EQ(AppsOf("alice"), (std::vector<std::string>{"ACME.Photo", "media:server"}));
    // bob has a list with nothing in it, not a missing one. The upper-case spelling shows that the
    // lookup ignores case.
    EXPECT_EQ(AppsOf("BOB"), std::vector<std::string>{});

    // Sync times: the sources' times, 1700000000 = 0x6553F100 onwards
    // (passwd, shadow, orvauser.conf, smbpasswd, privileges).
    const uint32_t rgSync[6] = {0x6553F100, 0x6553F102, 0x6553F101, 0x6553F103, 0x6553F100, 0x6553F104};
    // Each file carries the time of its own source. Files 0 and 4 both come from passwd and share
    // 0x6553F100, while file 1 takes the time of orvauser.conf and file 2 that of shadow, hence
    // the swapped 02 and 01.
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(Value(i, "#ORVA@SYNC@TIME"), Be32(rgSync[i])) << kUserDBSuffixes[i];
        EXPECT_EQ(Value(i, Z("#ORVA@DEPRECATED")), Be32(0)) << kUserDBSuffixes[i];
    }
    EXPECT_EQ(Records(0).size(), 5u);  // three users, two reserved keys
    // Three uids, the two reserved keys found in each file, and #CURRENT_UID, which is kept here.
    EXPECT_EQ(Records(4).size(), 6u);

    // The engine's own dump tool reads the files: its keys, page size and
    // duplicates setting.
    std::string out;
    ASSERT_EQ(RunProgram({"/usr/bin/db5.3_dump", UserDBPath(kBase, 0)}, &out), 0);
    EXPECT_NE(out.find("db_pagesize=4096\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\n 414c49434500\n"), std::string::npos) << out;  // "ALICE" and its NUL
    // The name file must not allow duplicates, or a second line for a name would be added instead
    // of replacing the first. The uid file below needs them for shared uids.
    EXPECT_EQ(out.find("duplicates=1"), std::string::npos);
    ASSERT_EQ(RunProgram({"/usr/bin/db5.3_dump", UserDBPath(kBase, 4)}, &out), 0);
    EXPECT_NE(out.find("duplicates=1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\n 3030303030303030303030303130323600\n"), std::string::npos) << out;
}

// The leading digits count and the rest is dropped, so "12abc" is 12. "-1" wraps to the highest
// 32-bit value, 4294967295, but one more than that written out fails, and so do "-0" and a field
// without digits. One bad uid fails the whole build instead of leaving out its line.
TEST(UserDBBuild, UidFields)
{
    struct Case {
        const char *szUid;
        const char *szKey;  // nullptr: the build fails with 0x4000
    } const cases[] = {
        {"1026", "0000000000001026"},       {"0", "0000000000000000"},
        {"007", "0000000000000007"},        {"12abc", "0000000000000012"},
        {"-1", "0000004294967295"},         {"4294967295", "0000004294967295"},
        {"4294967296", nullptr},            {"18446744073709551615", nullptr},
        {"abc", nullptr},                   {"", nullptr},
        {"-0", nullptr},
    };
    for (const Case &c : cases) {
        SetUpAccounts({});
        WritePasswd(std::string("zed:x:") + c.szUid + ":100::/home/zed:/bin/sh\n");
        OLIBCErrSet(0);
        if (c.szKey == nullptr) {
            EXPECT_EQ(Build(), -1) << c.szUid;
            EXPECT_EQ(OLIBCErrGet(), 0x4000u) << c.szUid;
            continue;
        }
        ASSERT_EQ(Build(), 1) << c.szUid;
        // HasRecord(), because zed with uid 0 shares the key 0000000000000000 with root, and
        // Value() could return either name.
        EXPECT_TRUE(HasRecord(4, Z(c.szKey), Z("ZED"))) << c.szUid;
    }
    // Comment lines and lines with fewer than three colons are skipped.
    SetUpAccounts({});
    // The commented line has the uid "abc", which would fail the build if it were parsed, so
    // comments must be dropped before the uid is read. "short:x:1" has only two colons.
    WritePasswd("#zed:x:abc:100::/h:/bin/sh\nshort:x:1\nnone\n\nann:x:1030:100::/h:/bin/sh\n");
    ASSERT_EQ(Build(), 1);
    EXPECT_EQ(Records(0).count(Z("SHORT")), 0u);
    EXPECT_EQ(Records(0).count(Z("#ZED")), 0u);
    EXPECT_EQ(Value(4, Z("0000000000001030")), Z("ANN"));
}

// An index from 1024 to 5120 is taken as it stands; outside that range the highest stored uid
// counts, here bob's 1027. The first index line ending in $ wins, so 2000 beats both 1500 and
// 3000. If none ends so, the last one is judged: 9000 is out of range and 1027 results, although
// the earlier 1500 would have fitted. The marker must start at the first # of its line.
TEST(UserDBBuild, NextUidFromTheIndexLine)
{
    struct Case {
        const char *szName;
        const char *szOrvaUser;
        uint32_t next;
    } const cases[] = {
        {"no index", "alice:0:\n", 1027},
        {"900 ignored", "#$_@UID__INDEX@_$900$\n", 1027},
        {"6000 ignored", "#$_@UID__INDEX@_$6000$\n", 1027},
        {"1023 ignored", "#$_@UID__INDEX@_$1023$\n", 1027},
        {"1024 taken", "#$_@UID__INDEX@_$1024$\n", 1024},
        {"5120 taken", "#$_@UID__INDEX@_$5120$\n", 5120},
        {"5121 ignored", "#$_@UID__INDEX@_$5121$\n", 1027},
        {"first one ending in $", "#$_@UID__INDEX@_$1500\n#$_@UID__INDEX@_$2000$\n#$_@UID__INDEX@_$3000$\n", 2000},
        {"none ending in $: the last", "#$_@UID__INDEX@_$1500\n#$_@UID__INDEX@_$9000\n", 1027},
        {"from the line's first #", "alice:0:a@b #$_@UID__INDEX@_$1300$\n", 1300},
        {"not at the first #", "x # y #$_@UID__INDEX@_$1300$\n", 1027},
    };
    for (const Case &c : cases) {
        SetUpAccounts();
        WriteFile("/etc/orvauser.conf", c.szOrvaUser, 0644);
        ASSERT_EQ(Build(), 1) << c.szName;
        EXPECT_EQ(Value(4, "#CURRENT_UID"), Be32(c.next)) << c.szName;
    }
    // No index and no uid stored: nothing to count from.
    SetUpAccounts({});
    // Written directly, because WritePasswd() would add root, whose uid 0 is already something to
    // count from.
    WriteFile("/etc/passwd", "# nobody here\n", 0644);
    OLIBCErrSet(0);
    EXPECT_EQ(Build(), -1);
    EXPECT_EQ(OLIBCErrGet(), 0xB200u);
}

TEST(UserDBBuild, DomainAndLdapLists)
{
    // The name ends at the last colon of the line: "EXAMPLE\Dom2:x:y" gives the name
    // "EXAMPLE\Dom2:x". The third line has no colon and adds nobody.
    const std::string list = "EXAMPLE\\dom1:1\nEXAMPLE\\Dom2:x:y\nno colon here\n";
    struct Case {
        const char *szName;
        DomainSettings settings;
        bool fDomain;
        bool fLdap;
    };
    DomainSettings member;
    DomainSettings nt4 = member;
    nt4.security = "domain";
    DomainSettings off = member;
    off.runsamba = "no";
    DomainSettings workgroup = member;
    workgroup.security = "user";
    // Copied from the workgroup settings, so the machine is bound to LDAP without being a domain
    // member and only the LDAP list may be read.
    DomainSettings ldap = workgroup;
    ldap.ldapbinded = "yes";
    const Case cases[] = {
        {"ADS member", member, true, false},   {"NT4 member", nt4, true, false},
        {"SMB off", off, false, false},        {"workgroup", workgroup, false, false},
        {"LDAP bound", ldap, false, true},
    };
    for (const Case &c : cases) {
        SetUpAccounts();
        WriteDomainSettings(c.settings);
        // Both lists exist in each case, so the settings alone decide which is read. Their times
        // differ by ten seconds, which shows that each sync record takes the time of its own list.
        WriteFile("/usr/orva/etc/private/domain_user", list, 0600);
        SetMTime("/usr/orva/etc/private/domain_user", kT0 + 50);
        WriteFile("/usr/orva/etc/private/ldap_user", "carol@example.test:1\n", 0600);
        SetMTime("/usr/orva/etc/private/ldap_user", kT0 + 60);
        ASSERT_EQ(Build(), 1) << c.szName;
        const auto records = Records(0);
        EXPECT_EQ(Value(0, Z("EXAMPLE\\DOM1")), c.fDomain ? Z("EXAMPLE\\dom1:x:-1:-1:::") : "<none>") << c.szName;
        EXPECT_EQ(Value(0, Z("EXAMPLE\\DOM2:X")), c.fDomain ? Z("EXAMPLE\\Dom2:x:x:-1:-1:::") : "<none>")
            << c.szName;
        EXPECT_EQ(Value(0, Z("#ORVA@SYNC@TIME@/usr/orva/etc/private/domain_user")),
                  c.fDomain ? Be32(kT0 + 50) : "<none>")
            << c.szName;
        EXPECT_EQ(Value(0, Z("CAROL@EXAMPLE.TEST")), c.fLdap ? Z("carol@example.test:x:-1:-1:::") : "<none>")
            << c.szName;
        EXPECT_EQ(Value(0, Z("#ORVA@SYNC@TIME@/usr/orva/etc/private/ldap_user")),
                  c.fLdap ? Be32(kT0 + 60) : "<none>")
            << c.szName;
        // Local users must be there whatever the settings say.
        EXPECT_EQ(Value(0, Z("ALICE")), Z(PasswdLine(StdUsers()[0]))) << c.szName;
    }

    // A list without a colon adds nobody; a missing list is an event, and the
    // build goes on without domain users.
    SetUpAccounts();
    WriteDomainSettings(member);
    WriteFile("/usr/orva/etc/private/domain_user", "EXAMPLE\\dom1\n", 0600);
    size_t mark = SyslogMark();
    ASSERT_EQ(Build(), 1);
    EXPECT_TRUE(SyslogHas(mark, "user_db_domain_build:<digits> domain user build nothing"));
    // A list that yields nobody is only logged; the event program must not run. That also makes
    // the single call counted further down belong to the missing list.
    EXPECT_TRUE(FakeProgramCalls("/usr/orva/bin/orvalogset1").empty());
    ASSERT_EQ(unlink("/usr/orva/etc/private/domain_user"), 0);
    mark = SyslogMark();
    ASSERT_EQ(Build(), 1);
    EXPECT_TRUE(SyslogHas(mark, "user_db_domain_build:<digits> fopen(/usr/orva/etc/private/domain_user) failed. "
                                "errno=No such file or directory"));
    EXPECT_TRUE(SyslogHas(mark, "user_db_build:<digits> UserDBDomainBuild() failed! orvaerr=0x0900"));
    const auto calls = FakeProgramCalls("/usr/orva/bin/orvalogset1");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].argv, (std::vector<std::string>{"/usr/orva/bin/orvalogset1", "sys", "err", "0x1180050A"}));
    EXPECT_EQ(Value(0, Z("ALICE")), Z(PasswdLine(StdUsers()[0])));
}

// Names whose upper case is too long for a key, or that are not UTF-8, are
// left out with a log line; the rest is built.
TEST(UserDBBuild, NamesWithoutAKeyAreSkipped)
{
    SetUpAccounts();
    // One character over the limit: 491 still fits, as the end of this test shows. ann comes after
    // the bad line, so finding her proves that the build went on.
    const std::string longName(492, 'n');
    WritePasswd(longName + ":x:1040:100::/h:/bin/sh\nann:x:1041:100::/h:/bin/sh\n");
    const size_t mark = SyslogMark();
    ASSERT_EQ(Build(), 1);
    EXPECT_TRUE(SyslogHas(mark, "user_db_passwd_build:<digits> OLIBCUnicodeUTF8StrUpper failed [" + longName + "]"));
    EXPECT_EQ(Value(4, Z("0000000000001041")), Z("ANN"));
    EXPECT_EQ(Records(4).count(Z("0000000000001040")), 0u);
    // So is a name that is not UTF-8, in passwd as in shadow.
    WritePasswd("\xff\xfe:x:1042:100::/h:/bin/sh\nann:x:1041:100::/h:/bin/sh\n");
    // The bytes FF and FE never occur in UTF-8, so no upper-case key can be made from this name.
    WriteFile("/etc/shadow", "\xff\xfe:h:1:0:99999:7:::\nann:h:1:0:99999:7:::\n", 0600);
    ASSERT_EQ(Build(), 1);
    EXPECT_EQ(Records(4).count(Z("0000000000001042")), 0u);
    EXPECT_EQ(Value(2, Z("ANN")), Z("ann:h:1:0:99999:7:::"));
    const std::string fits(491, 'n');
    WritePasswd(fits + ":x:1040:100::/h:/bin/sh\n");
    ASSERT_EQ(Build(), 1);
    EXPECT_EQ(Value(4, Z("0000000000001040")), Z(std::string(491, 'N')));
}

TEST(UserDBBuild, CaseTwinsAndMalformedLines)
{
    SetUpAccounts({});
    // Both names become the key ALICE. File 0 can keep only one line for it, while the two uids
    // give two separate keys in file 4.
    WritePasswd("Alice:x:1100:100::/h:/bin/sh\nalice:x:1101:100::/h:/bin/sh\n");
    WriteFile("/etc/shadow", "alice:h1:1:0:99999:7:::\n# note\nno separator\nALICE:h2:1:0:99999:7:::\n", 0600);
    const size_t mark = SyslogMark();
    ASSERT_EQ(Build(), 1);
    // The later line wins in the name file; the uid file keeps both.
    EXPECT_EQ(Value(0, Z("ALICE")), Z("alice:x:1101:100::/h:/bin/sh"));
    EXPECT_EQ(Value(4, Z("0000000000001100")), Z("ALICE"));
    EXPECT_EQ(Value(4, Z("0000000000001101")), Z("ALICE"));
    EXPECT_EQ(Value(2, Z("ALICE")), Z("ALICE:h2:1:0:99999:7:::"));
    // A shadow line without a colon is logged with its whole text as the user name, and the lines
    // after it are still read.
    EXPECT_TRUE(SyslogHas(mark, "user_db_get_line_build:<digits> /etc/shadow format error, user name = no separator"));
}

TEST(UserDBBuild, WithoutThePrivilegeFileNothingIsReplaced)
{
    SetUpAccounts();
    // Opening once makes sure that a live set exists whose inodes can be compared.
    ORVAUSERDB *pDb = ORVAUserDBOpen();
    ASSERT_NE(pDb, nullptr);
    ORVAUserDBClose(pDb);
    const std::vector<ino_t> live = LiveInodes();
    ASSERT_EQ(unlink("/etc/orvaappprivilege.conf"), 0);
    OLIBCErrSet(0);
    EXPECT_EQ(ORVAUserDBRebuild(), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0900u);
    // Replacing a file by a new one would change its inode, so equal lists mean that the old files
    // are still in place.
    EXPECT_EQ(LiveInodes(), live);
    // 256 is the wait status of exit code 1: grep found no line, so no temporary set was left
    // behind.
    EXPECT_EQ(RunProgram({"/bin/sh", "-c", "ls -d /tmp/.db.user.tmp* 2>/dev/null | grep -q ."}), 256);
}

// Users made by the shadow suite: the cache holds their lines byte for byte,
// as the name service reads them.
TEST(UserDBBuild, UsersMadeByTheShadowSuite)
{
    if (access("/usr/sbin/useradd", X_OK) != 0 || access("/usr/sbin/chpasswd", X_OK) != 0) {
        GTEST_SKIP() << "/usr/sbin/useradd or /usr/sbin/chpasswd (package passwd) missing";
    }
    SetUpAccounts({});
    ASSERT_EQ(RunProgram({"/usr/sbin/useradd", "-u", "1030", "-g", "100", "-d", "/home/carl", "-s", "/bin/sh", "-c",
                          "Carl Doe", "carl"}),
              0);
    ASSERT_EQ(RunProgram({"/usr/sbin/useradd", "-u", "1031", "-g", "100", "Dora"}), 0);
    // chpasswd splits at the first colon, so Dora's password is "pa:ss". MD5 gives hashes starting
    // with $1$, checked below.
    ASSERT_EQ(RunProgram({"/bin/sh", "-c", "printf 'carl:secret\\nDora:pa:ss\\n' | /usr/sbin/chpasswd -c MD5"}), 0);
    ASSERT_EQ(Build(), 1);
    for (const std::string name : {"carl", "Dora"}) {
        std::string passwd;
        std::string shadow;
        // getent prints the line as the C library reads it, an independent view to hold the cached
        // record against.
        ASSERT_EQ(RunProgram({"/usr/bin/getent", "passwd", name}, &passwd), 0);
        ASSERT_EQ(RunProgram({"/usr/bin/getent", "shadow", name}, &shadow), 0);
        ASSERT_FALSE(passwd.empty());
        passwd.pop_back();  // its line feed
        shadow.pop_back();
        std::string key;
        for (char c : name) {
            key += static_cast<char>(toupper(c));
        }
        EXPECT_EQ(Value(0, Z(key)), Z(passwd)) << name;
        EXPECT_EQ(Value(2, Z(key)), Z(shadow)) << name;
        // The hash starts after the name and its colon, for carl at offset 5.
        EXPECT_EQ(shadow.compare(name.size() + 1, 3, "$1$"), 0) << shadow;
    }
    EXPECT_EQ(Value(0, Z("CARL")), Z("carl:x:1030:100:Carl Doe:/home/carl:/bin/sh"));
    EXPECT_EQ(Value(4, Z("0000000000001031")), Z("DORA"));
}
