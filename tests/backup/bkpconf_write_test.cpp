// Writing backup jobs back: round trips of hand-typed job files, adding,
// replacing, renaming, faults and the files' modes. No test may leave a
// secret in syslog or a plain password in a job file.
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <string>

#include "bkpconf_fixture.h"
#include "orva/bkpconf.h"
#include "orva/error.h"
#include "sandbox/harness.h"

using namespace orvatest;
using namespace bkpconftest;

namespace {

using Keys = std::map<std::string, std::string>;

// The lengths cover the three remainders modulo 3: 13 leaves 1, 15 leaves 0 and 20 leaves 2. The
// stored forms therefore end in two, no and one padding characters. Keep that spread when changing
// a value, since the padding character is also the one that separates key and value in a job file.
const char kPlain2[] = "Secr3t-plain!";     // 13 bytes: "==" padding
const char kPlain2b[] = "second plain pw";  // 15 bytes: no padding
const char kPass[] = "first-pass";          // 10 bytes: "==" padding
const char kSecretKey[] = "wJifjBMkoPOQT/E9JFQI";  // 20 bytes: "=" padding
const char kSecretKey2[] = "s3-key-two";

// Runs each test between a syslog mark and a scan for leaked secrets, so a test gets the leak
// check without asking for it. Tests call the writers under test directly and compare the
// resulting file through ParseJobFile.
class BkpConfWrite : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The host is laid before the mark is taken, so only messages logged after this setup are
        // scanned.
        LayHost();
        m_mark = SyslogMark();
        // Both the plain and the stored form of a secret count as leaks in syslog. A secret
        // constant added above is only looked for once it is listed here in both forms.
        m_secrets = {kPlain2, kPlain2b, kPass, kSecretKey, kSecretKey2, StoredSecret(kPlain2), StoredSecret(kPlain2b),
                     StoredSecret(kPass), StoredSecret(kSecretKey), StoredSecret(kSecretKey2)};
    }
    void TearDown() override
    {
        // Scans the messages logged since SetUp. A find that returns anything but npos means that
        // the secret stands somewhere inside the message, even in the middle of a longer word.
        for (const std::string &text : SyslogTextsSince(m_mark)) {
            for (const std::string &secret : m_secrets) {
                EXPECT_EQ(text.find(secret), std::string::npos) << "logged: " << text;
            }
        }
        // Searches the job files a test left behind for the two second passwords in plain form.
        // Files that stat cannot reach are skipped, which covers tests that remove a file or leave
        // a link pointing to itself.
        for (const char *szFile : {kNetConf, kLocalConf, kS3Conf}) {
            struct stat st;
            if (stat(szFile, &st) == 0) {
                const std::string text = ReadFile(szFile);
                for (const char *szPlain : {kPlain2, kPlain2b}) {
                    EXPECT_EQ(text.find(szPlain), std::string::npos) << szFile;
                }
            }
        }
    }
    // Position in syslog from which TearDown reads. Tests that look for a certain message take
    // their own later mark and leave this one alone.
    size_t m_mark = 0;
    std::vector<std::string> m_secrets;
};

// The records of a kind, freed at the end.
struct Jobs {
    // The member initializers run before this body, so pp is null and n is -1 when the load gets
    // the address of pp. The tests pass kind 0 for network, 1 for local and 2 for cloud jobs.
    explicit Jobs(int kind) : kind(kind) { n = ORVABackupConfGetAll(&pp, kind); }
    // Frees with the same count and kind as the load, so n and kind must not change in between.
    // Keep one object for one load: a copy would share pp and free it twice.
    ~Jobs() { ORVABackupConfFreeAll(pp, n, kind); }
    // Unchecked cast: T must fit the kind given to the constructor, and i must lie below n. That
    // is why the tests assert n before they index.
    template <typename T>
    T *At(int i) const
    {
        return static_cast<T *>(pp[i]);
    }
    int kind;
    void **pp = nullptr;
    int n = -1;
};

// Adds the keys a writer is expected to fill in to those a job had already. The keys come by
// value, so the caller's map stays as it was.
Keys With(Keys keys, const Keys &added)
{
    for (const auto &kv : added) {
        // A default for a key the fixture already holds would replace the typed value in the
        // expectation and hide a writer that does the same, so an overlap is reported as a
        // failure.
        EXPECT_EQ(keys.count(kv.first), 0u) << kv.first << " was stored already";
        keys[kv.first] = kv.second;
    }
    return keys;
}

// ---- network jobs ---------------------------------------------------------

