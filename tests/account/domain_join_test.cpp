// The domain keys of smb.conf's [global], the workgroup name rule, the
// Kerberos login attempts and the ADS and NT4 join methods against stand-in
// SMB tools; testparm reads the rewritten file.
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "account_test_util.h"
#include "orva/file.h"
#include "orva/list.h"
#include "orva/lock.h"
#include "net/net_harness.h"
#include "sandbox/domain_harness.h"
#include "sandbox/kdc_harness.h"
#include "sandbox/sleep_harness.h"

using namespace orvatest;

namespace {

const char kSmbConf[] = "/usr/orva/etc/smb.conf";
// The settings file that "net" is given with -s for a join. The tests expect it to be gone
// afterwards, whether the join worked or not.
const char kSmbAds[] = "/usr/orva/etc/smb.ads";
const char kKinit[] = "/usr/orva/sbin/kinit";
const char kState[] = "/var/log/winlock.state";

using Argv = std::vector<std::string>;

// A join request whose info points into the strings beside it. A copy would still point into the
// strings of its source, so a Request is built in place, and a string that is assigned again needs
// its pointer set again.
struct Request {
    ORVAWINJOININFO info{};
    std::string name, account = "joiner", password = "s3cret pass";
    explicit Request(uint32_t mode, const std::string &n = "")
        : name(n)
    {
        info.dwMode = mode;
        info.szName = name.data();
        info.szAccount = account.data();
        info.szPassword = password.data();
    }
};

// Each key in keys must be a full line with its line end, because the [public] header follows
// directly. That share is there so that a test can see whether a rewrite of [global] leaves other
// sections alone.
void WriteGlobal(const std::string &keys)
{
    WriteFile(kSmbConf, "[global]\n" + keys + "[public]\n\tpath=/volume1/public\n", 0644);
    MkdirP("/usr/orva/etc/private", 0700);
}

// kinit copies the Kerberos profile it is given and answers with errLine on
// its error output (none: silent) and the exit status.
void Kinit(const std::string &errLine, int exitCode)
{
    // Copies are appended, each closed by "#END", so several attempts can be told apart later. The
    // second error line is there to show that only the first one is reported. errLine stands
    // between single quotes in the script, so it must not contain one.
    InstallDomainTool(kKinit, "cat /etc/krb5.conf >> /tmp/krb5.copies; echo '#END' >> /tmp/krb5.copies; " +
                                  (errLine.empty() ? std::string()
                                                   : "printf '%s\\nsecond line\\n' '" + errLine + "' >&2; ") +
                                  "exit " + std::to_string(exitCode));
    InstallDomainTool("orvasyncdctime", "exit 0");
}

// Splits the collected profiles at their "#END" lines, oldest first. The marker is five characters
// with its line end, hence the step of 5. Without a file no kinit has run, and the list is empty.
std::vector<std::string> KrbCopies()
{
    std::vector<std::string> out;
    const std::string all = FileExists("/tmp/krb5.copies") ? ReadFile("/tmp/krb5.copies") : "";
    size_t pos = 0;
    for (size_t end; (end = all.find("#END\n", pos)) != std::string::npos; pos = end + 5) {
        out.push_back(all.substr(pos, end - pos));
    }
    return out;
}

// The profile that a login is expected to write. Only dns_lookup_kdc follows fDns;
// dns_lookup_realm is true in both forms. With no kdcs the realm's block stays empty.
std::string Krb5(const std::string &realm, bool fDns, const std::vector<std::string> &kdcs)
{
    std::string s = "[libdefaults]\n\tdefault_realm = " + realm + "\n\tdns_lookup_realm = true\n\tdns_lookup_kdc = " +
                    (fDns ? "true" : "false") + "\n\n[realms]\n\t" + realm + " = {\n";
    for (const std::string &kdc : kdcs) {
        s += "\t\tkdc = " + kdc + "\n";
    }
    return s + "\t}\n";
}

// "net" copying smb.ads at each join; a join succeeds when its copy holds
// succeedWhen (empty: never).
void Net(const std::string &succeedWhen, const std::string &lookupDc = "exit 0")
{
    // The copy is taken during the join because smb.ads no longer exists when the test looks. The
    // grep status becomes the exit status, so the settings themselves decide whether a join works.
    // Commands without a branch, such as "lookup ldap", print nothing and succeed.
    InstallDomainTool("net",
                      "case \"$1 $2\" in\n"
                      "'ads join'|'rpc join') cat /usr/orva/etc/smb.ads >> /tmp/smbads.copies; echo '#END' >> "
                      "/tmp/smbads.copies;\n" +
                          (succeedWhen.empty() ? std::string("  exit 1;;\n")
                                               : "  grep -q '" + succeedWhen + "' /usr/orva/etc/smb.ads; exit $?;;\n") +
                          "'lookup dc') " + lookupDc + ";;\n"
                          "esac\nexit 0\n");
}

}  // namespace

