// Reading backup job files into records.
#include <errno.h>
#include <string.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "../../sdk/backup/bkpconf/bkpconf_internal.h"
#include "bkpconf_fixture.h"
#include "net/net_harness.h"
#include "orva/bkpconf.h"
#include "orva/error.h"
#include "sandbox/harness.h"

using namespace orvatest;
using namespace bkpconftest;

namespace {

// The records of one kind, freed at the end.
struct Jobs {
    // The member initialisers run before this body, so the call finds pp non-null and n at -1. A
    // null pp seen afterwards was therefore written by the call.
    explicit Jobs(int kind) : kind(kind) { n = ORVABackupConfGetAll(&pp, kind); }
    ~Jobs() { ORVABackupConfFreeAll(pp, n, kind); }
    // T must be the record type of this kind, because the void pointer is cast unchecked. After a
    // failed load n is -1, so index 0 already gives nullptr.
    template <typename T>
    T *At(int i) const
    {
        return i < n ? static_cast<T *>(pp[i]) : nullptr;
    }
    int kind;
    void **pp = reinterpret_cast<void **>(1);
    int n = -1;
};

// Indexed by the kind passed to the library: 0 is network, 1 is local, 2 is S3.
const char *const kConfOf[] = {kNetConf, kLocalConf, kS3Conf};

}  // namespace

