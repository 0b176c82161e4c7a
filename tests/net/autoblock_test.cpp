// Auto-block list: settings, the record passes, the addition of an address
// with its event and notification, the list's open-and-lock.
#include <errno.h>
#include <fcntl.h>
#include <glob.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "autoblock_list.h"
#include "mail_fixture.h"
#include "orva/autoblock.h"
#include "orva/base.h"
#include "orva/notify.h"
#include "orva/sms.h"
#include "sandbox/clock_harness.h"
#include "sandbox/harness.h"
#include "sandbox/rename_probe_harness.h"
#include "sandbox/lock_harness.h"
#include "sandbox/service_harness.h"
#include "sandbox/sleep_harness.h"

using namespace orvatest;
using abtest::kList;
using abtest::Rec;

namespace {

constexpr uint32_t kNow = 1709629507;  // 2024-03-05 09:05:07 UTC

void Settings(const std::string &autoblock)
{
    WriteFile("/etc/orvainfo.conf", "language=\"enu\"\n" + autoblock);
}

std::vector<std::string> TempFilesLeft()
{
    std::vector<std::string> out;
    glob_t g;
    if (glob("/etc/orvaIPs.deny?*", 0, nullptr, &g) == 0) {
        for (size_t i = 0; i < g.gl_pathc; ++i) {
            out.emplace_back(g.gl_pathv[i]);
        }
    }
    globfree(&g);
    return out;
}

// A process that holds the list's lock until it is told to let go (the pipe
// closes) or ms pass.
class Holder {
public:
    Holder(const char *szPath, int lockOp, int ms)
    {
        int rgReady[2];
        EXPECT_EQ(0, pipe(rgReady));
        EXPECT_EQ(0, pipe(m_rgRelease));
        m_pid = fork();
        if (m_pid == 0) {
            close(rgReady[0]);
            close(m_rgRelease[1]);
            int fd = open(szPath, O_RDONLY);
            if (fd < 0 || flock(fd, lockOp) != 0) {
                _exit(1);
            }
            (void)!write(rgReady[1], "r", 1);
            struct timeval tv = {ms / 1000, (ms % 1000) * 1000};
            fd_set set;
            FD_ZERO(&set);
            FD_SET(m_rgRelease[0], &set);
            select(m_rgRelease[0] + 1, &set, nullptr, nullptr, ms < 0 ? nullptr : &tv);
            _exit(0);
        }
        close(rgReady[1]);
        close(m_rgRelease[0]);
        char c;
        EXPECT_EQ(1, read(rgReady[0], &c, 1));
        close(rgReady[0]);
    }
    ~Holder()
    {
        close(m_rgRelease[1]);
        int ws;
        waitpid(m_pid, &ws, 0);
    }

private:
    pid_t m_pid;
    int m_rgRelease[2];
};

// ---- settings -----------------------------------------------------------

TEST(AutoBlockConf, ValuesAboveTheirBoundsReadAsTheBound)
{
    const struct {
        const char *text;
        int attempts, attemptMin, expiredDay;
    } cases[] = {
        {"autoblock_attempts=\"12345\"\nautoblock_attempt_min=\"10000000\"\nautoblock_expriedday=\"10000\"\n", 9999,
         9999999, 9999},
        {"autoblock_attempts=\"-1\"\nautoblock_attempt_min=\"30\"\n", 9999, 30, 0},
        {"autoblock_attempts=\"9999\"\nautoblock_attempt_min=\"9999999\"\nautoblock_expriedday=\"7\"\n", 9999,
         9999999, 7},
        {"", 0, 0, 0},
    };
    for (const auto &c : cases) {
        Settings(c.text);
        ORVAAUTOBLOCKCONF conf = {-5, -5, -5};
        ASSERT_EQ(0, ORVAAutoBlockConfGet(&conf)) << c.text;
        EXPECT_EQ(c.attempts, conf.nAttempts) << c.text;
        EXPECT_EQ(c.attemptMin, conf.nAttemptMin) << c.text;
        EXPECT_EQ(c.expiredDay, conf.nExpiredDay) << c.text;
    }
    EXPECT_EQ(-1, ORVAAutoBlockConfGet(nullptr));
    EXPECT_EQ(0x0D00u, OLIBCErrGet());
}

class ConfSet : public ::testing::Test {
protected:
    static constexpr const char *kText = "runftpd=\"yes\"\nautoblock_attempts=\"5\"\n# keep\n"
                                         "autoblock_attempt_min=\"30\"\nautoblock_expriedday=\"1\"\n";
    void SetUp() override
    {
        InstallServiceStandIns();
        WriteFile("/etc/orvainfo.conf", kText);
        // An old time, so that a rewrite within the same second shows.
        struct timespec rgTimes[2] = {{1000000000, 0}, {1000000000, 0}};
        ASSERT_EQ(0, utimensat(AT_FDCWD, "/etc/orvainfo.conf", rgTimes, 0));
        ASSERT_EQ(0, stat("/etc/orvainfo.conf", &m_before));
    }
    struct stat m_before;
};

TEST_F(ConfSet, EqualValuesRewriteNothingButStillReloadFtp)
{
    ORVAAUTOBLOCKCONF conf = {5, 30, 1};
    EXPECT_EQ(0, ORVAAutoBlockConfSet(&conf));
    struct stat st;
    ASSERT_EQ(0, stat("/etc/orvainfo.conf", &st));
    EXPECT_EQ(m_before.st_ino, st.st_ino);
    EXPECT_EQ(m_before.st_mtim.tv_sec, st.st_mtim.tv_sec);
    EXPECT_EQ(std::vector<std::string>{"killall -HUP ftpd"}, ServiceJournal());
}

TEST_F(ConfSet, ChangedValueRewritesThatKeyOnly)
{
    ORVAAUTOBLOCKCONF conf = {5, 60, 1};
    EXPECT_EQ(0, ORVAAutoBlockConfSet(&conf));
    EXPECT_EQ("runftpd=\"yes\"\nautoblock_attempts=\"5\"\n# keep\nautoblock_attempt_min=\"60\"\n"
              "autoblock_expriedday=\"1\"\n",
              ReadFile("/etc/orvainfo.conf"));
    EXPECT_EQ(std::vector<std::string>{"killall -HUP ftpd"}, ServiceJournal());
    // Keys not yet in the file are added.
    WriteFile("/etc/orvainfo.conf", "runftpd=\"no\"\n");
    conf = {3, 0, 7};
    EXPECT_EQ(0, ORVAAutoBlockConfSet(&conf));
    EXPECT_EQ(0, ORVAAutoBlockConfGet(&conf));
    EXPECT_EQ(3, conf.nAttempts);
    EXPECT_EQ(0, conf.nAttemptMin);
    EXPECT_EQ(7, conf.nExpiredDay);
    std::string text = ReadFile("/etc/orvainfo.conf");
    EXPECT_NE(std::string::npos, text.find("autoblock_attempts=\"3\"\n"));
    EXPECT_EQ(std::string::npos, text.find("autoblock_attempt_min"));
}

TEST_F(ConfSet, SettingsLockedElsewhere)
{
    LockHolder holder("lock_orvainfo", LOCK_EX);
    ORVAAUTOBLOCKCONF conf = {9, 9, 9};
    size_t m = SyslogMark();
    // The 5 seconds counted in retries whose sleeps are skipped.
    SleepSwitch(true, true);
    EXPECT_EQ(-1, ORVAAutoBlockConfSet(&conf));
    const uint64_t waitedMs = SkippedMs();
    SleepSwitch(false);
    holder.Release();
    EXPECT_EQ(5000u, waitedMs);
    EXPECT_TRUE(SyslogHas(m, "autoblock_conf_set:<digits> OLIBCFileLock() failed!! file=[/etc/orvainfo.conf], "
                             "orvaerr=[0x0400]"));
    EXPECT_EQ(kText, ReadFile("/etc/orvainfo.conf"));
    EXPECT_EQ(std::vector<std::string>{}, ServiceJournal());
    EXPECT_EQ(-1, ORVAAutoBlockConfSet(nullptr));
    EXPECT_EQ(0x0D00u, OLIBCErrGet());
}

// ---- record passes --------------------------------------------------------

// 8194 records (two whole windows and two records) and a partial record.
class Passes : public ::testing::Test {
protected:
    static constexpr int kRecords = 180224 / 44 * 2 + 2;
    void SetUp() override
    {
        for (int i = 0; i < kRecords; i++) {
            m_recs.push_back({kNow - 10, Ip(i)});
        }
        m_recs[5].ip = "10.9.9.9";
        m_recs[kRecords - 1].ip = "10.9.9.9";
        m_bytes = abtest::ListBytes(m_recs) + std::string(20, 'x');
        ASSERT_EQ(180224u * 2 + 88 + 20, m_bytes.size());
        WriteFile(kList, m_bytes);
    }
    static std::string Ip(int i) { return "10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256); }
    AUTOBLOCK_MMAP_CTX Ctx(int mode)
    {
        AUTOBLOCK_MMAP_CTX ctx = {};
        ctx.prot = PROT_READ;
        ctx.flags = MAP_SHARED;
        ctx.mode = mode;
        ctx.lockOp = LOCK_SH | LOCK_NB;
        ctx.openFlags = O_RDONLY;
        ctx.cbFile = static_cast<int32_t>(m_bytes.size());
        ctx.tNow = kNow;
        ctx.szPath = kList;
        return ctx;
    }
    std::vector<Rec> m_recs;
    std::string m_bytes;
};

struct Seen {
    std::vector<std::string> ips;
    size_t stopAt = 0;
};

int Record(int, AUTOBLOCK_DENY_REC *pRec, void *pArg)
{
    auto *pSeen = static_cast<Seen *>(pArg);
    pSeen->ips.emplace_back(pRec->szIp, strnlen(pRec->szIp, 40));
    return pSeen->ips.size() == pSeen->stopAt ? 1 : 0;
}

TEST_F(Passes, CallbackVisitsWholeRecordsFromTheStart)
{
    const struct {
        int32_t cbStart;
        size_t stopAt;
        int ret;
        size_t count;
        int first;
    } cases[] = {
        {0, 0, 0, kRecords, 0},
        {0, 4100, 1, 4100, 0},
        {180224, 0, 0, kRecords - 4096, 4096},          // the first window is not visited
        {180224 + 45, 0, 0, kRecords - 4097, 4097},     // a record ending at the start is skipped
        {180224 * 2 + 44, 0, 0, 1, kRecords - 1},
        {180224 * 3, 0, 0, 0, 0},
    };
    for (const auto &c : cases) {
        AUTOBLOCK_MMAP_CTX ctx = Ctx(AUTOBLOCK_PASS_CALLBACK);
        ctx.cbStart = c.cbStart;
        ctx.pfnRecord = Record;
        Seen seen;
        seen.stopAt = c.stopAt;
        EXPECT_EQ(c.ret, AutoBlockIMmapProcess(&ctx, -1, &seen)) << c.cbStart;
        ASSERT_EQ(c.count, seen.ips.size()) << c.cbStart;
        if (c.count > 0) {
            EXPECT_EQ(m_recs[c.first].ip, seen.ips[0]) << c.cbStart;
        }
    }
    // A size taken before the list shrank is walked to the real end only.
    WriteFile(kList, m_bytes.substr(0, 44 * 3));
    AUTOBLOCK_MMAP_CTX ctx = Ctx(AUTOBLOCK_PASS_CALLBACK);
    ctx.pfnRecord = Record;
    Seen seen;
    EXPECT_EQ(0, AutoBlockIMmapProcess(&ctx, -1, &seen));
    EXPECT_EQ(3u, seen.ips.size());
}

TEST_F(Passes, FindReachesTheThirdWindow)
{
    AUTOBLOCK_MMAP_CTX ctx = Ctx(AUTOBLOCK_PASS_FIND);
    std::string last = Ip(kRecords - 2);
    EXPECT_EQ(1, AutoBlockIMmapProcess(&ctx, -1, const_cast<char *>(last.c_str())));
    EXPECT_EQ(0, AutoBlockIMmapProcess(&ctx, -1, const_cast<char *>("10.0.0")));
    // Expired records are not found.
    ctx.tExpire = 5;
    EXPECT_EQ(0, AutoBlockIMmapProcess(&ctx, -1, const_cast<char *>(last.c_str())));
}

// Every search sees the list as it is now: replaced by another process
// (same size), changed in place, cut short below the size given, grown.
TEST_F(Passes, SearchesSeeTheListAsItIsNow)
{
    AUTOBLOCK_MMAP_CTX ctx = Ctx(AUTOBLOCK_PASS_FIND);
    char *szIp = const_cast<char *>("10.9.9.9");
    ASSERT_EQ(1, AutoBlockIMmapProcess(&ctx, -1, szIp));

    std::vector<Rec> other = m_recs;
    other[5].ip = "10.9.9.7";
    other[kRecords - 1].ip = "10.9.9.7";
    pid_t pid = fork();
    if (pid == 0) {
        WriteFile("/etc/orvaIPs.deny.new", abtest::ListBytes(other) + std::string(20, 'x'), 0644);
        _exit(rename("/etc/orvaIPs.deny.new", kList) == 0 ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    ASSERT_EQ(0, status);
    EXPECT_EQ(0, AutoBlockIMmapProcess(&ctx, -1, szIp));
    EXPECT_EQ(1, AutoBlockIMmapProcess(&ctx, -1, const_cast<char *>("10.9.9.7")));
    ASSERT_EQ(m_bytes.size(), ReadFile(kList).size());

    // The same file, size and time: only the record changed.
    struct stat st;
    ASSERT_EQ(0, stat(kList, &st));
    int fd = open(kList, O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(44, pwrite(fd, abtest::Bytes(kNow - 10, "10.9.9.9").data(), 44, 44 * (kRecords - 1)));
    close(fd);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(0, utimensat(AT_FDCWD, kList, times, 0));
    EXPECT_EQ(1, AutoBlockIMmapProcess(&ctx, -1, szIp));

    // Cut before that record, searched with the old size.
    ASSERT_EQ(0, truncate(kList, 44 * (kRecords - 1) + 20));
    EXPECT_EQ(0, AutoBlockIMmapProcess(&ctx, -1, szIp));
    EXPECT_EQ(1, AutoBlockIMmapProcess(&ctx, -1, const_cast<char *>("10.9.9.7")));

    // Grown by the record: found with the new size, not within the old one.
    WriteFile(kList, abtest::ListBytes(other) + abtest::Bytes(kNow - 10, "10.9.9.9"));
    EXPECT_EQ(0, AutoBlockIMmapProcess(&ctx, -1, szIp));
    ctx.cbFile += 44;
    EXPECT_EQ(1, AutoBlockIMmapProcess(&ctx, -1, szIp));
}

// A record function may search another list while its own walk goes on.
TEST_F(Passes, SearchFromARecordFunction)
{
    abtest::Lay({{kNow - 10, "10.0.1.7"}}, "/tmp/other.deny");
    struct Nested {
        std::vector<std::string> ips;
        int nFound = 0;
    } nested;
    AUTOBLOCK_MMAP_CTX ctx = Ctx(AUTOBLOCK_PASS_CALLBACK);
    ctx.pfnRecord = [](int, AUTOBLOCK_DENY_REC *pRec, void *pArg) {
        auto *pNested = static_cast<Nested *>(pArg);
        AUTOBLOCK_MMAP_CTX find = {};
        find.prot = PROT_READ;
        find.flags = MAP_SHARED;
        find.mode = AUTOBLOCK_PASS_FIND;
        find.lockOp = LOCK_SH | LOCK_NB;
        find.openFlags = O_RDONLY;
        find.cbFile = 44;
        find.szPath = "/tmp/other.deny";
        std::string ip(pRec->szIp, strnlen(pRec->szIp, 40));
        // Every 64th record, both windows, "10.0.1.7" (the 264th) among them:
        // a search on each of the 8,194 records would take a minute.
        if (pNested->ips.size() % 64 == 7) {
            pNested->nFound += AutoBlockIMmapProcess(&find, -1, ip.data());
        }
        pNested->ips.push_back(ip);
        return 0;
    };
    EXPECT_EQ(0, AutoBlockIMmapProcess(&ctx, -1, &nested));
    std::vector<std::string> expected;
    for (const Rec &r : m_recs) {
        expected.push_back(r.ip);
    }
    EXPECT_TRUE(expected == nested.ips);
    EXPECT_EQ(1, nested.nFound);
}

// A read that gives part of a window is read on; a failed one fails the pass.
TEST_F(Passes, ShortAndFailedReads)
{
    AUTOBLOCK_MMAP_CTX ctx = Ctx(AUTOBLOCK_PASS_FIND);
    std::string last = Ip(4095);
    FaultAdd(FK_OP_READ, kList, 1, FK_ERR_SHORT_HALF);
    EXPECT_EQ(1, AutoBlockIMmapProcess(&ctx, -1, const_cast<char *>(last.c_str())));
    FaultClearAll();
    FaultAdd(FK_OP_READ, kList, 2, EIO);
    size_t m = SyslogMark();
    EXPECT_EQ(-1, AutoBlockIMmapProcess(&ctx, -1, const_cast<char *>("10.9.9.8")));
    EXPECT_EQ(0x3D00u, OLIBCErrGet());
    EXPECT_TRUE(SyslogHas(m, "autoblock_walk:<digits> pread() failed!! errno=[5/Input/output error]"));
    FaultClearAll();
}

TEST_F(Passes, ClearInPlace)
{
    AUTOBLOCK_MMAP_CTX ctx = Ctx(AUTOBLOCK_PASS_CLEAR);
    ctx.prot = PROT_READ | PROT_WRITE;
    ctx.lockOp = LOCK_EX | LOCK_NB;
    ctx.openFlags = O_RDWR;
    struct stat stBefore;
    ASSERT_EQ(0, stat(kList, &stBefore));
    EXPECT_EQ(0, AutoBlockIMmapProcess(&ctx, -1, const_cast<char *>("10.9.9.9")));
    std::string expected = m_bytes;
    expected.replace(5 * 44, 44, std::string(44, '\0'));
    expected.replace((kRecords - 1) * 44, 44, std::string(44, '\0'));
    EXPECT_TRUE(expected == ReadFile(kList));
    struct stat stAfter;
    ASSERT_EQ(0, stat(kList, &stAfter));
    EXPECT_EQ(stBefore.st_ino, stAfter.st_ino);
}

TEST_F(Passes, CopiesLeaveOutTheAddresses)
{
    WriteFile("/tmp/out", "");
    int fdOut = open("/tmp/out", O_WRONLY | O_APPEND);
    ASSERT_GE(fdOut, 0);
    std::string a = Ip(0), b = Ip(kRecords - 2);
    const char *rgszIps[] = {a.c_str(), "10.9.9.9", b.c_str(), nullptr};
    AUTOBLOCK_MMAP_CTX ctx = Ctx(AUTOBLOCK_PASS_COPY_ALL);
    EXPECT_EQ(0, AutoBlockIMmapProcess(&ctx, fdOut, rgszIps));
    std::vector<Rec> expected;
    for (const Rec &r : m_recs) {
        if (r.ip != a && r.ip != b && r.ip != "10.9.9.9") {
            expected.push_back(r);
        }
    }
    EXPECT_TRUE(expected == abtest::Read("/tmp/out"));
    EXPECT_EQ(expected.size() * 44, ReadFile("/tmp/out").size());

    // Pass 1: 0 when the address was listed, 1 when not.
    ASSERT_EQ(0, ftruncate(fdOut, 0));
    ctx = Ctx(AUTOBLOCK_PASS_COPY);
    EXPECT_EQ(0, AutoBlockIMmapProcess(&ctx, fdOut, const_cast<char *>("10.9.9.9")));
    EXPECT_EQ((kRecords - 2) * 44u, ReadFile("/tmp/out").size());
    ASSERT_EQ(0, ftruncate(fdOut, 0));
    EXPECT_EQ(1, AutoBlockIMmapProcess(&ctx, fdOut, const_cast<char *>("10.9.9.8")));
    EXPECT_TRUE(abtest::ListBytes(m_recs) == ReadFile("/tmp/out"));
    // A record that cannot be written fails the pass.
    ASSERT_EQ(0, ftruncate(fdOut, 0));
    FaultAdd(FK_OP_WRITE, "/tmp/out", 2, ENOSPC);
    EXPECT_EQ(-1, AutoBlockIMmapProcess(&ctx, fdOut, const_cast<char *>("10.9.9.8")));
    EXPECT_EQ(0x2900u, OLIBCErrGet());
    FaultClearAll();
    close(fdOut);
}

TEST_F(Passes, BadRequestsTakeNoLock)
{
    Holder holder(kList, LOCK_EX, -1);
    int fdOut = open("/dev/null", O_WRONLY);
    const struct {
        const char *name;
        int mode;
        int32_t cbFile;
        int prot;
        bool fArg, fOut, fFn;
    } cases[] = {
        {"mode 5", 5, 100, PROT_READ, true, true, true},
        {"mode -1", -1, 100, PROT_READ, true, true, true},
        {"cbFile 0", AUTOBLOCK_PASS_FIND, 0, PROT_READ, true, true, true},
        {"cbFile -44", AUTOBLOCK_PASS_FIND, -44, PROT_READ, true, true, true},
        {"find without address", AUTOBLOCK_PASS_FIND, 100, PROT_READ, false, true, true},
        {"copy without output", AUTOBLOCK_PASS_COPY, 100, PROT_READ, true, false, true},
        {"copy all without list", AUTOBLOCK_PASS_COPY_ALL, 100, PROT_READ, false, true, true},
        {"callback without function", AUTOBLOCK_PASS_CALLBACK, 100, PROT_READ, true, true, false},
        {"clear through a read-only mapping", AUTOBLOCK_PASS_CLEAR, 100, PROT_READ, true, true, true},
        {"no read access", AUTOBLOCK_PASS_FIND, 100, PROT_NONE, true, true, true},
    };
    for (const auto &c : cases) {
        AUTOBLOCK_MMAP_CTX ctx = Ctx(c.mode);
        ctx.cbFile = c.cbFile;
        ctx.prot = c.prot;
        ctx.pfnRecord = c.fFn ? Record : nullptr;
        Seen seen;
        size_t m = SyslogMark();
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(-1, AutoBlockIMmapProcess(&ctx, c.fOut ? fdOut : -1, c.fArg ? &seen : nullptr)) << c.name;
        EXPECT_EQ(0x0D00u, OLIBCErrGet()) << c.name;
        EXPECT_TRUE(SyslogHas(m, "autoblock_i_mmap_process:<digits> Bad parameters")) << c.name;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500)) << c.name;
    }
    EXPECT_EQ(-1, AutoBlockIMmapProcess(nullptr, fdOut, nullptr));
    EXPECT_EQ(0x0D00u, OLIBCErrGet());
    close(fdOut);
}

// ---- open and lock --------------------------------------------------------

TEST(AutoBlockFileOpen, BusyListIsRetriedOnceASecond)
{
    WriteFile(kList, "");
    auto start = std::chrono::steady_clock::now();
    {
        Holder holder(kList, LOCK_EX, 1500);
        int fd = ORVAAutoBlockFileOpen(kList, O_RDONLY, LOCK_EX | LOCK_NB);
        EXPECT_GE(fd, 0);
        ORVAAutoBlockFileClose(fd);
    }
    // Attempts at 0, 1 and 2 seconds: the third one wins.
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(1900));
    EXPECT_LT(took, std::chrono::milliseconds(2900));
}

TEST(AutoBlockFileOpen, MissingFileAndBadArgumentsFailAtOnce)
{
    const struct {
        const char *path;
        int flags, op;
        uint32_t code;
    } cases[] = {
        {kList, O_RDONLY, LOCK_SH, 0x0700},
        {nullptr, O_RDONLY, LOCK_SH, 0x0D00},
        {"/tmp/x", -1, LOCK_SH, 0x0D00},
        {"/tmp/x", O_RDONLY, -1, 0x0D00},
        {"/tmp/x", O_RDONLY, LOCK_NB, 0x0D00},  // no operation
        {"/tmp/x", O_RDONLY, LOCK_UN, 0x0D00},
    };
    WriteFile("/tmp/x", "");
    for (const auto &c : cases) {
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(-1, ORVAAutoBlockFileOpen(c.path, c.flags, c.op));
        EXPECT_EQ(c.code, OLIBCErrGet());
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    }
    // A new file is made 0666 and the caller's mask stays.
    mode_t old = umask(022);
    int fd = ORVAAutoBlockFileOpen("/tmp/new", O_RDWR | O_CREAT, LOCK_EX);
    EXPECT_GE(fd, 0);
    ORVAAutoBlockFileClose(fd);
    EXPECT_EQ(022u, umask(old));
    EXPECT_EQ(0666u, FileMode("/tmp/new"));
}

TEST(AutoBlockFileOpen, ThirtyAttemptsThenBusy)
{
    WriteFile(kList, "");
    Holder holder(kList, LOCK_SH, -1);
    SleepSwitch(true);
    size_t m = SyslogMark();
    EXPECT_EQ(-1, ORVAAutoBlockFileOpen(kList, O_RDONLY, LOCK_EX | LOCK_NB));
    EXPECT_EQ(0x0400u, OLIBCErrGet());
    std::vector<SkippedSleep> sleeps = SkippedSleeps();
    SleepSwitch(false);
    // 30 attempts: a pause of a second between each two.
    ASSERT_EQ(29u, sleeps.size());
    for (const SkippedSleep &s : sleeps) {
        EXPECT_EQ(getpid(), s.pid);
        EXPECT_EQ(1000u, s.ms);
    }
    std::vector<std::string> lines;
    for (const std::string &text : SyslogTextsSince(m)) {
        if (TextMatches("autoblock_file_open:<digits> Open and lock [/etc/orvaIPs.deny] failed exceeds try count "
                        "for 11(Resource temporarily unavailable)",
                        text)) {
            lines.push_back(text);
        }
    }
    EXPECT_EQ(1u, lines.size());
}

TEST(AutoBlockFileOpen, LockWonOnAReplacedListIsTakenAgain)
{
    WriteFile(kList, "old");
    WriteFile("/etc/new", "new");
    struct stat stNew;
    ASSERT_EQ(0, stat("/etc/new", &stNew));
    int fdHeld = open(kList, O_RDONLY);
    ASSERT_EQ(0, flock(fdHeld, LOCK_EX));
    std::thread replacer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        rename("/etc/new", kList);
        flock(fdHeld, LOCK_UN);
    });
    // A blocking lock: it is won on the old file once the replacement is done.
    int fd = ORVAAutoBlockFileOpen(kList, O_RDONLY, LOCK_EX);
    replacer.join();
    ASSERT_GE(fd, 0);
    struct stat st;
    ASSERT_EQ(0, fstat(fd, &st));
    EXPECT_EQ(stNew.st_ino, st.st_ino);
    ORVAAutoBlockFileClose(fd);
    close(fdHeld);
}