// Rewrites a [global] section for each kind of change and compares the result key by key, so the
// order of the lines plays no part.
TEST(DomainSmbConf, RewriteTable)
{
    // With mode 0 the new workgroup is szName. For a join it is szWorkgroup, so joining CORP by
    // NT4 writes CORPNB. Leaving ADS sets the realm to "*" and drops the server and signing keys,
    // while a host that was no member gets no realm key.
    struct Case {
        const char *szWhat;
        std::string current;  // [global] keys
        uint32_t mode;
        int fAds, fSign;
        const char *szName, *szWorkgroup, *szRealm, *szServers;
        std::string expected;
    } const cases[] = {
        {"leaving ADS",
         "\tsecurity=ads\n\trealm=WG.TEST\n\tworkgroup=WG\n\tpassword server=dc1\n\tclient ldap sasl wrapping=sign\n", 0,
         0, 0, "HOME", "", "", "", "\tsecurity=user\n\trealm=*\n\tworkgroup=HOME\n"},
        {"workgroup, no member", "\tsecurity=user\n\tworkgroup=OLD\n\tclient ldap sasl wrapping=sign\n", 0, 0, 0, "HOME",
         "", "", "", "\tsecurity=user\n\tworkgroup=HOME\n"},
        {"NT4", "\tsecurity=user\n\tworkgroup=OLD\n", 1, 0, 0, "CORP", "CORPNB", "", "pdc1,pdc2",
         "\tsecurity=domain\n\tworkgroup=CORPNB\n\trealm=*\n\tpassword server=pdc1,pdc2\n"},
        {"ADS with signing", "\tsecurity=user\n\tworkgroup=OLD\n", 1, 1, 1, "CORP.TEST", "CORP", "CORP.TEST", "",
         "\tsecurity=ads\n\tworkgroup=CORP\n\trealm=CORP.TEST\n\tclient ldap sasl wrapping=sign\n"},
    };
    for (const Case &c : cases) {
        WriteGlobal(c.current);
        Request req(c.mode, c.szName);
        snprintf(req.info.szWorkgroup, sizeof(req.info.szWorkgroup), "%s", c.szWorkgroup);
        snprintf(req.info.szRealm, sizeof(req.info.szRealm), "%s", c.szRealm);
        snprintf(req.info.szPasswordServer, sizeof(req.info.szPasswordServer), "%s", c.szServers);
        ASSERT_EQ(ErrWINISmbConfModify1(&req.info, c.fAds, c.fSign), 0) << c.szWhat;
        OLIBSZHASH *pshGot = OLIBCSzHashAlloc(1024);
        ASSERT_GE(OLIBCFileGetSection(kSmbConf, "global", &pshGot), 0);
        OLIBSZHASH *pshWant = OLIBCSzHashAlloc(1024);
        std::string keys = c.expected;
        // Cuts the expected text into keys and values. pos + 1 steps over the leading tab, so
        // "\tsecurity=user" gives the key "security" and the value "user".
        for (size_t pos = 0, end; (end = keys.find('\n', pos)) != std::string::npos; pos = end + 1) {
            const std::string line = keys.substr(pos + 1, end - pos - 1);
            const size_t eq = line.find('=');
            OLIBCSzHashSetValue(&pshWant, line.substr(0, eq).c_str(), line.substr(eq + 1).c_str());
        }
        OLIBSZLIST *pslGot = OLIBCSzListAlloc(64);
        OLIBSZLIST *pslWant = OLIBCSzListAlloc(64);
        // The loop below looks up only the wanted keys, so a key too many in the file can be
        // noticed only by this comparison.
        EXPECT_EQ(OLIBCSzHashEnumKey(pshGot, &pslGot), OLIBCSzHashEnumKey(pshWant, &pslWant)) << c.szWhat;
        for (int i = 0; i < pslWant->nItem; i++) {
            const char *szKey = OLIBCSzListGet(pslWant, i);
            const char *szGot = OLIBCSzHashGetValue(pshGot, szKey);
            EXPECT_STREQ(szGot, OLIBCSzHashGetValue(pshWant, szKey)) << c.szWhat << ": " << szKey;
        }
        OLIBCSzListFree(pslGot);
        OLIBCSzListFree(pslWant);
        OLIBCSzHashFree(pshGot);
        OLIBCSzHashFree(pshWant);
        // The share after [global] must come through the rewrite unchanged.
        EXPECT_NE(ReadFile(kSmbConf).find("[public]\n\tpath=/volume1/public\n"), std::string::npos) << c.szWhat;
    }
}