// A missing file and an empty one are both a success with no jobs and a null array, for each of
// the three kinds. A kind outside 0 to 2 is an error instead, yet it still clears the caller's
// pointer.
TEST(BkpConfRead, MissingAndEmptyFilesHoldNoJob)
{
    for (int kind = 0; kind < 3; kind++) {
        unlink(kConfOf[kind]);
        {
            Jobs jobs(kind);
            EXPECT_EQ(jobs.n, 0) << kind;
            EXPECT_EQ(jobs.pp, nullptr);
        }
        WriteFile(kConfOf[kind], "");
        Jobs jobs(kind);
        EXPECT_EQ(jobs.n, 0) << kind;
        EXPECT_EQ(jobs.pp, nullptr);
    }
    void **pp = reinterpret_cast<void **>(1);
    EXPECT_EQ(ORVABackupConfGetAll(&pp, 3), -1);
    EXPECT_EQ(pp, nullptr);
    // Clears the error left by the call above, so the code checked below can only come from the
    // null output pointer.
    OLIBCErrSet(0);
    EXPECT_EQ(ORVABackupConfGetAll(nullptr, 0), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
}

// Each line shows one rule. A key before the first header belongs to no job, so szModule stays
// empty. Blanks and quotes around a value are dropped, and quotes around a whole line come off
// before it is split. A line without '=' is logged and skipped without failing the job, and of two
// equal keys the last one wins.
TEST(BkpConfRead, LinesOfAJob)
{
    LayHost();
    WriteFile(kNetConf, "bkp_module=\"before any header\"\n"
                        "[job]\n"
                        "  bkp_server = \"v\"  \n"
                        "bkp_ip=\n"
                        "noequals\n"
                        "\"bkp_auth_user=quoted whole\"\n"
                        "bkp_apps=first\n"
                        "bkp_apps=last\n");
    // Taken before the read, so that an older message cannot satisfy the check at the end.
    size_t mark = SyslogMark();
    Jobs jobs(0);
    ASSERT_EQ(jobs.n, 1);
    const ORVANETBKPCONF *p = jobs.At<ORVANETBKPCONF>(0);
    EXPECT_STREQ(p->szName, "job");
    EXPECT_STREQ(p->szServer, "v");
    EXPECT_STREQ(p->szServerIP, "");
    EXPECT_STREQ(p->szUser, "quoted whole");
    EXPECT_STREQ(p->szApps, "last");
    EXPECT_STREQ(p->szModule, "");
    EXPECT_TRUE(SyslogHas(mark, "backup_i_conf_read:<digits> OLIBCStrSepPair [noequals] failed!! errno=[0x0D00]"));
}

// A header with an empty or overlong name is logged and gives no record, but the read itself still
// succeeds with a count of 0.
TEST(BkpConfRead, UnparsableHeadersGiveNoJob)
{
    LayHost();
    const std::string longName(195, 'n');
    const struct {
        std::string text;
        std::string logged;
    } cases[] = {
        {"[]\nbkp_server=x\n", "[]"},
        // A name cut to the buffer would be written back as another job.
        {"[" + longName + "]\nbkp_server=x\n", "[" + longName + "]"},
    };
    for (const auto &c : cases) {
        WriteFile(kNetConf, c.text);
        size_t mark = SyslogMark();
        Jobs jobs(0);
        EXPECT_EQ(jobs.n, 0);
        EXPECT_EQ(jobs.pp, nullptr);
        EXPECT_TRUE(
            SyslogHas(mark, "backup_i_conf_read:<digits> Failed to parse section name[" + c.logged + "], errno=[0x0D00]"));
    }
    // The jobs around one unparsable header are read.
    WriteFile(kNetConf, "[a]\nbkp_server=1\n[]\nbkp_server=2\n[b]\n");
    // Three headers give two records, and b moves up into index 1 without leaving a gap. The
    // bkp_server=2 line under the bad header must reach neither neighbour: a keeps "1" and b stays
    // empty.
    Jobs jobs(0);
    ASSERT_EQ(jobs.n, 2);
    EXPECT_STREQ(jobs.At<ORVANETBKPCONF>(0)->szServer, "1");
    EXPECT_STREQ(jobs.At<ORVANETBKPCONF>(1)->szName, "b");
    EXPECT_STREQ(jobs.At<ORVANETBKPCONF>(1)->szServer, "");
    EXPECT_EQ(jobs.pp[2], nullptr);  // the slot of the header counted
}

// The reader takes the section count from its caller, and the array must not be overrun when the
// file holds more headers than that. With a count of 2, a and b fit and [c] arrives at index 2,
// which fails the whole read: the result is -1 and a null array, not the two records already read.
TEST(BkpConfRead, MoreHeadersThanCountedFails)
{
    LayHost();
    WriteFile(kNetConf, "[a]\nbkp_server=1\n[b]\n[c]\n");
    for (int cCounted : {0, 1, 2}) {
        size_t mark = SyslogMark();
        void **pp = reinterpret_cast<void **>(1);
        EXPECT_EQ(BackupIConfRead(kNetConf, 0, cCounted, &pp), -1);
        EXPECT_EQ(pp, nullptr);
        std::string n = std::to_string(cCounted);
        EXPECT_TRUE(SyslogHas(mark, "backup_i_conf_read:<digits> iCount [" + n + "] >= cBkpset [" + n + "]."));
    }
    // Fewer headers than counted: fewer records.
    void **pp = nullptr;
    // Here the count is only an upper bound. The return value, 3, is the number of records and the
    // one to pass when freeing.
    ASSERT_EQ(BackupIConfRead(kNetConf, 0, 5, &pp), 3);
    ORVABackupConfFreeAll(pp, 3, 0);
}

// A bare header must still give a complete record of each kind. Metadata and extended attribute
// backup start on and incremental backup off, while a last status or destination type of -1 means
// none is known. Network and S3 jobs take the host identifier as their folder and local ones a
// fixed name; the task id is the identifier plus "_0" in all three.
TEST(BkpConfRead, NameOnlySectionsTakeTheDefaults)
{
    LayHost();
    WriteFile(kNetConf, "[n]\n");
    WriteFile(kS3Conf, "[s]\n");
    WriteFile(kLocalConf, "[l]\n");
    Jobs net(0);
    ASSERT_EQ(net.n, 1);
    const ORVANETBKPCONF *n = net.At<ORVANETBKPCONF>(0);
    EXPECT_EQ(n->lastStatus, -1);
    EXPECT_EQ(n->ssh, 0);
    EXPECT_EQ(n->compression, 0);
    EXPECT_EQ(n->blockBkp, 0);
    EXPECT_EQ(n->incrBkp, 0);
    EXPECT_EQ(n->metadataBkp, 1);
    EXPECT_EQ(n->eaBkp, 1);
    EXPECT_EQ(n->serverType, 1);
    EXPECT_EQ(n->dataVersion, 1);
    EXPECT_EQ(n->maxConfVersion, 1);
    EXPECT_EQ(n->bandwidthLimit, 0);
    EXPECT_EQ(n->bandwidthLimitOn, 0);
    EXPECT_STREQ(n->szName, "n");
    EXPECT_STREQ(n->szDestDir, "box7_0200000ABCDE");
    EXPECT_STREQ(n->szTaskId, "box7_0200000ABCDE_0");
    for (const char *sz : {n->szServer, n->szServerIP, n->szUser, n->szPass, n->szLastTime, n->szModule, n->szPass2,
                           n->szFolders, n->szApps, n->szPass2Plain, n->szLastUser}) {
        EXPECT_STREQ(sz, "");
    }

    Jobs s3(2);
    ASSERT_EQ(s3.n, 1);
    const ORVANETBKPS3CONF *s = s3.At<ORVANETBKPS3CONF>(0);
    EXPECT_EQ(s->lastStatus, -1);
    EXPECT_EQ(s->ssh, 0);
    EXPECT_EQ(s->incrBkp, 0);
    EXPECT_EQ(s->metadataBkp, 1);
    EXPECT_EQ(s->eaBkp, 1);
    EXPECT_EQ(s->rrs, 0);
    EXPECT_EQ(s->maxConfVersion, 1);
    EXPECT_STREQ(s->szName, "s");
    EXPECT_STREQ(s->szDestDir, "box7_0200000ABCDE");
    EXPECT_STREQ(s->szTaskId, "box7_0200000ABCDE_0");
    for (const char *sz : {s->szAccessKey, s->szSecretKey, s->szLastTime, s->szBucket, s->szFolders, s->szApps}) {
        EXPECT_STREQ(sz, "");
    }

    Jobs local(1);
    ASSERT_EQ(local.n, 1);
    const ORVALOCALBKPCONF *l = local.At<ORVALOCALBKPCONF>(0);
    EXPECT_EQ(l->destType, -1);
    EXPECT_EQ(l->incrBkp, 0);
    EXPECT_EQ(l->metadataBkp, 1);
    EXPECT_EQ(l->eaBkp, 1);
    EXPECT_EQ(l->maxConfVersion, 1);
    EXPECT_STREQ(l->szName, "l");
    EXPECT_STREQ(l->szDestDir, "LocalBackup");
    EXPECT_STREQ(l->szTaskId, "box7_0200000ABCDE_0");
    for (const char *sz : {l->szDestId, l->szDestShare, l->szFolders, l->szApps, l->szLastTime, l->szLastResult}) {
        EXPECT_STREQ(sz, "");
    }
}

// Pins how text becomes numbers. Integers allow leading blanks, stop at the first non-digit, so "
// 12abc" is 12, give 0 without digits, and clamp to the int range instead of wrapping. The two
// compression keys fill one field, and data_compression wins whichever comes first in the file.
TEST(BkpConfRead, ValuesOfNetworkJobs)
{
    LayHost();
    const struct {
        const char *szLines;
        // The bandwidth rows pack two fields into one int, flag times 100000 plus limit: 512 gives
        // 100512. The flag depends on the text and not the number, since "0" and an empty value
        // leave it off while "00" turns it on with limit 0, giving 100000.
        std::function<int(const ORVANETBKPCONF *)> field;
        int expected;
    } cases[] = {
        {"", [](const ORVANETBKPCONF *p) { return p->bandwidthLimitOn * 100000 + p->bandwidthLimit; }, 0},
        {"bandwidthlimit=0\n", [](const ORVANETBKPCONF *p) { return p->bandwidthLimitOn * 100000 + p->bandwidthLimit; }, 0},
        {"bandwidthlimit=\n", [](const ORVANETBKPCONF *p) { return p->bandwidthLimitOn * 100000 + p->bandwidthLimit; }, 0},
        {"bandwidthlimit=00\n", [](const ORVANETBKPCONF *p) { return p->bandwidthLimitOn * 100000 + p->bandwidthLimit; }, 100000},
        {"bandwidthlimit=512\n", [](const ORVANETBKPCONF *p) { return p->bandwidthLimitOn * 100000 + p->bandwidthLimit; }, 100512},
        {"data_version=qor_3_1\n", [](const ORVANETBKPCONF *p) { return p->dataVersion; }, 2},
        {"data_version=qor_3_0\n", [](const ORVANETBKPCONF *p) { return p->dataVersion; }, 1},
        {"data_version=other\n", [](const ORVANETBKPCONF *p) { return p->dataVersion; }, 1},
        {"server_type= 12abc\n", [](const ORVANETBKPCONF *p) { return p->serverType; }, 12},
        {"server_type=-1\n", [](const ORVANETBKPCONF *p) { return p->serverType; }, -1},
        {"server_type=x\n", [](const ORVANETBKPCONF *p) { return p->serverType; }, 0},
        {"server_type=99999999999\n", [](const ORVANETBKPCONF *p) { return p->serverType; }, 2147483647},
        {"server_type=-99999999999\n", [](const ORVANETBKPCONF *p) { return p->serverType; }, -2147483647 - 1},
        {"compression=1\n", [](const ORVANETBKPCONF *p) { return p->compression; }, 1},
        {"data_compression=1\n", [](const ORVANETBKPCONF *p) { return p->compression; }, 1},
        {"compression=1\ndata_compression=0\n", [](const ORVANETBKPCONF *p) { return p->compression; }, 0},
        {"data_compression=2\ncompression=1\n", [](const ORVANETBKPCONF *p) { return p->compression; }, 2},
    };
    for (const auto &c : cases) {
        WriteFile(kNetConf, std::string("[j]\n") + c.szLines);
        Jobs jobs(0);
        ASSERT_EQ(jobs.n, 1) << c.szLines;
        EXPECT_EQ(c.field(jobs.At<ORVANETBKPCONF>(0)), c.expected) << c.szLines;
    }
}

// The match is exact and case-sensitive, so "USB" is as unknown as an empty value. Both give -1,
// the same as a job with no dest_type line, and the job is still read.
TEST(BkpConfRead, DestinationTypesOfLocalJobs)
{
    LayHost();
    const struct {
        const char *szLine;
        int expected;
    } cases[] = {
        {"dest_type=internal\n", 0}, {"dest_type=usb\n", 1},      {"dest_type=esata\n", 2},
        {"dest_type=usbbkp\n", 3},   {"dest_type=esatabkp\n", 4}, {"dest_type=USB\n", -1},
        {"dest_type=\n", -1},        {"", -1},
    };
    for (const auto &c : cases) {
        WriteFile(kLocalConf, std::string("[j]\n") + c.szLine);
        Jobs jobs(1);
        ASSERT_EQ(jobs.n, 1);
        EXPECT_EQ(jobs.At<ORVALOCALBKPCONF>(0)->destType, c.expected) << c.szLine;
    }
}

// The record keeps the stored text unchanged in szPass2 and the decoded one in szPass2Plain. A
// value that is not base64 does not fail the read: its raw bytes are unscrambled instead. As the
// scrambler undoes itself, Scramble supplies the expected text for that case.
TEST(BkpConfRead, SecondPasswordIsDecoded)
{
    LayHost();
    const std::string notBase64 = "not base64!";
    const struct {
        std::string stored;
        std::string plain;
    } cases[] = {
        {StoredSecret("pw"), "pw"},                       // padding "=="
        {StoredSecret("pw1"), "pw1"},                     // no padding
        {StoredSecret("Pässwörd 12"), "Pässwörd 12"},     // padding "="
        {notBase64, Scramble(notBase64)},                 // its own bytes unscrambled
        {"", ""},
    };
    size_t mark = SyslogMark();
    for (const auto &c : cases) {
        WriteFile(kNetConf, "[j]\nserver_pass2=\"" + c.stored + "\"\n");
        Jobs jobs(0);
        ASSERT_EQ(jobs.n, 1);
        const ORVANETBKPCONF *p = jobs.At<ORVANETBKPCONF>(0);
        EXPECT_EQ(p->szPass2, c.stored);
        // The scrambled bytes may hold a NUL: the text ends there.
        EXPECT_STREQ(p->szPass2Plain, c.plain.c_str()) << c.stored;
    }
    EXPECT_EQ(NetBkpIPassDecode(nullptr), nullptr);
    for (const std::string &text : SyslogTextsSince(mark)) {
        for (const auto &c : cases) {
            // Neither form of a password may reach the log. Very short texts are left out because
            // an empty string is found in every message and "pw" could turn up in one by chance.
            if (c.plain.size() > 2) {
                EXPECT_EQ(text.find(c.stored), std::string::npos) << text;
                EXPECT_EQ(text.find(c.plain), std::string::npos) << text;
            }
        }
    }
}

// The identifier is the host name up to its first dot, an underscore, and the card address in
// capitals without colons.
TEST(BkpConfHostMac, IdentifierAndItsFailures)
{
    LayHost();
    char szBuf[ORVA_BKP_HOSTMAC_SIZE];
    ASSERT_EQ(ORVABkpCreateHostMac(szBuf, sizeof(szBuf)), 0);
    EXPECT_STREQ(szBuf, "box7_0200000ABCDE");
    char szShort[12];
    memset(szShort, 'Z', sizeof(szShort));
    // The stated size is 10 although the array has 12 bytes. Nine characters and the NUL fill
    // indexes 0 to 9, so index 10 must still hold 'Z'. A cut identifier is reported as success, so
    // callers need a buffer of ORVA_BKP_HOSTMAC_SIZE to get it whole.
    ASSERT_EQ(ORVABkpCreateHostMac(szShort, 10), 0);
    EXPECT_STREQ(szShort, "box7_0200");
    EXPECT_EQ(szShort[10], 'Z');

    // Comes last because the host has no usable name from here on.
    ASSERT_EQ(sethostname("", 0), 0);
    size_t mark = SyslogMark();
    EXPECT_EQ(ORVABkpCreateHostMac(szBuf, sizeof(szBuf)), -1);
    EXPECT_TRUE(SyslogHas(mark, "bkp_create_host_mac:<digits> ORVALnxGetHostname() failed!! orvaerr=[0x<any>]"));
}

// Filling in a record's defaults needs the host identifier, so without a network card even a
// well-formed job cannot be read. The failure is logged by the allocator and again by the reader,
// and the caller gets -1 and a null array, not an empty list.
TEST(BkpConfHostMac, NoInterfaceFailsEveryRead)
{
    nettest::PrivateNetwork();
    const char szHost[] = "box7";
    ASSERT_EQ(sethostname(szHost, sizeof(szHost) - 1), 0);
    char szBuf[ORVA_BKP_HOSTMAC_SIZE];
    size_t mark = SyslogMark();
    EXPECT_EQ(ORVABkpCreateHostMac(szBuf, sizeof(szBuf)), -1);
    EXPECT_TRUE(SyslogHas(mark, "bkp_create_host_mac:<digits> ORVANetGetCard1() failed!! orvaerr=[0x<any>]"));

    WriteFile(kNetConf, "[a]\nbkp_server=x\n");
    mark = SyslogMark();
    void **pp = reinterpret_cast<void **>(1);
    EXPECT_EQ(ORVABackupConfGetAll(&pp, 0), -1);
    EXPECT_EQ(pp, nullptr);
    EXPECT_TRUE(SyslogHas(mark, "netbkp_conf_alloc:<digits> ORVABkpCreateHostMac() failed."));
    EXPECT_TRUE(SyslogHas(mark, "backup_i_conf_read:<digits> ORVANetBkpConfAlloc() failed!! szCurSetName=[a], idx=[0], "
                                "errno=[0x<any>]"));
}

// The kind decides how the records are released, so an unknown one is logged and leaves both the
// records and the array alone. The caller still owns them and must free them with the right kind.
TEST(BkpConfFree, UnknownKindFreesNothing)
{
    LayHost();
    WriteFile(kS3Conf, "[a]\nsecretkey=k\n[b]\n");
    void **pp = nullptr;
    ASSERT_EQ(ORVABackupConfGetAll(&pp, 2), 2);
    size_t mark = SyslogMark();
    ORVABackupConfFreeAll(pp, 2, 7);
    EXPECT_TRUE(SyslogHas(mark, "backup_conf_free_all:<digits> Failed to free backup conf struct due to bad backup "
                                "type [7]!"));
    // Still whole: readable, then freed with its kind (LSan finds a leak or
    // ASan a second free otherwise).
    EXPECT_STREQ(static_cast<ORVANETBKPS3CONF *>(pp[0])->szSecretKey, "k");
    EXPECT_STREQ(static_cast<ORVANETBKPS3CONF *>(pp[1])->szName, "b");
    ORVABackupConfFreeAll(pp, 2, 2);
    // A null array is accepted even with a count above 0.
    ORVABackupConfFreeAll(nullptr, 2, 2);
}

// Separates a file that is absent, which counts as 0 sections, from one that cannot be opened,
// which is an error.
TEST(BkpConfRead, SectionCount)
{
    OLIBCErrSet(0);
    EXPECT_EQ(ORVABackupConfSectionCount(nullptr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_EQ(ORVABackupConfSectionCount("/etc/none.conf"), 0);
    // Counted are [a], [c] with its trailing blanks, and [f] without a final newline, which makes
    // 3. A leading blank, text after the bracket or a '#' in front rules out the others.
    WriteFile("/etc/x.conf", "a=1\n[a]\n [b]\n[c] \t\n[d]x\n#[e]\n[f]");
    EXPECT_EQ(ORVABackupConfSectionCount("/etc/x.conf"), 3);
    // The file exists and has sections, so the injected EACCES alone turns the answer from 3 into
    // -1.
    FaultAdd(FK_OP_OPEN, "/etc/x.conf", 1, EACCES);
    OLIBCErrSet(0);
    EXPECT_EQ(ORVABackupConfSectionCount("/etc/x.conf"), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0900u);
    FaultClearAll();
}