// ---- addition ---------------------------------------------------------------

class Add : public ::testing::Test {
protected:
    void SetUp() override
    {
        mailtest::HostAndClock();
        WriteFile("/usr/orva/orvasdk/texts/enu/events", "[12A00000]\n12A00003=Blocked @1 at @2\n");
        WriteFile(mailtest::kTemplate,
                  "[AutoBlockAdd]\n"
                  "Category:System\n"
                  "Subject: %HOSTNAME% blocked %CLIENT_IP% on %AUTOBLOCK_TIME% after %AUTOBLOCK_ATTEMPTS% in "
                  "%AUTOBLOCK_ATTEMPT_MIN% min\n"
                  "\n"
                  "body\n");
        WriteFile(ORVA_NOTIFY_FILTER, "AutoBlockAdd=\"mail\"\n");
        InstallFakeProgram(ORVA_NOTIFY_DESKTOP_TOOL);
        InstallFakeProgram(ORVA_NOTIFY_SYNC_TOOL);
        WriteFile(ORVA_SMS_CONF, "[orvasms]\nsms_enable=\"no\"\nserver=\"clickfast\"\nuser=\"\"\npasswd=\"\"\n"
                                 "phone1code=\"\"\nphone1num=\"\"\nphone2code=\"\"\nphone2num=\"\"\ninterval=\"0\"\n"
                                 "[clickfast]\nport=\"443\"\nurl=\"https://sms.test\"\ntemplate=\"\"\n"
                                 "sepchar=\"+\"\nneedssl=\"yes\"\n");
        Settings("autoblock_attempts=\"5\"\nautoblock_attempt_min=\"30\"\nautoblock_expriedday=\"1\"\n");
    }
    std::vector<std::string> Subjects()
    {
        std::vector<std::string> out;
        for (const FakeCall &call : FakeProgramCalls(ORVA_NOTIFY_DESKTOP_TOOL)) {
            out.push_back(call.argv.at(3));
        }
        return out;
    }
};