TEST(DomainSmbConf, TestparmReadsTheRewrite)
{
    if (access("/usr/bin/testparm", X_OK) != 0) {
        GTEST_SKIP() << "testparm (samba-common-bin) is not installed";
    }
    WriteGlobal("\tsecurity=user\n\tworkgroup=OLD\n");
    Request req(1, "CORP.TEST");
    strcpy(req.info.szWorkgroup, "CORP");
    strcpy(req.info.szRealm, "CORP.TEST");
    strcpy(req.info.szPasswordServer, "dc1.corp.test");
    ASSERT_EQ(ErrWINISmbConfModify1(&req.info, 1, 1), 0);
    // The file says "ads"; testparm prints the setting in its own spelling, in capitals.
    EXPECT_EQ(TestparmGlobal(kSmbConf, "security"), "ADS");
    EXPECT_EQ(TestparmGlobal(kSmbConf, "realm"), "CORP.TEST");
    EXPECT_EQ(TestparmGlobal(kSmbConf, "workgroup"), "CORP");
    EXPECT_EQ(TestparmGlobal(kSmbConf, "password server"), "dc1.corp.test");
    EXPECT_EQ(TestparmGlobal(kSmbConf, "client ldap sasl wrapping"), "sign");

    // Leaving starts from the file that the join has just written, so the keys that must vanish
    // were really there.
    Request leave(0, "HOME");
    ASSERT_EQ(ErrWINISmbConfModify1(&leave.info, 0, 0), 0);
    EXPECT_EQ(TestparmGlobal(kSmbConf, "security"), "USER");
    EXPECT_EQ(TestparmGlobal(kSmbConf, "workgroup"), "HOME");
    EXPECT_EQ(TestparmGlobal(kSmbConf, "realm"), "*");
    // testparm answers for a key that is not in the file with its default, so the absence of a key
    // has to be checked in the text itself.
    const std::string conf = ReadFile(kSmbConf);
    EXPECT_EQ(conf.find("password server"), std::string::npos);
    EXPECT_EQ(conf.find("client ldap sasl wrapping"), std::string::npos);
}

