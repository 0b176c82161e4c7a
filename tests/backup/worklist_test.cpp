// The share working list: check and register, removal, many processes at
// once, the wait loop and links planted at its files.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>

#include "../../sdk/backup/worklist/worklist_internal.h"
#include "bkpwork_fixture.h"
#include "orva/file.h"
#include "sandbox/lock_harness.h"
#include "sandbox/planted_harness.h"
#include "sandbox/sleep_harness.h"

using namespace bkpworktest;

TEST(WorkingListCheck, BusyOnlyForALiveRestorer)
{
    struct Case {
        const char *szName;
        std::vector<const char *> shares;
        // Entries of the list before the check: share, pid kind ("live",
        // "dead"), state.
        std::vector<std::vector<std::string>> entries;
        int expected;
    } cases[] = {
        {"dead restorer", {"photo"}, {{"photo", "dead", "restoring"}}, 0},
        {"live restorer", {"photo"}, {{"photo", "live", "restoring"}}, 1},
        {"one of two busy", {"video", "photo"}, {{"photo", "live", "restoring"}, {"video", "dead", "restoring"}}, 1},
        {"live backup", {"photo"}, {{"photo", "live", "backingup"}}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.szName);
        WorkDir();
        unlink(kList);
        LiveProc live;
        const std::string dead = DeadPid();
        std::string text;
        std::string current;
        for (const auto &e : c.entries) {
            if (e[0] != current) {
                text += "[" + e[0] + "]\n";
                current = e[0];
            }
            text += (e[1] == "live" ? live.Pid() : dead) + "=" + e[2] + "\n";
        }
        WriteFile(kList, text, 0644);
        List shares = MakeList(c.shares);
        ASSERT_EQ(ORVACheckIfShareRestoring(shares.get()), c.expected);
        if (c.expected == 1) {
            EXPECT_EQ(ReadFile(kList), text);  // nothing registered
            continue;
        }
        Sections after = ReadList();
        for (const char *sz : c.shares) {
            EXPECT_EQ(after[sz][SelfPid()], "backingup") << sz;
        }
        for (const auto &e : c.entries) {
            EXPECT_EQ(after[e[0]][e[1] == "live" ? live.Pid() : dead], e[2]);  // others kept
        }
    }
}

TEST(WorkingListCheck, ListAndLockMadeUnderAnyUmask)
{
    WorkDir();
    List shares = MakeList({"photo"});
    for (mode_t mask : {0, 077}) {
        SCOPED_TRACE(mask);
        unlink(kList);
        unlink(kLock);
        mode_t old = umask(mask);
        int rc = ORVACheckIfShareRestoring(shares.get());
        umask(old);
        ASSERT_EQ(rc, 0);
        EXPECT_EQ(FileMode(kList), 0644u);
        // Root's alone: a lock others could open, they could hold.
        EXPECT_EQ(FileMode(kLock), 0600u);
    }
    EXPECT_EQ(ReadList(), (Sections{{"photo", {{SelfPid(), "backingup"}}}}));
    // Registering again rewrites the own entry, never a second one.
    ASSERT_EQ(ORVACheckIfShareRestoring(shares.get()), 0);
    EXPECT_EQ(ReadList(), (Sections{{"photo", {{SelfPid(), "backingup"}}}}));
}

TEST(WorkingListCheck, FailedRegistrationTakesItsEntriesBack)
{
    WorkDir();
    WriteFile(kList, "[music]\n1=restoring\n", 0644);
    const std::string before = ReadFile(kList);
    List shares = MakeList({"photo", "video"});
    size_t mark = SyslogMark();
    // The second share's new section cannot be made durable.
    FaultAdd(FK_OP_FSYNC, std::string(kList) + "*", 2, EIO);
    EXPECT_EQ(ORVACheckIfShareRestoring(shares.get()), -1);
    FaultClearAll();
    EXPECT_TRUE(SyslogHas(mark, "worklist_add_share_working_state:<digits> Add video section failed."));
    // photo's entry, made before, is taken back.
    EXPECT_EQ(ReadFile(kList), before);
}