std::string NetFixture()
{
    // The three jobs differ in what they leave out. The first is typed in the writer's own layout,
    // the second mixes spaces, missing quotes, stray quotes and non-ASCII text, and the third has
    // two keys so that the defaults show. Keys the library does not know must survive a write.
    return "# network backup jobs\n"
           "; written by hand\n"
           "\n"
           "[daily]\n"
           "\tbkp_server=\"nas.example\"\n"
           "\tbkp_ip=\"10.0.0.9\"\n"
           "\tbkp_auth_user=\"backup\"\n"
           "\tserver_pass=\"" + StoredSecret(kPass) + "\"\n"
           "\tserver_pass2=\"" + StoredSecret(kPlain2) + "\"\n"
           "\tlast_bkp_time=\"2026/12/01 03:00\"\n"
           "\tbkp_module=\"NetBackup\"\n"
           "\tbkp_folders=\"  public,photos  \"\n"
           "\tbkp_apps=\"\"quoted at both ends\"\"\n"
           "\tlast_bkp_user=\"admin\"\n"
           "\tdata_version=\"qor_3_1\"\n"
           "\tlast_bkp_status=\"-1\"\n"
           "\tssh=\"1\"\n"
           "\tdata_compression=\"1\"\n"
           "\tserver_type=\"2\"\n"
           "\tblockbkp=\"0\"\n"
           "\tincrbkp=\"1\"\n"
           "\tbandwidthlimit=\"512\"\n"
           "\tmaxConfVersion=\"3\"\n"
           "\tmetadatabkp=\"0\"\n"
           "\torvaeabkp=\"0\"\n"
           "\tdest_directory=\"box1_001122334455\"\n"
           "\ttask_id=\"box1_001122334455_3\"\n"
           "\tcustom_key=\"keep me\"\n"
           "# a comment inside the job\n"
           "[weekly]\n"
           "  bkp_server = \"a=b#c\"  \n"
           "bkp_apps=\"mid\"dle\"\n"
           "bkp_folders=\"\"starts\"\n"
           "last_bkp_time=\"ends\"\"\n"
           "compression=1\n"
           "unknown=ü日本語\n"
           "server_pass2=" + StoredSecret(kPlain2b) + "\n"
           "\n"
           "[monthly]\n"
           "\tbkp_server=\"m\"\n"
           "\tdata_version=\"qor_3_0\"\n";
}

// The keys of each job after it was written back unchanged.
std::map<std::string, Keys> NetExpected(const JobFile &before)
{
    // The expectation is the typed keys plus a default for each missing key the writer fills in.
    // The keys metadatabkp, orvaeabkp, dest_directory and task_id are left out for the second and
    // third job on purpose: the maps are compared whole, so writing them unasked would fail.
    std::map<std::string, Keys> m;
    m["daily"] = JobNamed(before, "daily").keys;
    // This job has compression=1 but no data_compression. The reader takes the value from the
    // former, so the writer adds data_compression as 1 while the old key stays. The third job has
    // neither key and gets 0.
    m["weekly"] = With(JobNamed(before, "weekly").keys,
                       {{"bkp_ip", ""}, {"bkp_auth_user", ""}, {"server_pass", ""}, {"bkp_module", ""},
                        {"last_bkp_user", ""}, {"data_version", "qor_3_0"}, {"last_bkp_status", "-1"}, {"ssh", "0"},
                        {"data_compression", "1"}, {"server_type", "1"}, {"blockbkp", "0"}, {"incrbkp", "0"},
                        {"bandwidthlimit", "0"}, {"maxConfVersion", "1"}});
    m["monthly"] = With(JobNamed(before, "monthly").keys,
                        {{"bkp_ip", ""}, {"bkp_auth_user", ""}, {"server_pass", ""}, {"last_bkp_time", ""},
                         {"bkp_module", ""}, {"server_pass2", ""}, {"bkp_folders", ""}, {"bkp_apps", ""},
                         {"last_bkp_user", ""}, {"last_bkp_status", "-1"}, {"ssh", "0"}, {"data_compression", "0"},
                         {"server_type", "1"}, {"blockbkp", "0"}, {"incrbkp", "0"}, {"bandwidthlimit", "0"},
                         {"maxConfVersion", "1"}});
    return m;
}

// Compares field by field because the records hold pointers to text, which differ between two
// loads even when the text is equal. The name of a must not be null, as it is turned into a string
// for the messages.
void ExpectNetEqual(const ORVANETBKPCONF *a, const ORVANETBKPCONF *b)
{
    const std::string name = a->szName;
    EXPECT_EQ(a->lastStatus, b->lastStatus) << name;
    EXPECT_EQ(a->ssh, b->ssh) << name;
    EXPECT_EQ(a->compression, b->compression) << name;
    EXPECT_EQ(a->blockBkp, b->blockBkp) << name;
    EXPECT_EQ(a->incrBkp, b->incrBkp) << name;
    EXPECT_EQ(a->metadataBkp, b->metadataBkp) << name;
    EXPECT_EQ(a->eaBkp, b->eaBkp) << name;
    EXPECT_EQ(a->serverType, b->serverType) << name;
    EXPECT_EQ(a->dataVersion, b->dataVersion) << name;
    EXPECT_EQ(a->maxConfVersion, b->maxConfVersion) << name;
    EXPECT_EQ(a->bandwidthLimit, b->bandwidthLimit) << name;
    EXPECT_EQ(a->bandwidthLimitOn, b->bandwidthLimitOn) << name;
    // The two arrays must list the same fields in the same order, because a failure names only the
    // index: text 10, for example, is szPass2Plain.
    const char *const rgA[] = {a->szName, a->szServer, a->szServerIP, a->szUser, a->szPass, a->szLastTime,
                               a->szModule, a->szPass2, a->szFolders, a->szApps, a->szPass2Plain, a->szLastUser,
                               a->szDestDir, a->szTaskId};
    const char *const rgB[] = {b->szName, b->szServer, b->szServerIP, b->szUser, b->szPass, b->szLastTime,
                               b->szModule, b->szPass2, b->szFolders, b->szApps, b->szPass2Plain, b->szLastUser,
                               b->szDestDir, b->szTaskId};
    for (size_t i = 0; i < sizeof(rgA) / sizeof(rgA[0]); i++) {
        // EXPECT_STREQ takes null pointers: two nulls are equal, while null and an empty text
        // differ. A field that changes from one to the other between loads is therefore caught.
        EXPECT_STREQ(rgA[i], rgB[i]) << name << " text " << i;
    }
}