TEST_F(Add, MissingOrEmptyListGetsOneRecordEventAndNotice)
{
    for (bool fEmpty : {false, true}) {
        SCOPED_TRACE(fEmpty ? "empty list" : "missing list");
        unlink(kList);
        if (fEmpty) {
            WriteFile(kList, "", 0644);
        }
        mode_t old = umask(077);
        EXPECT_EQ(0, ORVAAutoBlockIPAdd("10.0.0.7"));
        EXPECT_EQ(077u, umask(old));
        std::string expected = std::string("\x65\xE6\xE0\x43", 4) + "10.0.0.7" + std::string(32, '\0');
        EXPECT_TRUE(expected == ReadFile(kList));
        EXPECT_EQ(0644u, FileMode(kList));
        EXPECT_EQ(std::vector<std::string>{}, TempFilesLeft());
    }
    EXPECT_EQ((std::vector<std::string>{"2 Blocked 10.0.0.7 at Tue Mar  5 09:05:07 2024",
                                        "2 Blocked 10.0.0.7 at Tue Mar  5 09:05:07 2024"}),
              mailtest::Events());
    EXPECT_EQ((std::vector<std::string>{" box7 blocked 10.0.0.7 on Tue Mar  5 09:05:07 2024 after 5 in 30 min",
                                        " box7 blocked 10.0.0.7 on Tue Mar  5 09:05:07 2024 after 5 in 30 min"}),
              Subjects());
}