// Samba reads a setting ending in "\\" on over the next line: the join and
// the leave change only the lines of their own keys (new ones under the
// header), so testparm reads every other setting as before.
TEST(DomainSmbConf, ContinuedSettingsStandThroughJoinAndLeave)
{
    const std::string kOthers =
        "\thosts allow = 10.0.0.0/8 \\\n\t\t192.168.0.0/16\n\tserver string = my \\\n\t\tNAS\n\tlog level = 1\n";
    const std::string kPublic = "[public]\n\tpath=/volume1/public\n";
    WriteGlobal("\tsecurity=user\n\tworkgroup=OLD\n" + kOthers);
    // The untouched copy is what testparm's later answers are compared with.
    WriteFile("/tmp/smb.before.conf", ReadFile(kSmbConf), 0644);
    const bool fTestparm = access("/usr/bin/testparm", X_OK) == 0;
    // Does nothing without testparm; the comparisons of the whole file then carry the test alone.
    auto expectOthersAsBefore = [&] {
        for (const char *szKey : {"hosts allow", "server string", "log level"}) {
            if (fTestparm) {
                EXPECT_EQ(TestparmGlobal(kSmbConf, szKey), TestparmGlobal("/tmp/smb.before.conf", szKey)) << szKey;
            }
        }
    };
    Request join(1, "CORP.TEST");
    strcpy(join.info.szWorkgroup, "CORP");
    strcpy(join.info.szRealm, "CORP.TEST");
    strcpy(join.info.szPasswordServer, "dc1.corp.test");
    // The second pass works on the output of the first and must give the same text, so keys are
    // replaced and not added again.
    for (int i = 0; i < 2; i++) {
        ASSERT_EQ(ErrWINISmbConfModify1(&join.info, 1, 1), 0);
        // The three new keys stand directly under the header, while security and workgroup are
        // changed where they stood. No line can then land between a setting that ends in a
        // backslash and its continuation.
        EXPECT_EQ(ReadFile(kSmbConf), "[global]\n\trealm=CORP.TEST\n\tclient ldap sasl wrapping=sign\n"
                                      "\tpassword server=dc1.corp.test\n\tsecurity=ads\n\tworkgroup=CORP\n" +
                                          kOthers + kPublic);
        expectOthersAsBefore();
    }
    if (fTestparm) {
        EXPECT_EQ(TestparmGlobal(kSmbConf, "security"), "ADS");
        EXPECT_EQ(TestparmGlobal(kSmbConf, "workgroup"), "CORP");
    }
    Request leave(0, "HOME");
    for (int i = 0; i < 2; i++) {
        ASSERT_EQ(ErrWINISmbConfModify1(&leave.info, 0, 0), 0);
        // The realm line from the join is changed in place, and the server and signing lines are
        // taken out. The continued settings after them stay byte for byte.
        EXPECT_EQ(ReadFile(kSmbConf),
                  "[global]\n\trealm=*\n\tsecurity=user\n\tworkgroup=HOME\n" + kOthers + kPublic);
        expectOthersAsBefore();
    }
    // The checks on the text have already run by now; the skip only reports that testparm had no
    // part in them.
    if (!fTestparm) {
        GTEST_SKIP() << "testparm (samba-common-bin) is not installed: smb.conf not read by it";
    }
}

TEST(DomainSmbConf, FailuresLeaveTheFile)
{
    // ADS without a workgroup in the request and no private "workgroup".
    WriteGlobal("\tsecurity=user\n\tworkgroup=OLD\n");
    std::string before = ReadFile(kSmbConf);
    Request ads(1, "CORP.TEST");
    strcpy(ads.info.szRealm, "CORP.TEST");
    // The request's szWorkgroup is empty, and its szName "CORP.TEST" is not taken in its place, so
    // the rewrite has no workgroup to write and must stop before it changes the file.
    EXPECT_EQ(ErrWINISmbConfModify1(&ads.info, 1, 0), -1);
    EXPECT_EQ(ReadFile(kSmbConf), before);
    // With the file the name comes from it.
    WriteFile("/usr/orva/etc/private/workgroup", "Workgroup: CORPNB\n");
    // The same request works once the private file supplies CORPNB, so the missing name was the
    // only reason for the failure.
    EXPECT_EQ(ErrWINISmbConfModify1(&ads.info, 1, 0), 0);
    EXPECT_NE(ReadFile(kSmbConf).find("\tworkgroup=CORPNB\n"), std::string::npos);

    // No "security": the state query fails first.
    WriteGlobal("\tworkgroup=OLD\n");
    before = ReadFile(kSmbConf);
    Request wg(0, "HOME");
    EXPECT_EQ(ErrWINISmbConfModify1(&wg.info, 0, 0), -1);
    EXPECT_EQ(ReadFile(kSmbConf), before);
    // The lock was released: a later rewrite works.
    WriteGlobal("\tsecurity=user\n\tworkgroup=OLD\n");
    EXPECT_EQ(ErrWINISmbConfModify1(&wg.info, 0, 0), 0);
}

