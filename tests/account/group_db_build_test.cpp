/*
 * Checks what a fresh build of the group database stores, using source files written for each
 * case. The tests follow one path: SetUpGroups puts the group and description text in place, Build
 * makes a new set of three files under kBase, and V reads single records back from them. The files
 * are numbered alike throughout: 0 holds group lines by upper-cased name, 1 holds names by gid, 2
 * holds descriptions by name. A build that works returns 1, one that fails returns -1 and leaves
 * an OLIBC error code.
 */
#include <unistd.h>

#include <string>
#include <vector>

#include "group_test_util.h"

using namespace orvatest;
using namespace accounttest;
using namespace grouptest;

namespace {

const char kBase[] = "/tmp/build/.db.group";

// Starts from no files, so a record left by an earlier case cannot pass for a result of this one.
// The handle is closed before returning because V reads the files and not the handle.
int Build()
{
    MkdirP("/tmp/build", 0700);
    for (int i = 0; i < 3; i++) {
        unlink(GroupDBPath(kBase, i).c_str());
    }
    ORVAGROUPDB *pDb = nullptr;
    const int ret = ORVAGroupDBOpenFile(&pDb, kBase);
    ORVAGroupDBClose(pDb);
    return ret;
}

std::string V(int i, const std::string &key) { return Value(kBase, i, key); }

}  // namespace

TEST(GroupDBBuild, StoredRecordsAndSyncTimes)
{
    // The added line gives staff a second entry with another gid and password field, so the checks
    // below can tell which line a record came from.
    SetUpGroups(std::string(kStdGroup) + "staff:pw:65540:bob\n");
    ASSERT_EQ(Build(), 1);
    // Unknown members and "nobody" leave, duplicates in any case collapse to
    // the stored spelling; the password field stays as written.
    EXPECT_EQ(V(0, Z("STAFF")), Z("staff:pw:65540:bob"));  // the later line wins
    EXPECT_EQ(V(0, Z("USERS")), Z("users:x:100:alice,bob"));
    EXPECT_EQ(V(0, Z("ADMINISTRATORS")), Z("administrators:x:101:"));
    EXPECT_EQ(V(0, Z("ROOT")), Z("root:x:0:"));
    // A name on two lines: both gid records.
    EXPECT_EQ(V(1, Z("0000000000065537")), Z("STAFF"));
    EXPECT_EQ(V(1, Z("0000000000065540")), Z("STAFF"));
    EXPECT_EQ(V(1, Z("0000000000000100")), Z("USERS"));
    // The counter is 65537 although a line carries 65540, so it is not simply the highest gid in
    // the file.
    EXPECT_EQ(V(1, "#CURRENT_GID"), Be32(65537));
    EXPECT_EQ(V(2, Z("STAFF")), Z("staff:Staff of the office"));
    EXPECT_EQ(V(0, "#ORVA@SYNC@TIME"), Be32(kT0));
    EXPECT_EQ(V(1, "#ORVA@SYNC@TIME"), Be32(kT0));
    // The description file has its own stamp, one second later than the other two, so a stamp
    // taken from the wrong source would show.
    EXPECT_EQ(V(2, "#ORVA@SYNC@TIME"), Be32(kT0 + 1));
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(V(i, Z("#ORVA@DEPRECATED")), Be32(0)) << i;
    }

    // The member cleaned to its stored spelling ("Alice" -> "alice").
    SetUpGroups("g:x:65600:ALICE\n", "");
    ASSERT_EQ(Build(), 1);
    EXPECT_EQ(V(0, Z("G")), Z("g:x:65600:alice"));

    // The engine's own dump tool reads the files: every gid record, the
    // duplicates of one gid included.
    SetUpGroups("a:x:65600:\nb:x:65600:\n", "");
    ASSERT_EQ(Build(), 1);
    // The skip ends the test at this point; the checks above have run by then and still count.
    if (access("/usr/bin/db5.3_dump", X_OK) != 0) {
        GTEST_SKIP() << "db5.3_dump (db5.3-util) missing";
    }
    std::string out;
    ASSERT_EQ(RunProgram({"/usr/bin/db5.3_dump", GroupDBPath(kBase, 1)}, &out), 0);
    EXPECT_NE(out.find("duplicates=1\n"), std::string::npos) << out;
    const std::string gidKey = "\n 3030303030303030303030363536303000\n";
    const size_t first = out.find(gidKey);
    ASSERT_NE(first, std::string::npos) << out;
    // Groups a and b share gid 65600, so the key must turn up again past the first hit. A file
    // that kept one record per key would fail here.
    EXPECT_NE(out.find(gidKey, first + 1), std::string::npos) << out;
    EXPECT_NE(out.find("\n 2343555252454e545f474944\n"), std::string::npos) << out;  // "#CURRENT_GID"
}