TEST_F(Add, SameAddressAgainKeepsOneRecordWithTheNewTime)
{
    abtest::Lay({{kNow - 50, "10.0.0.1"}});
    // Left writable by others by an older release: no longer.
    ASSERT_EQ(0, chmod(kList, 0666));
    EXPECT_EQ(0, ORVAAutoBlockIPAdd("10.0.0.7"));
    SetWallClock(kNow + 100);
    EXPECT_EQ(0, ORVAAutoBlockIPAdd("10.0.0.7"));
    EXPECT_EQ((std::vector<Rec>{{kNow - 50, "10.0.0.1"}, {kNow + 100, "10.0.0.7"}}), abtest::Read());
    EXPECT_EQ(0644u, FileMode(kList));
    EXPECT_EQ(1u, Subjects().size());
    EXPECT_EQ(1u, mailtest::Events().size());
}

TEST_F(Add, ExpiredAndClearedRecordsAreDropped)
{
    const struct {
        const char *days;
        std::vector<Rec> kept;
    } cases[] = {
        {"1", {{kNow - 86399, "10.0.0.2"}}},
        {"0", {{kNow - 86401, "10.0.0.1"}, {kNow - 86399, "10.0.0.2"}}},
    };
    for (const auto &c : cases) {
        Settings(std::string("autoblock_expriedday=\"") + c.days + "\"\n");
        abtest::Lay({{kNow - 86401, "10.0.0.1"}, {0, ""}, {kNow - 86399, "10.0.0.2"}, {0, "10.0.0.3"},
                     {kNow - 5, ""}});
        EXPECT_EQ(0, ORVAAutoBlockIPAdd("10.0.0.9"));
        std::vector<Rec> expected = c.kept;
        expected.push_back({kNow, "10.0.0.9"});
        EXPECT_EQ(expected, abtest::Read()) << c.days;
    }
}