TEST(WorkingListCheck, EntryThatWouldReadBackAsAHeaderIsNotRewritten)
{
    WorkDir();
    // Rewritten at column 0 this entry would start a section of its own and
    // take the caller's entry after it out of the share's section.
    WriteFile(kList, "[photo]\n\t[x=1\n", 0644);
    List shares = MakeList({"photo"});
    EXPECT_EQ(ORVACheckIfShareRestoring(shares.get()), -1);
    // The stray entry names no process: taken back with the registration.
    EXPECT_EQ(ReadList(), Sections{});
    ASSERT_EQ(ORVACheckIfShareRestoring(shares.get()), 0);
    OLIBSZHASH *pshSection = OLIBCSzHashAlloc(1024);
    ASSERT_NE(pshSection, nullptr);
    EXPECT_EQ(OLIBCFileGetSection(kList, "photo", &pshSection), 1);
    const char *szState = OLIBCSzHashGetValue(pshSection, SelfPid().c_str());
    EXPECT_STREQ(szState != nullptr ? szState : "", "backingup");
    OLIBCSzHashFree(pshSection);
    ASSERT_EQ(ORVABkpShareWorkingListRemove(shares.get()), 0);
    EXPECT_EQ(ReadList(), Sections{});
}

namespace {

constexpr uid_t kOther = 65534;

// The call in a child, bounded: its result, or -99 when it did not return
// in time.
int CallWithin(int seconds, const std::function<int()> &call)
{
    int rc = -99;
    EXPECT_TRUE(ReturnsWithin(seconds, call, &rc));
    return rc;
}

}  // namespace

// Another account can neither open the lock nor hold one that an earlier
// build left open to everybody: the check and the removal go on.
TEST(WorkingListLock, NoOtherAccountHoldsIt)
{
    WorkDir();
    List shares = MakeList({"photo"});
    auto check = [&] { return ORVACheckIfShareRestoring(shares.get()); };
    auto remove = [&] { return ORVABkpShareWorkingListRemove(shares.get()); };
    ASSERT_EQ(CallWithin(8, check), 0);
    EXPECT_EQ(CallWithin(8,
                         [] {
                             if (setgid(kOther) != 0 || setuid(kOther) != 0) {
                                 return -1;
                             }
                             const int fd = open(kLock, O_RDONLY);
                             return fd >= 0 ? 0 : errno;
                         }),
              EACCES);
    ASSERT_EQ(CallWithin(8, remove), 0);

    unlink(kLock);
    WriteFile(kLock, "", 0644);
    {
        LockHolder holder(kLock, LOCK_SH, kOther);
        EXPECT_EQ(CallWithin(8, check), 0);
        EXPECT_EQ(FileMode(kLock), 0600u);
        EXPECT_EQ(CallWithin(8, remove), 0);
    }
    // The children that registered are gone: their entries went with the
    // last removal, and the list works on as before.
    EXPECT_EQ(ReadList(), Sections{});
    ASSERT_EQ(ORVACheckIfShareRestoring(shares.get()), 0);
    EXPECT_EQ(ReadList(), (Sections{{"photo", {{SelfPid(), "backingup"}}}}));
    ASSERT_EQ(ORVABkpShareWorkingListRemove(shares.get()), 0);
    EXPECT_EQ(ReadList(), Sections{});
}

TEST(WorkingListRemove, CallerAndDeadGoLiveStay)
{
    WorkDir();
    LiveProc live;
    const std::string dead = DeadPid();
    const std::string self = SelfPid();
    WriteFile(kList,
              "[photo]\n" + self + "=backingup\n" + dead + "=restoring\n" + live.Pid() + "=restoring\n" +
                  "[video]\n" + self + "=backingup\n" + dead + "=backingup\n" +
                  "[music]\n" + live.Pid() + "=backingup\n" + dead + "=backingup\n",
              0644);
    List shares = MakeList({"photo", "video", "absent"});
    ASSERT_EQ(ORVABkpShareWorkingListRemove(shares.get()), 0);
    // photo keeps the live restorer, video is emptied and goes, music is
    // not listed and stays as it was (its dead entry too).
    EXPECT_EQ(ReadFile(kList), "[photo]\n" + live.Pid() + "=restoring\n" + "[music]\n" + live.Pid() +
                                   "=backingup\n" + dead + "=backingup\n");
    EXPECT_EQ(ORVABkpShareWorkingListRemove(nullptr), -1);
}