// The number of jobs is compared first, so an additional section fails even though the loop looks
// up expected names only. The key maps are compared whole, which catches lost, changed and
// additional keys alike.
void ExpectFileJobs(const std::string &text, const std::map<std::string, Keys> &expected)
{
    JobFile after = ParseJobFile(text);
    EXPECT_EQ(after.jobs.size(), expected.size());
    for (const auto &kv : expected) {
        EXPECT_EQ(JobNamed(after, kv.first).keys, kv.second) << kv.first;
    }
}

}  // namespace

TEST_F(BkpConfWrite, NetworkJobsRoundTrip)
{
    const std::string fixture = NetFixture();
    WriteFile(kNetConf, fixture, 0600);
    // The test's parser reads the fixture before the library touches the file. The checks below
    // pin down how that parser treats odd values, since the later expectations are built from its
    // result.
    const JobFile before = ParseJobFile(fixture);
    // The awkward values as the format defines them, typed.
    EXPECT_EQ(JobNamed(before, "daily").keys.at("bkp_folders"), "  public,photos  ");
    // Only the outermost pair of quotes belongs to the format. Inner quotes are part of the value,
    // so a value typed with two quotes at each end keeps one at each end.
    EXPECT_EQ(JobNamed(before, "daily").keys.at("bkp_apps"), "\"quoted at both ends\"");
    // The typed line has spaces around the first equals sign and after the closing quote, which
    // are dropped. The second equals sign and the # are inside the value and stay.
    EXPECT_EQ(JobNamed(before, "weekly").keys.at("bkp_server"), "a=b#c");
    EXPECT_EQ(JobNamed(before, "weekly").keys.at("bkp_apps"), "mid\"dle");
    // Typed with two quotes in front and one behind: one pair is removed and the other leading
    // quote remains. The value of last_bkp_time below is the mirror case.
    EXPECT_EQ(JobNamed(before, "weekly").keys.at("bkp_folders"), "\"starts");
    EXPECT_EQ(JobNamed(before, "weekly").keys.at("last_bkp_time"), "ends\"");

    Jobs first(0);
    ASSERT_EQ(first.n, 3);
    EXPECT_STREQ(first.At<ORVANETBKPCONF>(0)->szPass2Plain, kPlain2);
    EXPECT_STREQ(first.At<ORVANETBKPCONF>(1)->szPass2Plain, kPlain2b);
    EXPECT_STREQ(first.At<ORVANETBKPCONF>(1)->szFolders, "\"starts");
    EXPECT_EQ(first.At<ORVANETBKPCONF>(1)->compression, 1);
    // Each job is written back on its own under its own name, so the file is rewritten three
    // times. A later write must also keep what the earlier ones wrote, which the single check
    // after the loop shows.
    for (int i = 0; i < first.n; i++) {
        const ORVANETBKPCONF *p = first.At<ORVANETBKPCONF>(i);
        ASSERT_EQ(ORVANetBkpConfSetOne(p->szName, p), 0) << p->szName;
    }
    const std::string written = ReadFile(kNetConf);
    ExpectFileJobs(written, NetExpected(before));
    const JobFile after = ParseJobFile(written);
    EXPECT_EQ(after.preamble, before.preamble);
    EXPECT_EQ(JobNamed(after, "daily").comments, std::vector<std::string>{"# a comment inside the job"});
    EXPECT_EQ(FileMode(kNetConf), 0600u);

    Jobs second(0);
    ASSERT_EQ(second.n, 3);
    // Pairs the records by index, so this also fails if writing back changed the order of the
    // jobs. The first set must still be loaded here, as its texts are compared with the second.
    for (int i = 0; i < 3; i++) {
        ExpectNetEqual(first.At<ORVANETBKPCONF>(i), second.At<ORVANETBKPCONF>(i));
    }

    // The upgrade's use: a new stored second password and server for each.
    std::map<std::string, Keys> expected = NetExpected(before);
    // The defaults are already in the file by now, so the expectation is the earlier one with just
    // two keys replaced in each job.
    for (int i = 0; i < second.n; i++) {
        ORVANETBKPCONF *p = second.At<ORVANETBKPCONF>(i);
        const std::string stored = "bmV3LXN0b3JlZC0" + std::to_string(i) + "==";
        const std::string server = "server-" + std::to_string(i) + ".example";
        // The old text is freed and the new one made with strdup, because the record's texts are
        // released together with the record when second goes out of scope. A literal or c_str()
        // must not be put here.
        free(p->szPass2);
        p->szPass2 = strdup(stored.c_str());
        free(p->szServer);
        p->szServer = strdup(server.c_str());
        ASSERT_EQ(ORVANetBkpConfSetOne(p->szName, p), 0);
        // The new stored text must reach the file as it is. The record's szPass2Plain still holds
        // the old plain password at this point, so the writer has to take szPass2 and not derive
        // it from the plain one.
        expected[p->szName]["server_pass2"] = stored;
        expected[p->szName]["bkp_server"] = server;
    }
    const std::string upgraded = ReadFile(kNetConf);
    ExpectFileJobs(upgraded, expected);
    EXPECT_EQ(ParseJobFile(upgraded).preamble, before.preamble);
}