TEST(DomainSmbConf, CommentLinesKeptNotDoubled)
{
    // Both comment lines contain "=", and one names the realm, so a plain split at "=" would take
    // them for settings.
    WriteGlobal("# old setting=yes\n\tsecurity=user\n; realm=X\n\tworkgroup=OLD\n");
    Request wg(0, "HOME");
    ASSERT_EQ(ErrWINISmbConfModify1(&wg.info, 0, 0), 0);
    // The second rewrite would show a comment line that is added once more on each pass.
    ASSERT_EQ(ErrWINISmbConfModify1(&wg.info, 0, 0), 0);
    const std::string conf = ReadFile(kSmbConf);
    for (const char *sz : {"# old setting", "; realm"}) {
        size_t first = conf.find(sz);
        ASSERT_NE(first, std::string::npos) << sz;
        // The search goes on one character after the first hit, so it finds only a second copy.
        EXPECT_EQ(conf.find(sz, first + 1), std::string::npos) << sz << "\n" << conf;
    }
    EXPECT_NE(conf.find("\tworkgroup=HOME\n"), std::string::npos);
}

// A second process holds the SMB lock, and the rewrite must give up after its wait and leave the
// file as it was.
TEST(DomainSmbConf, LockHeldElsewhere)
{
    WriteGlobal("\tsecurity=user\n\tworkgroup=OLD\n");
    const std::string before = ReadFile(kSmbConf);
    // The child reports through the pipe once it has tried for the lock. Without this the rewrite
    // could start first and find the lock free.
    int rgfd[2];
    ASSERT_EQ(pipe(rgfd), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        char ch = OLIBCFileLock(ORVA_LOCK_SMB | ORVA_LOCK_EX, 0) == 0 ? 'y' : 'n';
        (void)!write(rgfd[1], &ch, 1);
        // The child must stay alive to keep the lock; it waits here until the parent kills it.
        pause();
        _exit(0);
    }
    char ch = 0;
    // Blocks until the child has reported, and 'y' means that it really holds the lock.
    ASSERT_EQ(read(rgfd[0], &ch, 1), 1);
    ASSERT_EQ(ch, 'y');
    Request wg(0, "HOME");
    // The wait counts its 10 seconds in retries: skipping their sleeps keeps
    // the count without spending the time.
    SleepSwitch(true, true);
    EXPECT_EQ(ErrWINISmbConfModify1(&wg.info, 0, 0), -1);
    const uint64_t waitedMs = SkippedMs();
    SleepSwitch(false);
    // Ending the child also gives up its lock, and waitpid keeps it from staying behind as a
    // zombie.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    // The ten seconds are checked with half a second of room on either side.
    EXPECT_GE(waitedMs, 9500u);
    EXPECT_LE(waitedMs, 10500u);
    EXPECT_EQ(ReadFile(kSmbConf), before);
}