namespace {

const char *const kShares[] = {"s1", "s2", "s3"};

// 0 when every listed share of the list holds no entry in the state.
bool NoneIn(const Sections &list, const char *szState)
{
    for (const char *sz : kShares) {
        auto it = list.find(sz);
        if (it == list.end()) {
            continue;
        }
        for (const auto &[key, value] : it->second) {
            if (value == szState) {
                return false;
            }
        }
    }
    return true;
}

bool AllHave(const Sections &list, const std::string &pid, const char *szState)
{
    for (const char *sz : kShares) {
        auto it = list.find(sz);
        if (it == list.end() || it->second.count(pid) == 0 || it->second.at(pid) != szState) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Eight backups and a restorer (the check with the states swapped) on the
// same three shares: a backup never registers while the restorer is listed
// and the restorer never while a backup is.
TEST(WorkingListConcurrency, BackupsAndARestorerExcludeEachOther)
{
    WorkDir();
    List shares = MakeList({kShares[0], kShares[1], kShares[2]});
    const char *kStop = "/tmp/stop";
    const char *kRelease = "/tmp/release";
    int rgPipe[2];
    int rgFirst[2];  // a byte from each backup after its first check
    ASSERT_EQ(pipe(rgPipe), 0);
    ASSERT_EQ(pipe(rgFirst), 0);
    pid_t restorer = fork();
    if (restorer == 0) {
        close(rgPipe[0]);
        close(rgFirst[0]);
        close(rgFirst[1]);
        std::mt19937 rng(7);
        int bad = 0;
        bool fFirst = true;
        while (access(kStop, F_OK) != 0) {
            int rc = checkShareWorkingState(shares.get(), ORVA_BKP_STATE_RESTORING, ORVA_BKP_STATE_BACKINGUP);
            if (rc == 0) {
                Sections list = ReadList();
                bad += !AllHave(list, SelfPid(), ORVA_BKP_STATE_RESTORING) || !NoneIn(list, ORVA_BKP_STATE_BACKINGUP);
                if (fFirst) {
                    // The restore is on until every backup has met it once.
                    (void)!write(rgPipe[1], "r", 1);
                    close(rgPipe[1]);
                    fFirst = false;
                    while (access(kRelease, F_OK) != 0) {
                        usleep(1000);
                    }
                }
                usleep(rng() % 2000);
                bad += ORVABkpShareWorkingListRemove(shares.get()) != 0;
            } else if (rc < 0) {
                bad++;
            }
            usleep(rng() % 2000);
        }
        _exit(bad > 100 ? 100 : bad);
    }
    close(rgPipe[1]);
    char c;
    ASSERT_EQ(read(rgPipe[0], &c, 1), 1);
    close(rgPipe[0]);

    std::vector<pid_t> workers;
    for (int w = 0; w < 8; w++) {
        pid_t pid = fork();
        if (pid == 0) {
            std::mt19937 rng(100 + w);
            int bad = 0;
            int busy = 0;
            close(rgFirst[0]);
            for (int round = 0; round < 50; round++) {
                int rc = ORVACheckIfShareRestoring(shares.get());
                if (round == 0) {
                    bad += rc != 1;  // the restore held on
                    (void)!write(rgFirst[1], "b", 1);
                    close(rgFirst[1]);
                }
                if (rc == 0) {
                    Sections list = ReadList();
                    bad += !AllHave(list, SelfPid(), ORVA_BKP_STATE_BACKINGUP) ||
                           !NoneIn(list, ORVA_BKP_STATE_RESTORING);
                    usleep(rng() % 1000);
                    bad += ORVABkpShareWorkingListRemove(shares.get()) != 0;
                } else if (rc == 1) {
                    busy++;
                } else {
                    bad++;
                }
                usleep(rng() % 1000);
            }
            // Bit 6: the restorer kept this backup out at least once.
            _exit((bad > 63 ? 63 : bad) | (busy > 0 ? 64 : 0));
        }
        workers.push_back(pid);
    }
    close(rgFirst[1]);
    for (size_t i = 0; i < workers.size(); i++) {
        ASSERT_EQ(read(rgFirst[0], &c, 1), 1);
    }
    close(rgFirst[0]);
    WriteFile(kRelease, "");
    int cBusy = 0;
    for (pid_t pid : workers) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status) & 63, 0) << "backup " << pid;
        cBusy += (WEXITSTATUS(status) & 64) != 0;
    }
    WriteFile(kStop, "");
    int status = 0;
    ASSERT_EQ(waitpid(restorer, &status, 0), restorer);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(cBusy, 8);
    // Everybody left: no entry remains, and no process is listed dead.
    for (const auto &[name, entries] : ReadList()) {
        EXPECT_TRUE(entries.empty()) << name;
    }
}

namespace {

int g_cCancelCalls;
LiveProc *g_pRestorer;

int CancelAtOnce()
{
    g_cCancelCalls++;
    return 1;
}

// Ends the restore at the second call, while the marker shows the wait.
int EndRestoreAtSecondCall()
{
    if (++g_cCancelCalls == 2) {
        EXPECT_TRUE(FileExists("/tmp/backup/job.lock"));
        g_pRestorer->End();
    }
    return 0;
}

// Plants a link at the marker before the loop makes it.
int PlantMarkerLink()
{
    g_cCancelCalls++;
    EXPECT_EQ(symlink("/etc/victim", "/tmp/backup/job.lock"), 0);
    return 0;
}

}  // namespace