TEST_F(BkpConfWrite, CloudJobsRoundTrip)
{
    const std::string fixture = "; cloud jobs\n"
                                "[s3-one]\n"
                                "\taccesskey=\"AKIAEXAMPLE\"\n"
                                "\tsecretkey=\"" + StoredSecret(kSecretKey) + "\"\n"
                                "\tbucket_name=\"my bucket \"\n"
                                "\tlast_bkp_time=\"t\"\n"
                                "\tbkp_folders=\"a,b\"\n"
                                "\tbkp_apps=\"x=y\"\n"
                                "\tlast_bkp_status=\"0\"\n"
                                "\tssh=\"0\"\n"
                                "\tincrbkp=\"1\"\n"
                                "\tRRS=\"1\"\n"
                                "\tmaxConfVersion=\"2\"\n"
                                "\tmetadatabkp=\"1\"\n"
                                "\torvaeabkp=\"0\"\n"
                                "\ttask_id=\"t1\"\n"
                                "\tdest_directory=\"d1\"\n"
                                "\tregion=\"eu\"\n"
                                "[s3-two]\n"
                                "\taccesskey=\" lead\"\n"
                                "\tsecretkey=\"" + StoredSecret(kSecretKey2) + "\"\n"
                                "# note\n"
                                "[s3-three]\n"
                                "\tzone=\"z\"\n";
    WriteFile(kS3Conf, fixture, 0600);
    const JobFile before = ParseJobFile(fixture);
    // The keys the cloud writer fills in when they are missing. The first job has them all and
    // must come back exactly as typed, the third has none of them and gets the full set.
    const Keys defaults = {{"accesskey", ""}, {"secretkey", ""}, {"bucket_name", ""}, {"last_bkp_time", ""},
                           {"bkp_folders", ""}, {"bkp_apps", ""}, {"last_bkp_status", "-1"}, {"ssh", "0"},
                           {"incrbkp", "0"}, {"RRS", "0"}, {"maxConfVersion", "1"}};
    // The second job already stores these two keys, and With reports an overlap, so they are taken
    // out of the defaults first.
    Keys two = defaults;
    two.erase("accesskey");
    two.erase("secretkey");
    const std::map<std::string, Keys> expected = {
        {"s3-one", JobNamed(before, "s3-one").keys},
        {"s3-two", With(JobNamed(before, "s3-two").keys, two)},
        {"s3-three", With(JobNamed(before, "s3-three").keys, defaults)},
    };
    Jobs first(2);
    ASSERT_EQ(first.n, 3);
    for (int i = 0; i < first.n; i++) {
        const ORVANETBKPS3CONF *p = first.At<ORVANETBKPS3CONF>(i);
        ASSERT_EQ(ORVANetBkpS3ConfSetOne(p->szName, p), 0) << p->szName;
    }
    const std::string written = ReadFile(kS3Conf);
    ExpectFileJobs(written, expected);
    EXPECT_EQ(ParseJobFile(written).preamble, before.preamble);
    EXPECT_EQ(JobNamed(ParseJobFile(written), "s3-two").comments, std::vector<std::string>{"# note"});

    Jobs second(2);
    ASSERT_EQ(second.n, 3);
    for (int i = 0; i < 3; i++) {
        const ORVANETBKPS3CONF *a = first.At<ORVANETBKPS3CONF>(i);
        const ORVANETBKPS3CONF *b = second.At<ORVANETBKPS3CONF>(i);
        EXPECT_EQ(a->lastStatus, b->lastStatus);
        EXPECT_EQ(a->ssh, b->ssh);
        EXPECT_EQ(a->incrBkp, b->incrBkp);
        EXPECT_EQ(a->metadataBkp, b->metadataBkp);
        EXPECT_EQ(a->eaBkp, b->eaBkp);
        EXPECT_EQ(a->rrs, b->rrs);
        EXPECT_EQ(a->maxConfVersion, b->maxConfVersion);
        const char *const rgA[] = {a->szName, a->szAccessKey, a->szSecretKey, a->szLastTime, a->szBucket,
                                   a->szFolders, a->szApps, a->szDestDir, a->szTaskId};
        const char *const rgB[] = {b->szName, b->szAccessKey, b->szSecretKey, b->szLastTime, b->szBucket,
                                   b->szFolders, b->szApps, b->szDestDir, b->szTaskId};
        // The 9 is the length of both arrays above and has to change with them.
        for (size_t k = 0; k < 9; k++) {
            EXPECT_STREQ(rgA[k], rgB[k]) << i << " text " << k;
        }
    }
}