TEST_F(Add, AddressLengths)
{
    abtest::Lay({{kNow - 5, "10.0.0.1"}});
    std::string before = ReadFile(kList);
    const std::string long46(46, '1');
    for (const char *szIp : {long46.c_str(), "", static_cast<const char *>(nullptr)}) {
        EXPECT_EQ(-1, ORVAAutoBlockIPAdd(szIp));
        EXPECT_EQ(0x0D00u, OLIBCErrGet());
        EXPECT_TRUE(before == ReadFile(kList));
    }
    const std::string ip40 = "fe80:0000:0000:0000:0211:32ff:fe00:0%eth";
    ASSERT_EQ(40u, ip40.size());
    EXPECT_EQ(0, ORVAAutoBlockIPAdd(ip40.c_str()));
    std::string bytes = ReadFile(kList);
    ASSERT_EQ(88u, bytes.size());
    EXPECT_TRUE(ip40.substr(0, 39) + '\0' == bytes.substr(48, 40));
    // Its cut form is what is looked for next time: no second record.
    EXPECT_EQ(0, ORVAAutoBlockIPAdd(ip40.c_str()));
    EXPECT_EQ(88u, ReadFile(kList).size());
    EXPECT_EQ(1u, Subjects().size());
    // The full length fits (45 characters).
    EXPECT_EQ(0, ORVAAutoBlockIPAdd(std::string(45, '2').c_str()));
    EXPECT_EQ((std::vector<Rec>{{kNow - 5, "10.0.0.1"}, {kNow, ip40.substr(0, 39)}, {kNow, std::string(39, '2')}}),
              abtest::Read());
}