TEST(WorkingListWait, CancelStopsWithoutSleeping)
{
    WorkDir();
    LiveProc restorer;
    WriteFile(kList, "[photo]\n" + restorer.Pid() + "=restoring\n", 0644);
    WriteFile("/tmp/backup/job.lock", "");  // an old marker
    SleepSwitch(true);
    g_cCancelCalls = 0;
    List shares = MakeList({"photo"});
    EXPECT_EQ(ORVABkpWaitShareRestoring(shares.get(), "job", CancelAtOnce), 1);
    EXPECT_EQ(g_cCancelCalls, 1);
    EXPECT_TRUE(SkippedSleeps().empty());
    EXPECT_FALSE(FileExists("/tmp/backup/job.lock"));
    EXPECT_EQ(ReadList()["photo"].count(SelfPid()), 0u);
}

TEST(WorkingListWait, WaitsUntilTheRestoreEnds)
{
    WorkDir();
    LiveProc restorer;
    g_pRestorer = &restorer;
    WriteFile(kList, "[photo]\n" + restorer.Pid() + "=restoring\n", 0644);
    SleepSwitch(true);
    g_cCancelCalls = 0;
    List shares = MakeList({"photo"});
    EXPECT_EQ(ORVABkpWaitShareRestoring(shares.get(), "job", EndRestoreAtSecondCall), 0);
    EXPECT_EQ(g_cCancelCalls, 2);
    std::vector<uint64_t> sleeps;
    for (const SkippedSleep &s : SkippedSleeps()) {
        if (s.pid == getpid()) {
            sleeps.push_back(s.ms);
        }
    }
    EXPECT_EQ(sleeps, (std::vector<uint64_t>{15000, 15000}));
    EXPECT_FALSE(FileExists("/tmp/backup/job.lock"));
    EXPECT_EQ(ReadList()["photo"][SelfPid()], "backingup");
}

TEST(WorkingListWait, BadArguments)
{
    WorkDir();
    List shares = MakeList({"photo"});
    size_t mark = SyslogMark();
    EXPECT_EQ(ORVABkpWaitShareRestoring(shares.get(), "../etc/x", CancelAtOnce), -1);
    EXPECT_EQ(ORVABkpWaitShareRestoring(nullptr, "job", CancelAtOnce), -1);
    EXPECT_EQ(ORVABkpWaitShareRestoring(shares.get(), nullptr, CancelAtOnce), -1);
    EXPECT_TRUE(SyslogHas(mark, "worklist_wait_share_restoring:<digits> Input bad parameter."));
    EXPECT_FALSE(FileExists(kList));
}

// Root writes the list, its lock and the marker: a link planted at any of
// them is refused, its target untouched.
TEST(WorkingListLinks, PlantedLinksAreRefused)
{
    List shares = MakeList({"photo"});
    for (const char *szLink : {kList, kLock}) {
        SCOPED_TRACE(szLink);
        WorkDir();
        unlink(kList);
        unlink(kLock);
        WriteFile("/etc/victim", "keep\n", 0600);
        ASSERT_EQ(symlink("/etc/victim", szLink), 0);
        size_t mark = SyslogMark();
        EXPECT_EQ(ORVACheckIfShareRestoring(shares.get()), -1);
        EXPECT_TRUE(SyslogHas(mark, std::string("worklist_check_share_working_state:<digits> Open file failed. [") +
                                        szLink + "]"));
        EXPECT_EQ(ORVABkpShareWorkingListRemove(shares.get()), -1);
        EXPECT_TRUE(SyslogHas(mark, std::string("worklist_remove:<digits> Open file ") + szLink + " failed."));
        EXPECT_EQ(ReadFile("/etc/victim"), "keep\n");
        EXPECT_EQ(FileMode("/etc/victim"), 0600u);
        unlink(szLink);
    }

    // The marker, planted after the old one was cleared.
    unlink(kList);
    unlink(kLock);
    LiveProc restorer;
    WriteFile(kList, "[photo]\n" + restorer.Pid() + "=restoring\n", 0644);
    SleepSwitch(true);
    g_cCancelCalls = 0;
    size_t mark = SyslogMark();
    EXPECT_EQ(ORVABkpWaitShareRestoring(shares.get(), "job", PlantMarkerLink), -1);
    EXPECT_TRUE(SyslogHas(mark, "worklist_wait_share_restoring:<digits> Open file failed. [/tmp/backup/job.lock]"));
    EXPECT_EQ(ReadFile("/etc/victim"), "keep\n");
    EXPECT_TRUE(SkippedSleeps().empty());
}