TEST_F(BkpConfWrite, LocalJobsRoundTrip)
{
    const std::string fixture = "[loc1]\n"
                                "\tdest_type=\"usb\"\n"
                                "\tdest_id=\"usb1\"\n"
                                "\tdest_share=\"usbshare1\"\n"
                                "\tbkp_folders=\"photos\"\n"
                                "\tbkp_apps=\"\"\n"
                                "\tlast_bkp_time=\"t\"\n"
                                "\tlast_bkp_result=\"ok\"\n"
                                "\tincrbkp=\"0\"\n"
                                "\tmaxConfVersion=\"1\"\n"
                                "\tdest_directory=\"Mine\"\n"
                                "\textra=\"1\"\n"
                                "[loc2]\n"
                                "\tdest_type=\"internal\"\n"
                                "\tdest_share=\"\"q\"\"\n"
                                "[loc3]\n"
                                "note=n\n";
    WriteFile(kLocalConf, fixture, 0600);
    const JobFile before = ParseJobFile(fixture);
    // Nine keys are filled in for local jobs. The directory, task, metadata and extended flags
    // have no entry, so a job that lacks them must still lack them after the write.
    const Keys defaults = {{"dest_type", ""}, {"dest_share", ""}, {"bkp_folders", ""}, {"bkp_apps", ""},
                           {"last_bkp_time", ""}, {"last_bkp_result", ""}, {"dest_id", ""}, {"incrbkp", "0"},
                           {"maxConfVersion", "1"}};
    Keys two = defaults;
    two.erase("dest_type");
    two.erase("dest_share");
    const std::map<std::string, Keys> expected = {
        {"loc1", JobNamed(before, "loc1").keys},
        {"loc2", With(JobNamed(before, "loc2").keys, two)},
        {"loc3", With(JobNamed(before, "loc3").keys, defaults)},
    };
    Jobs first(1);
    ASSERT_EQ(first.n, 3);
    // The share was typed with doubled quotes on both sides, so the library must remove one pair
    // as the test's parser does and leave the value in quotes.
    EXPECT_STREQ(first.At<ORVALOCALBKPCONF>(1)->szDestShare, "\"q\"");
    for (int i = 0; i < first.n; i++) {
        const ORVALOCALBKPCONF *p = first.At<ORVALOCALBKPCONF>(i);
        ASSERT_EQ(ORVALocalBkpConfSetOne(p->szName, p), 0) << p->szName;
    }
    ExpectFileJobs(ReadFile(kLocalConf), expected);
    Jobs second(1);
    ASSERT_EQ(second.n, 3);
    for (int i = 0; i < 3; i++) {
        const ORVALOCALBKPCONF *a = first.At<ORVALOCALBKPCONF>(i);
        const ORVALOCALBKPCONF *b = second.At<ORVALOCALBKPCONF>(i);
        EXPECT_EQ(a->destType, b->destType);
        EXPECT_EQ(a->incrBkp, b->incrBkp);
        EXPECT_EQ(a->metadataBkp, b->metadataBkp);
        EXPECT_EQ(a->eaBkp, b->eaBkp);
        EXPECT_EQ(a->maxConfVersion, b->maxConfVersion);
        const char *const rgA[] = {a->szName, a->szDestId, a->szDestShare, a->szFolders, a->szApps,
                                   a->szLastTime, a->szLastResult, a->szDestDir, a->szTaskId};
        const char *const rgB[] = {b->szName, b->szDestId, b->szDestShare, b->szFolders, b->szApps,
                                   b->szLastTime, b->szLastResult, b->szDestDir, b->szTaskId};
        // As for the cloud jobs, the 9 must match the length of both arrays.
        for (size_t k = 0; k < 9; k++) {
            EXPECT_STREQ(rgA[k], rgB[k]) << i << " text " << k;
        }
    }
}

TEST_F(BkpConfWrite, WrittenBackValuesThatChange)
{
    // dest_type=USB reads -1 and goes back empty; data_version=other reads 1
    // and goes back as qor_3_0; bandwidthlimit=00 is on with 0 and goes back
    // as 0 (off from then on).
    WriteFile(kLocalConf, "[l]\ndest_type=USB\n", 0600);
    WriteFile(kNetConf, "[n]\ndata_version=other\nbandwidthlimit=00\n", 0600);
    {
        Jobs local(1);
        ASSERT_EQ(local.n, 1);
        ASSERT_EQ(ORVALocalBkpConfSetOne("l", local.At<ORVALOCALBKPCONF>(0)), 0);
        Jobs net(0);
        ASSERT_EQ(net.n, 1);
        ORVANETBKPCONF *p = net.At<ORVANETBKPCONF>(0);
        ASSERT_EQ(ORVANetBkpConfSetOne("n", p), 0);
        // A data version outside 1 and 2 is logged and keeps the stored one.
        p->dataVersion = 5;
        size_t mark = SyslogMark();
        // The write still succeeds with a version of 5. The first write has already turned the
        // typed value into qor_3_0, so that is the stored value kept here and found at the end.
        ASSERT_EQ(ORVANetBkpConfSetOne("n", p), 0);
        EXPECT_TRUE(SyslogHas(mark, "netbkp_conf_set_one:<digits> invalid data format"));
    }
    // The lookup throws if the key is missing, so this tells a key written with an empty value
    // from one that was dropped.
    EXPECT_EQ(JobNamed(ParseJobFile(ReadFile(kLocalConf)), "l").keys.at("dest_type"), "");
    const Keys net = JobNamed(ParseJobFile(ReadFile(kNetConf)), "n").keys;
    EXPECT_EQ(net.at("data_version"), "qor_3_0");
    EXPECT_EQ(net.at("bandwidthlimit"), "0");
}