TEST(GroupDBBuild, GidFieldsAndIndexLine)
{
    struct Case {
        const char *szName;
        const char *szGroup;
        uint32_t err;    // 0: built
        // A usable index line decides the counter: 65600 wins over the group's own 65540. An index
        // of 100 or 95537 is passed over and 65540 counts instead, while 95536 is still taken. Not
        // read when err is set.
        uint32_t next;   // "#CURRENT_GID"
    } const cases[] = {
        {"index taken", "#$_@GID__INDEX@_$65600$\nroot:x:0:\ng:x:65540:\n", 0, 65600},
        {"100 ignored", "#$_@GID__INDEX@_$100$\nroot:x:0:\ng:x:65540:\n", 0, 65540},
        {"95537 ignored", "#$_@GID__INDEX@_$95537$\ng:x:65540:\n", 0, 65540},
        {"95536 taken", "#$_@GID__INDEX@_$95536$\ng:x:65540:\n", 0, 95536},
        {"no $: a later one", "#$_@GID__INDEX@_$65601\ng:x:65540:\n#$_@GID__INDEX@_$65602$\n", 0, 65602},
        {"gid 0", "root:x:0:\n", 0, 0},
        {"short lines skipped", "a:x:1\nb\n# c:x:abc:\ng:x:65541:\n", 0, 65541},
        {"gid of letters", "g:x:abc:\n", 0x4000, 0},
        {"empty gid", "g:x::\n", 0x4000, 0},
        {"gid beyond 32 bits", "g:x:4294967296:\n", 0x4000, 0},
        {"nothing at all", "# empty\n", 0xB200, 0},
    };
    for (const Case &c : cases) {
        SetUpGroups(c.szGroup, "");
        // Cleared for each case, so the code compared below comes from this build and not from the
        // one before.
        OLIBCErrSet(0);
        if (c.err != 0) {
            EXPECT_EQ(Build(), -1) << c.szName;
            EXPECT_EQ(OLIBCErrGet(), c.err) << c.szName;
            continue;
        }
        ASSERT_EQ(Build(), 1) << c.szName;
        EXPECT_EQ(V(1, "#CURRENT_GID"), Be32(c.next)) << c.szName;
    }
}