TEST_F(Add, ListIsReplacedUnderItsLock)
{
    // Released before the rename, the lock would let another writer copy
    // the old list and drop this record with its own rename.
    RenameLockProbe(kList);
    EXPECT_EQ(0, ORVAAutoBlockIPAdd("10.0.0.7"));
    EXPECT_EQ(0, ORVAAutoBlockIPAdd("10.0.0.8"));
    EXPECT_EQ((std::vector<std::string>{"held", "held"}), RenameLockProbes());
}

TEST_F(Add, FailedRenameLeavesTheListAndNoTemporaryFile)
{
    abtest::Lay({{kNow - 5, "10.0.0.1"}});
    std::string before = ReadFile(kList);
    int id = FaultAdd(FK_OP_RENAME, "/etc/orvaIPs.deny*", 1, EIO);
    EXPECT_EQ(-1, ORVAAutoBlockIPAdd("10.0.0.7"));
    EXPECT_EQ(1u, FaultHits(id));
    FaultClearAll();
    EXPECT_TRUE(before == ReadFile(kList));
    EXPECT_EQ(std::vector<std::string>{}, TempFilesLeft());
    EXPECT_EQ(std::vector<std::string>{}, Subjects());
}

TEST_F(Add, FailedWriteLeavesTheList)
{
    abtest::Lay({{kNow - 5, "10.0.0.1"}});
    std::string before = ReadFile(kList);
    FaultAdd(FK_OP_WRITE, "/etc/orvaIPs.deny.*", 1, ENOSPC);
    EXPECT_EQ(-1, ORVAAutoBlockIPAdd("10.0.0.7"));
    FaultClearAll();
    EXPECT_EQ(0x2900u, OLIBCErrGet());
    EXPECT_TRUE(before == ReadFile(kList));
    EXPECT_EQ(std::vector<std::string>{}, TempFilesLeft());
}