TEST_F(BkpConfWrite, NewJobsHoldOnlyTheWrittenKeys)
{
    // A mask of 0 removes no bits, so a file made with a wide mode would show it. A mask of 0077
    // shows that the result is also 0600 under a strict one. The files are removed first so that
    // each pass creates them anew.
    for (mode_t mask : {0000, 0077}) {
        unlink(kLocalConf);
        unlink(kNetConf);
        unlink(kS3Conf);
        // The mask belongs to the whole process. The return codes are collected and asserted only
        // after it is restored, because a failing ASSERT leaves the test at once and would leave
        // the changed mask to later tests.
        mode_t old = umask(mask);
        // Zeroed records show the difference between a new job and a missing key: null texts are
        // written as empty values and numbers as 0, so maxConfVersion becomes 0 here where a
        // reader's default would be 1.
        ORVALOCALBKPCONF local = {};
        local.destType = 3;
        // The fields are not const but point to literals. This works because these records are
        // never handed to the free function and the writer must only read them.
        local.szName = const_cast<char *>("usbcopy");
        local.szDestShare = const_cast<char *>("usbshare1");
        local.szDestId = const_cast<char *>("usb1");
        int rcLocal = ORVALocalBkpConfSetOne(nullptr, &local);
        ORVANETBKPCONF net = {};
        net.szName = const_cast<char *>("fresh");
        // Has to be 1 or 2, because zero from the initializer is not a valid version. 2 is written
        // as qor_3_1.
        net.dataVersion = 2;
        net.compression = 1;
        int rcNet = ORVANetBkpConfSetOne(nullptr, &net);
        ORVANETBKPS3CONF s3 = {};
        s3.szName = const_cast<char *>("cloud");
        s3.rrs = 1;
        // An empty old name adds a job just as a null one does in the two calls above.
        int rcS3 = ORVANetBkpS3ConfSetOne("", &s3);
        umask(old);
        ASSERT_EQ(rcLocal, 0);
        ASSERT_EQ(rcNet, 0);
        ASSERT_EQ(rcS3, 0);
        for (const char *szFile : {kLocalConf, kNetConf, kS3Conf}) {
            EXPECT_EQ(FileMode(szFile), 0600u) << szFile << " umask " << mask;
        }
        ExpectFileJobs(ReadFile(kLocalConf),
                       {{"usbcopy",
                         {{"dest_type", "usbbkp"}, {"dest_share", "usbshare1"}, {"bkp_folders", ""}, {"bkp_apps", ""},
                          {"last_bkp_time", ""}, {"last_bkp_result", ""}, {"dest_id", "usb1"}, {"incrbkp", "0"},
                          {"maxConfVersion", "0"}}}});
        ExpectFileJobs(ReadFile(kNetConf),
                       {{"fresh",
                         {{"bkp_server", ""}, {"bkp_ip", ""}, {"bkp_auth_user", ""}, {"server_pass", ""},
                          {"last_bkp_time", ""}, {"bkp_module", ""}, {"server_pass2", ""}, {"bkp_folders", ""},
                          {"bkp_apps", ""}, {"last_bkp_user", ""}, {"data_version", "qor_3_1"},
                          {"last_bkp_status", "0"}, {"ssh", "0"}, {"data_compression", "1"}, {"server_type", "0"},
                          {"blockbkp", "0"}, {"incrbkp", "0"}, {"bandwidthlimit", "0"}, {"maxConfVersion", "0"}}}});
        ExpectFileJobs(ReadFile(kS3Conf),
                       {{"cloud",
                         {{"accesskey", ""}, {"secretkey", ""}, {"bucket_name", ""}, {"last_bkp_time", ""},
                          {"bkp_folders", ""}, {"bkp_apps", ""}, {"last_bkp_status", "0"}, {"ssh", "0"},
                          {"incrbkp", "0"}, {"RRS", "1"}, {"maxConfVersion", "0"}}}});
    }
    // Read back: the keys never written take their defaults; the
    // compression written is the one read.
    Jobs net(0);
    ASSERT_EQ(net.n, 1);
    EXPECT_EQ(net.At<ORVANETBKPCONF>(0)->compression, 1);
    // The record had 0 here, but a new job gets no metadatabkp key, so reading it back gives the
    // default of 1.
    EXPECT_EQ(net.At<ORVANETBKPCONF>(0)->metadataBkp, 1);
    EXPECT_STREQ(net.At<ORVANETBKPCONF>(0)->szDestDir, kHostMac);
    EXPECT_STREQ(net.At<ORVANETBKPCONF>(0)->szTaskId, kTaskId);
    Jobs local(1);
    ASSERT_EQ(local.n, 1);
    EXPECT_EQ(local.At<ORVALOCALBKPCONF>(0)->destType, 3);
    EXPECT_STREQ(local.At<ORVALOCALBKPCONF>(0)->szDestDir, "LocalBackup");
}