// Shows which settings make a build read the domain or the LDAP list, and what it takes from them.
// Each case first builds with the lists failing to open, which tells whether they are wanted at
// all; if one is, it builds again with the lists readable.
TEST(GroupDBBuild, DomainAndLdapLists)
{
    // The last colon ends the name: "EXAMPLE\dom:2:x" gives the group "EXAMPLE\dom:2". A line
    // without a colon gives no group.
    const std::string domainList = "EXAMPLE\\Dom1:1\nEXAMPLE\\dom:2:x\nno colon\nadministrators:\n";
    const std::string ldapList = "g1@ldap.test:\nplain:\n";
    struct Case {
        const char *szName;
        DomainSettings settings;
        bool fDomain;
        bool fLdap;
    };
    DomainSettings member;  // ads with SMB on
    DomainSettings smbOff;
    smbOff.runsamba = "no";
    DomainSettings workgroup;
    workgroup.security = "user";
    // Copied from workgroup, so the domain list stays out of play and only the LDAP switch
    // differs. The upper-case "YES" must count as bound.
    DomainSettings ldap = workgroup;
    ldap.ldapbinded = "YES";
    DomainSettings ldapNo = workgroup;
    ldapNo.ldapbinded = "no";
    const Case cases[] = {
        {"member, SMB on", member, true, false},
        {"SMB off", smbOff, false, false},
        {"no member", workgroup, false, false},
        {"LDAP bound", ldap, false, true},
        {"LDAP not bound", ldapNo, false, false},
    };
    for (const Case &c : cases) {
        SetUpGroups();
        WriteDomainSettings(c.settings);
        WriteFile("/usr/orva/etc/private/domain_group", domainList, 0644);
        WriteFile("/usr/orva/etc/private/ldap_group", ldapList, 0644);
        // The user database first: its own lists' events are not counted.
        ORVAUserDBClose(ORVAUserDBOpen());
        InstallFakeProgram("/usr/orva/bin/orvalogset1");
        // The pattern covers both lists, so zero hits means that neither was opened.
        const int fault = FaultAdd(FK_OP_OPEN, "*/usr/orva/etc/private/*_group", 1, 2, 100);
        const size_t mark = SyslogMark();
        ASSERT_EQ(Build(), 1) << c.szName;
        const unsigned hits = FaultHits(fault);
        FaultClearAll();
        if (!c.fDomain && !c.fLdap) {
            EXPECT_EQ(hits, 0u) << c.szName << ": a list was opened";
            continue;
        }
        // The open fault makes the list missing: logged, event run, build done.
        EXPECT_GE(hits, 1u) << c.szName;
        const auto calls = FakeProgramCalls("/usr/orva/bin/orvalogset1");
        ASSERT_EQ(calls.size(), 1u) << c.szName;
        EXPECT_EQ(calls[0].argv, (std::vector<std::string>{"/usr/orva/bin/orvalogset1", "sys", "err", "0x1180050A"}));
        bool fLogged = false;
        for (const std::string &line : SyslogTextsSince(mark)) {
            fLogged = fLogged || line.find("failed") != std::string::npos;
        }
        EXPECT_TRUE(fLogged) << c.szName;
        // Read for real: names of their kind only; a local name in a list
        // does not replace the local group.
        InstallFakeProgram("/usr/orva/bin/orvalogset1");
        ASSERT_EQ(Build(), 1) << c.szName;
        // The fake was installed again before this build, so the call from the faulted round is
        // gone and an empty list means that no event ran.
        EXPECT_TRUE(FakeProgramCalls("/usr/orva/bin/orvalogset1").empty()) << c.szName;
        if (c.fDomain) {
            EXPECT_EQ(V(0, Z("EXAMPLE\\DOM1")), Z("EXAMPLE\\Dom1:x:-1:"));
            EXPECT_EQ(V(0, Z("EXAMPLE\\DOM:2")), Z("EXAMPLE\\dom:2:x:-1:"));
            EXPECT_EQ(V(0, Z("NO COLON")), "<none>");
        } else {
            EXPECT_EQ(V(0, Z("G1@LDAP.TEST")), Z("g1@ldap.test:x:-1:"));
            EXPECT_EQ(V(0, Z("PLAIN")), "<none>");
        }
        EXPECT_EQ(V(0, Z("ADMINISTRATORS")), Z("administrators:x:101:"));
        // List groups are stored with gid -1, which is 4294967295 as an unsigned 32-bit number.
        // They must not get a gid record under it.
        EXPECT_EQ(Records(kBase, 1).count(Z("0000004294967295")), 0u);
    }
}

TEST(GroupDBBuild, DescriptionLines)
{
    // The first colon ends the name here, so "staff:a:b:c" keeps "a:b:c" as its description. The
    // last line has no newline and must still be stored whole.
    SetUpGroups(kStdGroup, "# comment:x\nno colon line\nstaff:a:b:c\nusers:last line");
    const size_t mark = SyslogMark();
    ASSERT_EQ(Build(), 1);
    EXPECT_EQ(V(2, Z("STAFF")), Z("staff:a:b:c"));
    EXPECT_EQ(V(2, Z("USERS")), Z("users:last line"));  // with its NUL
    EXPECT_EQ(V(2, Z("NO COLON LINE")), "<none>");
    EXPECT_EQ(V(2, Z("# COMMENT")), "<none>");
    bool fLogged = false;
    for (const std::string &line : SyslogTextsSince(mark)) {
        // A line without a colon does not fail the build; it is logged with its whole text as the
        // group name.
        fLogged = fLogged || line.find("/etc/group_desc format error, group name = no colon line") != std::string::npos;
    }
    EXPECT_TRUE(fLogged);
}