TEST_F(Add, NoticeFailureDoesNotFailTheAddition)
{
    unlink(mailtest::kTemplate);
    EXPECT_EQ(0, ORVAAutoBlockIPAdd("10.0.0.7"));
    EXPECT_EQ((std::vector<Rec>{{kNow, "10.0.0.7"}}), abtest::Read());
    EXPECT_EQ(1u, mailtest::Events().size());
}

TEST_F(Add, EventThatCannotBeRecordedLeavesTheList)
{
    // Once listed, the address is found by the next addition, which
    // records nothing: the record comes first, or it fails the addition.
    abtest::Lay({{kNow - 5, "10.0.0.1"}});
    const std::string before = ReadFile(kList);
    unlink("/etc/orvalog.conf");
    const int id = FaultAdd(FK_OP_FLUSH, "/etc/orvalog.conf.*", 1, EIO);
    EXPECT_EQ(-1, ORVAAutoBlockIPAdd("10.0.0.7"));
    EXPECT_EQ(1u, FaultHits(id));
    FaultClearAll();
    EXPECT_TRUE(before == ReadFile(kList));
    EXPECT_EQ(std::vector<std::string>{}, TempFilesLeft());
    EXPECT_EQ(std::vector<std::string>{}, Subjects());
    // Made again, it is recorded once.
    EXPECT_EQ(0, ORVAAutoBlockIPAdd("10.0.0.7"));
    EXPECT_EQ((std::vector<std::string>{"2 Blocked 10.0.0.7 at Tue Mar  5 09:05:07 2024"}), mailtest::Events());
}

TEST_F(Add, UnreadableSettingsLeaveTheList)
{
    abtest::Lay({{kNow - 5, "10.0.0.1"}});
    std::string before = ReadFile(kList);
    unlink("/etc/orvainfo.conf");
    size_t m = SyslogMark();
    EXPECT_EQ(-1, ORVAAutoBlockIPAdd("10.0.0.7"));
    EXPECT_TRUE(SyslogHas(m, "autoblock_ip_add:<digits> Fail to get original auto block configuration from "
                             "/etc/orvainfo.conf, orvaerr=[0x<any>]"));
    EXPECT_TRUE(before == ReadFile(kList));
    EXPECT_EQ(std::vector<std::string>{}, TempFilesLeft());
}

}  // namespace