// Each forbidden character is put into a name that is valid without it, so it alone can be the
// reason for the refusal. A hyphen is allowed.
TEST(DomainSmbConf, WorkgroupNameRule)
{
    for (char ch : std::string(";=\"><*+:\\|?,[]/")) {
        const std::string name = std::string("WORK") + ch + "GROUP";
        EXPECT_EQ(WINIIsValidWorkgroupName(name.c_str()), -1) << name;
    }
    EXPECT_EQ(WINIIsValidWorkgroupName("WORK-GROUP"), 0);
    EXPECT_EQ(WINIIsValidWorkgroupName("WORKGROUP"), 0);
}

TEST(DomainKerberos, AttemptsPerServerList)
{
    WriteGlobal("\tsecurity=user\n\tworkgroup=OLD\n");
    // Named servers become kdc lines without their ports, tried with DNS lookup of the KDC on and
    // then off. "*" gives no kdc line and one more attempt with DNS on. With an empty list DNS
    // stays on in both attempts.
    struct Case {
        const char *szServers;
        std::vector<std::string> profiles;
    } const cases[] = {
        {"*", {Krb5("CORP.TEST", true, {}), Krb5("CORP.TEST", false, {}), Krb5("CORP.TEST", true, {})}},
        {"dc1:88,dc2", {Krb5("CORP.TEST", true, {"dc1", "dc2"}), Krb5("CORP.TEST", false, {"dc1", "dc2"})}},
        {"", {Krb5("CORP.TEST", true, {}), Krb5("CORP.TEST", true, {})}},
    };
    for (const Case &c : cases) {
        unlink("/tmp/krb5.copies");
        Kinit("kinit: Preauthentication failed while getting initial credentials", 1);
        Net("");
        Request req(1, "CORP.TEST");
        strcpy(req.info.szRealm, "CORP.TEST");
        strcpy(req.info.szWorkgroup, "CORP");
        strcpy(req.info.szPasswordServer, c.szServers);
        EXPECT_EQ(WINIAdsJoin(&req.info), -1) << c.szServers;
        EXPECT_EQ(KrbCopies(), c.profiles) << c.szServers;
        // Only the first line of kinit's error output reaches the state file; "second line" must
        // not appear.
        EXPECT_EQ(ReadFile(kState),
                  "WINIDoKrb5Login=kinit: Preauthentication failed while getting initial credentials\n")
            << c.szServers;
        // The password only on standard input, the principal account@realm.
        for (const FakeCall &call : FakeProgramCalls(kKinit)) {
            EXPECT_EQ(call.argv, (Argv{kKinit, "joiner@CORP.TEST"}));
            EXPECT_EQ(call.stdinData, "s3cret pass\n");
        }
    }
}

TEST(DomainKerberos, SilentKinit)
{
    Request req(1, "CORP.TEST");
    strcpy(req.info.szRealm, "CORP.TEST");
    Kinit("", 0);
    // Exit status 0 with no output counts as a login, as kinit has nothing to say when it
    // succeeds.
    EXPECT_EQ(WINIDoKrb5Login(&req.info, 0), 0);
    // A failing kinit that says nothing is no login.
    Kinit("", 1);
    EXPECT_EQ(WINIDoKrb5Login(&req.info, 0), -1);
    // With no message from kinit to pass on, the state falls back to a general text.
    EXPECT_EQ(ReadFile(kState), "WINIDoKrb5Login=Error System.\n");
    // A kinit that cannot be started ends in the same way as one that fails silently.
    unlink(kKinit);
    EXPECT_EQ(WINIDoKrb5Login(&req.info, 0), -1);
    EXPECT_EQ(ReadFile(kState), "WINIDoKrb5Login=Error System.\n");
}