TEST_F(BkpConfWrite, AddingAnExistingNameFails)
{
    const std::string text = "[daily]\n\tbkp_server=\"x\"\n[empty]\n";
    WriteFile(kNetConf, text, 0600);
    ORVANETBKPCONF rec = {};
    rec.dataVersion = 1;
    // The cast gives both list elements the same type. A bare nullptr beside a text literal would
    // leave the type of the list undeducible.
    for (const char *szOld : {static_cast<const char *>(nullptr), "empty"}) {
        // Without an old name, and by the name of a stored section without
        // keys: both add, and the name is taken.
        rec.szName = const_cast<char *>(szOld == nullptr ? "daily" : "empty");
        size_t mark = SyslogMark();
        EXPECT_EQ(ORVANetBkpConfSetOne(szOld, &rec), -1);
        EXPECT_EQ(ReadFile(kNetConf), text);
        EXPECT_TRUE(SyslogHas(mark, "bkp_i_conf_write:<digits> OLIBCFileAddSection() failed!! "
                                    "szFile=[/etc/orvanetbkp.conf], section=[" +
                                        std::string(rec.szName) + "], errno=[0x<any>]"));
    }
    // An old name whose file is missing fails at the section load.
    unlink(kS3Conf);
    ORVANETBKPS3CONF s3 = {};
    s3.szName = const_cast<char *>("a");
    EXPECT_EQ(ORVANetBkpS3ConfSetOne("a", &s3), -1);
    // Replacing must not create the file; only adding may.
    EXPECT_FALSE(FileExists(kS3Conf));
}

TEST_F(BkpConfWrite, ReplacingRenamesAndRewritesEverySectionOfTheName)
{
    WriteFile(kNetConf, "[a]\n\tbkp_server=\"1\"\n\tx=\"keep\"\n[d]\n\tbkp_server=\"2\"\n[d]\n\tbkp_server=\"3\"\n",
              0755, 1000, 1001);
    {
        // Two sections share the name d and are loaded as two records, so the count is three.
        Jobs jobs(0);
        ASSERT_EQ(jobs.n, 3);
        ORVANETBKPCONF *a = jobs.At<ORVANETBKPCONF>(0);
        free(a->szName);
        a->szName = strdup("c");
        // The old name finds the section and the name in the record is the one written, so a
        // rename needs both. The unknown key x moves along with the job.
        ASSERT_EQ(ORVANetBkpConfSetOne("a", a), 0);
        // Record 1 is the first d, with server 2. Writing it covers both sections of that name, so
        // the server 3 of the second is replaced by 2 as well.
        ASSERT_EQ(ORVANetBkpConfSetOne("d", jobs.At<ORVANETBKPCONF>(1)), 0);
    }
    JobFile after = ParseJobFile(ReadFile(kNetConf));
    ASSERT_EQ(after.jobs.size(), 3u);
    EXPECT_EQ(after.jobs[0].name, "c");
    EXPECT_EQ(after.jobs[0].keys.at("x"), "keep");
    EXPECT_EQ(after.jobs[0].keys.at("bkp_server"), "1");
    EXPECT_EQ(after.jobs[1].name, "d");
    EXPECT_EQ(after.jobs[2].name, "d");
    EXPECT_EQ(after.jobs[1].keys, after.jobs[2].keys);
    EXPECT_EQ(after.jobs[2].keys.at("bkp_server"), "2");
    // Others lost their bits; owner, group and theirs kept.
    struct stat st;
    ASSERT_EQ(stat(kNetConf, &st), 0);
    // 0755 without the last three bits is 0750: the owner's 7 and the group's 5 remain.
    EXPECT_EQ(st.st_mode & 07777, 0750u);
    EXPECT_EQ(st.st_uid, 1000u);
    EXPECT_EQ(st.st_gid, 1001u);
}