TEST(DomainJoinMethods, AdsSigningDecidesTheSettings)
{
    WriteGlobal("\tsecurity=user\n\tworkgroup=OLD\n");
    Kinit("", 0);
    InstallDomainTool("nmblookup", "exit 1");
    // In the first round the join without signing works at once, so there is one copy of smb.ads
    // and smb.conf gets no signing key. In the second that join fails and is repeated with
    // signing, which gives two copies, and the key is kept in smb.conf.
    for (bool fSignWorks : {false, true}) {
        unlink("/tmp/smbads.copies");
        WriteGlobal("\tsecurity=user\n\tworkgroup=OLD\n");
        // Without signing the join fails only when signing is wanted.
        Net(fSignWorks ? "client ldap sasl wrapping=sign" : "security=ads");
        Request req(1, "CORP.TEST");
        strcpy(req.info.szRealm, "CORP.TEST");
        strcpy(req.info.szWorkgroup, "CORP");
        ASSERT_EQ(WINIAdsJoin(&req.info), 0) << fSignWorks;
        // Realm and workgroup given: no realm or NetBIOS discovery ran, only
        // the controllers' search and the joins.
        for (const FakeCall &call : FakeProgramCalls("/usr/orva/bin/net")) {
            // The first element is the path of the program. Without it argv[1] is the second word
            // of the command, "join" or "ldap".
            const Argv argv(call.argv.begin() + 1, call.argv.end());
            if (argv[1] == "join") {
                EXPECT_EQ(call.stdinData, "s3cret pass\n");
            } else {
                EXPECT_EQ(argv, (Argv{"lookup", "ldap", "CORP.TEST"}));
            }
        }
        EXPECT_TRUE(ToolCallArgs("/usr/orva/bin/nmblookup").empty());
        const std::string conf = ReadFile(kSmbConf);
        EXPECT_EQ(conf.find("client ldap sasl wrapping=sign") != std::string::npos, fSignWorks) << conf;
        EXPECT_NE(conf.find("\tsecurity=ads\n"), std::string::npos);
        // The keys in smb.ads have no leading tab, unlike those in smb.conf, so the two need
        // different search texts.
        const std::string first =
            "[global]\nsecurity=ads\nworkgroup=CORP\nrealm=CORP.TEST\n#END\n";
        EXPECT_EQ(ReadFile("/tmp/smbads.copies"),
                  fSignWorks ? first + "[global]\nsecurity=ads\nworkgroup=CORP\nclient ldap sasl wrapping=sign\n"
                                       "realm=CORP.TEST\n#END\n"
                             : first);
        EXPECT_FALSE(FileExists(kSmbAds));
    }
}

TEST(DomainJoinMethods, FailedJoinRetriedWithServers)
{
    WriteGlobal("\tsecurity=user\n\tworkgroup=OLD\n");
    // No join succeeds here, which forces the second attempt with the servers.
    Net("");
    Request req(1, "CORP.TEST");
    strcpy(req.info.szRealm, "CORP.TEST");
    strcpy(req.info.szWorkgroup, "CORP");
    strcpy(req.info.szPasswordServer, "dc1,dc2");
    EXPECT_EQ(WINICheckAndJoinDomain(&req.info, 1, 0), -1);
    // The first attempt leaves the choice of the controller to "net"; the second names the whole
    // list with -S.
    EXPECT_EQ(ToolCallArgs("/usr/orva/bin/net"),
              (std::vector<Argv>{{"ads", "join", "-U", "joiner", "-s", kSmbAds},
                                 {"ads", "join", "-U", "joiner", "-s", kSmbAds, "-S", "dc1,dc2"}}));
    EXPECT_EQ(ReadFile(kState), "WINICheckAndJoinDomain=join domain fail\n");
    EXPECT_FALSE(FileExists(kSmbAds));
    // The server list has to be in the settings of the join as well, not only on the command line.
    EXPECT_NE(ReadFile("/tmp/smbads.copies").find("password server=dc1,dc2\n"), std::string::npos);

    // smb.ads that cannot be written is gone afterwards too.
    const int id = FaultAdd(FK_OP_WRITE, kSmbAds, 1, ENOSPC);
    EXPECT_EQ(WINICheckAndJoinDomain(&req.info, 1, 0), -1);
    // The join would fail here even with smb.ads written, so -1 alone proves little. The hit shows
    // that the write error was really met, and the different state text below shows that it was
    // the reason.
    EXPECT_GE(FaultHits(id), 1u);
    FaultClearAll();
    EXPECT_EQ(ReadFile(kState), "WINICheckAndJoinDomain=Error System.\n");
    EXPECT_FALSE(FileExists(kSmbAds));
}

TEST(DomainJoinMethods, Nt4)
{
    WriteGlobal("\tsecurity=user\n\tworkgroup=OLD\n");
    // "lookup dc" fails and "lookup pdc" succeeds without output, so no controller is found. The
    // join must still be tried, without naming a server.
    Net("security=domain", "exit 1");
    Request req(2, "CORP");
    ASSERT_EQ(WININt4Join(&req.info), 0);
    // The request came without a workgroup; the plain name CORP has been filled in for it.
    EXPECT_STREQ(req.info.szWorkgroup, "CORP");
    EXPECT_EQ(ToolCallArgs("/usr/orva/bin/net"),
              (std::vector<Argv>{{"lookup", "dc", "CORP"},
                                 {"lookup", "pdc", "CORP"},
                                 {"rpc", "join", "-U", "joiner", "-s", kSmbAds}}));
    EXPECT_EQ(ReadFile("/tmp/smbads.copies"), "[global]\nsecurity=domain\nworkgroup=CORP\nrealm=*\n#END\n");
    const std::string conf = ReadFile(kSmbConf);
    EXPECT_NE(conf.find("\tsecurity=domain\n"), std::string::npos);
    EXPECT_NE(conf.find("\tworkgroup=CORP\n"), std::string::npos);
    EXPECT_FALSE(FileExists(kSmbAds));

    // A dotted name and nothing to ask.
    Request dotted(2, "CORP.TEST");
    const size_t mark = SyslogMark();
    EXPECT_EQ(WININt4Join(&dotted.info), -1);
    EXPECT_TRUE(SyslogHas(mark, "wini_nt4_join:<digits> rpc join: query netbios name failed"));
}

// The real kinit against a real KDC for EXAMPLE.COM on 127.0.0.1:88.
TEST(DomainKerberos, RealKdc)
{
    // Without the Kerberos programs the test is skipped and does not fail.
    const std::string missing = KdcMissingProgram();
    if (!missing.empty()) {
        GTEST_SKIP() << "the Kerberos KDC and client (" << missing << ") are not installed";
    }
    nettest::PrivateNetwork();
    ASSERT_TRUE(StartKdc("EXAMPLE.COM", "joiner@EXAMPLE.COM", "s3cret pass"));
    MkdirP("/usr/orva/sbin", 0755);
    unlink(kKinit);
    ASSERT_EQ(symlink("/usr/bin/kinit", kKinit), 0);
    InstallDomainTool("orvasyncdctime", "exit 0");
    Request req(1, "EXAMPLE.COM");
    strcpy(req.info.szRealm, "EXAMPLE.COM");
    strcpy(req.info.szPasswordServer, "127.0.0.1");
    ASSERT_EQ(WINIDoKrb5Login(&req.info, 1), 0);
    std::string out;
    // A klist entry for krbtgt shows that the KDC really issued a ticket, which the exit status of
    // kinit alone would not prove.
    RunProgram({"/usr/bin/klist"}, &out);
    EXPECT_NE(out.find("Default principal: joiner@EXAMPLE.COM"), std::string::npos) << out;
    EXPECT_NE(out.find("krbtgt/EXAMPLE.COM@EXAMPLE.COM"), std::string::npos) << out;

    req.password = "wrong";
    // The assignment may have moved the string's buffer, so the pointer in the request is taken
    // again.
    req.info.szPassword = req.password.data();
    EXPECT_EQ(WINIDoKrb5Login(&req.info, 1), -1);
    // This text comes from the real kinit, so the check also depends on the wording of the
    // installed client.
    EXPECT_EQ(ReadFile(kState), "WINIDoKrb5Login=kinit: Password incorrect while getting initial credentials\n");
}