TEST_F(BkpConfWrite, FaultsLeaveTheFileAsItWas)
{
    const std::string text = "# jobs\n[daily]\n\tbkp_server=\"x\"\n\tserver_pass=\"" + StoredSecret(kPass) + "\"\n";
    // Each case names the failing step and whether an existing job is replaced or a new one added.
    // The hit count below must be at least one, so a step may only be listed for a path that
    // really reaches it.
    const struct {
        FkOp op;
        bool fReplace;
    } cases[] = {
        {FK_OP_RENAME, true}, {FK_OP_FSYNC, true}, {FK_OP_FLUSH, true},
        {FK_OP_FSYNC, false}, {FK_OP_FLUSH, false},
    };
    for (const auto &c : cases) {
        WriteFile(kNetConf, text, 0600);
        ORVANETBKPCONF rec = {};
        rec.dataVersion = 1;
        rec.szName = const_cast<char *>(c.fReplace ? "daily" : "other");
        rec.szServer = const_cast<char *>("changed");
        // The trailing star lets the fault also match paths that go on after the file's name, not
        // just the job file itself.
        int id = FaultAdd(c.op, std::string(kNetConf) + "*");
        EXPECT_EQ(ORVANetBkpConfSetOne(c.fReplace ? "daily" : nullptr, &rec), -1) << c.op << " " << c.fReplace;
        // Without this, a write that failed for some other reason, or never reached the step,
        // would pass as a handled fault.
        EXPECT_GE(FaultHits(id), 1u) << c.op << " " << c.fReplace;
        // Cleared before the file is read and before the next case adds its own, so that faults
        // neither disturb the check nor pile up.
        FaultClearAll();
        EXPECT_EQ(ReadFile(kNetConf), text) << c.op << " " << c.fReplace;
    }
    // A job into a missing file: the file reaches its name whole or not at
    // all (an empty one would read as no jobs for good).
    for (FkOp op : {FK_OP_FLUSH, FK_OP_FSYNC, FK_OP_RENAME}) {
        unlink(kLocalConf);
        ORVALOCALBKPCONF rec = {};
        rec.szName = const_cast<char *>("usbcopy");
        const int id = FaultAdd(op, "/etc/*orvalocalbkp.conf*");
        EXPECT_EQ(ORVALocalBkpConfSetOne(nullptr, &rec), -1) << op;
        // Exactly one hit: the writer must give up at the first failure and not try the step
        // again.
        EXPECT_EQ(FaultHits(id), 1u) << op;
        FaultClearAll();
        EXPECT_FALSE(FileExists(kLocalConf)) << op;
    }
}

TEST_F(BkpConfWrite, LineBreaksAreRefused)
{
    const std::string text = "[l]\n\tdest_share=\"s\"\n";
    // A job file holds one key or section to a line, so a break inside a value would make its rest
    // a line of its own. The cases put the break in a value and in the name, each for replacing
    // and for adding.
    const struct {
        const char *szOld;
        const char *szName;
        const char *szFolders;
    } cases[] = {
        {"l", "l", "a\nb"}, {nullptr, "new", "a\rb"}, {"l", "x\ny", "a"}, {nullptr, "x\ny", "a"},
    };
    for (const auto &c : cases) {
        WriteFile(kLocalConf, text, 0600);
        ORVALOCALBKPCONF rec = {};
        rec.szName = const_cast<char *>(c.szName);
        rec.szFolders = const_cast<char *>(c.szFolders);
        // Cleared before the call so that the code checked below comes from this call and not from
        // the pass before.
        OLIBCErrSet(0);
        EXPECT_EQ(ORVALocalBkpConfSetOne(c.szOld, &rec), -1) << c.szName;
        EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
        EXPECT_EQ(ReadFile(kLocalConf), text);
    }
    ORVALOCALBKPCONF rec = {};
    OLIBCErrSet(0);
    // A zeroed record has a null name. It is refused with the same code as a line break.
    EXPECT_EQ(ORVALocalBkpConfSetOne(nullptr, &rec), -1);  // no name
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    // A null record must be refused by all three writers without being read; only the return value
    // is checked here.
    EXPECT_EQ(ORVALocalBkpConfSetOne(nullptr, nullptr), -1);
    EXPECT_EQ(ORVANetBkpConfSetOne(nullptr, nullptr), -1);
    EXPECT_EQ(ORVANetBkpS3ConfSetOne(nullptr, nullptr), -1);
}

TEST_F(BkpConfWrite, AFileThatCannotBeExaminedIsNotWritten)
{
    // A link to itself: stat fails with ELOOP.
    ASSERT_EQ(symlink(kNetConf, kNetConf), 0);
    ASSERT_EQ(symlink(kLocalConf, kLocalConf), 0);
    ASSERT_EQ(symlink(kS3Conf, kS3Conf), 0);
    ORVANETBKPCONF net = {};
    net.szName = const_cast<char *>("n");
    net.dataVersion = 1;
    ORVALOCALBKPCONF local = {};
    local.szName = const_cast<char *>("l");
    ORVANETBKPS3CONF s3 = {};
    s3.szName = const_cast<char *>("s");
    // One mark serves the checks for both the network and the cloud message, as they name
    // different files.
    size_t mark = SyslogMark();
    OLIBCErrSet(0);
    EXPECT_EQ(ORVANetBkpConfSetOne(nullptr, &net), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x2700u);
    // Error 40 is ELOOP on Linux, so the message shows that the stat itself failed and that the
    // file was not taken for a missing one.
    EXPECT_TRUE(SyslogHas(mark, "bkp_i_conf_write:<digits> Failed to stat file [/etc/orvanetbkp.conf], errno=[40/<any>]"));
    OLIBCErrSet(0);
    EXPECT_EQ(ORVALocalBkpConfSetOne(nullptr, &local), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x2700u);
    // The cloud writer only tests existence; the link is not followed.
    OLIBCErrSet(0);
    // The existence test passes, so the failure comes one step later, when the file is opened.
    // That is why the error code and the message differ from those of the other two writers.
    EXPECT_EQ(ORVANetBkpS3ConfSetOne(nullptr, &s3), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0900u);
    EXPECT_TRUE(SyslogHas(mark, "bkp_i_conf_write:<digits> Failed to open file [/etc/orvanetbkps3.conf], errno=[40/<any>]"));
}
