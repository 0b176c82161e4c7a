/*
 * Checks the power schedule file and the signal sent to the environment daemon. The file has an on
 * and an off section with one decimal number per entry, which packs enabled, days, hour and minute
 * into one byte each, from high to low. Setting one section rewrites the file and keeps the other,
 * so the tests compare the whole text as well as reading entries back. The replacement must be all
 * or nothing: a failure before the rename leaves the old file, and a failed folder sync after it
 * is still reported.
 */
#include <errno.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "orva/storage.h"
#include "sandbox/harness.h"

using namespace orvatest;

// Found by argument-dependent lookup: the entry type lives in the global namespace.
bool operator==(const POWER_SCHED_ENTRY &a, const POWER_SCHED_ENTRY &b)
{
    return a.enabled == b.enabled && a.days == b.days && a.hour == b.hour && a.minute == b.minute;
}

std::ostream &operator<<(std::ostream &os, const POWER_SCHED_ENTRY &e)
{
    // The unary plus promotes a character-sized field to int, so it prints as a number.
    return os << "{" << +e.enabled << ", " << +e.days << ", " << +e.hour << ", " << +e.minute << "}";
}

namespace {

const char kFile[] = "/etc/power_sched.conf";

std::vector<POWER_SCHED_ENTRY> Get(int iSection, int cMax = 100)
{
    // At least one element, so that a limit of 0 still passes a real pointer; a null one is
    // refused by the call.
    std::vector<POWER_SCHED_ENTRY> entries(cMax > 0 ? cMax : 1);
    int n = ORVAPowerScheduleGet(iSection, cMax, entries.data());
    EXPECT_GE(n, 0);
    // A failed read has already been reported above and gives an empty list.
    entries.resize(n > 0 ? n : 0);
    return entries;
}

}  // namespace

TEST(PowerSchedule, SetKeepsTheOtherSection)
{
    WriteFile(kFile, "[Power On schedule]\n16777216\n[Power Off schedule]\n25106235\n16908288\n17170439\n");
    POWER_SCHED_ENTRY on[2] = {{1, 0x15, 7, 30}, {0, 0x40, 22, 5}};
    // Returns the entries in the whole file, two new and three kept. {1, 0x15, 7, 30} packs to 1 *
    // 16777216 + 21 * 65536 + 7 * 256 + 30 = 18155294.
    EXPECT_EQ(ORVAPowerScheduleSet(0, 2, on), 5);
    EXPECT_EQ(ReadFile(kFile),
              "[Power On schedule]\n18155294\n4199941\n[Power Off schedule]\n25106235\n16908288\n17170439\n");
    EXPECT_EQ(FileMode(kFile), 0644u);

    POWER_SCHED_ENTRY off[1] = {{1, 1, 0, 0}};
    EXPECT_EQ(ORVAPowerScheduleSet(7, 1, off), 3);  // any section but 0 is power-off
    EXPECT_EQ(ReadFile(kFile), "[Power On schedule]\n18155294\n4199941\n[Power Off schedule]\n16842752\n");
}

TEST(PowerSchedule, EntryRoundTripAndMasks)
{
    WriteFile(kFile, "");
    // The second entry is out of range on purpose. Writing keeps 1 bit of enabled, 7 of days, 5 of
    // hour and 6 of minute: 3 becomes 1, 0xff becomes 0x7f, 40 becomes 8 and 70 becomes 6.
    POWER_SCHED_ENTRY entries[2] = {{1, 127, 23, 59}, {3, 0xff, 40, 70}};
    EXPECT_EQ(ORVAPowerScheduleSet(1, 2, entries), 2);
    EXPECT_EQ(ReadFile(kFile), "[Power On schedule]\n[Power Off schedule]\n25106235\n25102342\n");
    std::vector<POWER_SCHED_ENTRY> back = Get(1);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0], (POWER_SCHED_ENTRY{1, 127, 23, 59}));
    EXPECT_EQ(back[1], (POWER_SCHED_ENTRY{1, 0x7f, 8, 6}));  // hour and day mask lose their high bits
    EXPECT_TRUE(Get(0).empty());
}

TEST(PowerSchedule, MissingSection)
{
    WriteFile(kFile, "[Power On schedule]\n25106235\n");
    POWER_SCHED_ENTRY entries[1];
    EXPECT_EQ(ORVAPowerScheduleGet(1, 1, entries), -1);
    POWER_SCHED_ENTRY on[1] = {{1, 2, 3, 4}};
    EXPECT_EQ(ORVAPowerScheduleSet(0, 1, on), 1);
    // Writing adds the header of the section that was missing. 16909060 is 0x01020304, the four
    // fields in order.
    EXPECT_EQ(ReadFile(kFile), "[Power On schedule]\n16909060\n[Power Off schedule]\n");
    // A section with a header but no entries reads as 0 entries, not as the failure seen before
    // the write.
    EXPECT_TRUE(Get(1).empty());
}

TEST(PowerSchedule, ReadRules)
{
    // Comments and other lines are skipped; the next section ends the read;
    // an entry is unpacked byte by byte without the write masks.
    WriteFile(kFile, "# schedule\n[Power Off schedule]\n#16777216\n; note\n33554431\n\n  5\n-5\n25106235\n"
                     "[Power On schedule]\n1\n");
    std::vector<POWER_SCHED_ENTRY> off = Get(1);
    // Of the lines in the off section only 33554431, which is 0x01FFFFFF, and 25106235 count. The
    // indented 5 and the negative -5 are skipped like the comments.
    ASSERT_EQ(off.size(), 2u);
    EXPECT_EQ(off[0], (POWER_SCHED_ENTRY{1, 0xff, 0xff, 0xff}));
    EXPECT_EQ(off[1], (POWER_SCHED_ENTRY{1, 127, 23, 59}));
    EXPECT_EQ(Get(1, 1).size(), 1u);
    EXPECT_EQ(Get(1, 0).size(), 0u);
    std::vector<POWER_SCHED_ENTRY> on = Get(0);
    ASSERT_EQ(on.size(), 1u);
    EXPECT_EQ(on[0], (POWER_SCHED_ENTRY{0, 0, 0, 1}));
}

TEST(PowerSchedule, GetFailures)
{
    POWER_SCHED_ENTRY entries[4];
    EXPECT_EQ(ORVAPowerScheduleGet(0, 4, entries), -1);  // no file
    WriteFile(kFile, "[Power On schedule]\n1\n[Power Off schedule]\n2\n");
    // Reading accepts only sections 0 and 1, while writing takes any other number as power-off.
    EXPECT_EQ(ORVAPowerScheduleGet(2, 4, entries), -1);
    EXPECT_EQ(ORVAPowerScheduleGet(-1, 4, entries), -1);
    EXPECT_EQ(ORVAPowerScheduleGet(0, 4, nullptr), -1);
    // A blank inside the brackets makes it a different header, but trailing blanks and a carriage
    // return after it are ignored.
    WriteFile(kFile, "[ Power On schedule]\n1\n");
    EXPECT_EQ(ORVAPowerScheduleGet(0, 4, entries), -1);
    WriteFile(kFile, "[Power On schedule]  \r\n1\n");
    EXPECT_EQ(ORVAPowerScheduleGet(0, 4, entries), 1);
}

// A failed write leaves the old schedule whole, and no temporary file.
TEST(PowerSchedule, FailureKeepsTheOldSchedule)
{
    const std::string old = "[Power On schedule]\n1\n[Power Off schedule]\n2\n";
    POWER_SCHED_ENTRY on[1] = {{1, 1, 1, 1}};
    for (FkOp op : {FK_OP_FSYNC, FK_OP_RENAME, FK_OP_FLUSH}) {
        WriteFile(kFile, old, 0600);
        // The pattern also matches a temporary file whose name continues after power_sched.conf,
        // so the fault hits whichever of the two names the step uses.
        FaultAdd(op, "/etc/power_sched.conf*", 1, EIO);
        EXPECT_EQ(ORVAPowerScheduleSet(0, 1, on), -1) << op;
        FaultClearAll();
        EXPECT_EQ(ReadFile(kFile), old) << op;
        std::string out;
        RunProgram({"/bin/ls", "/etc"}, &out);
        // The dot at the end matters: it matches a leftover temporary name but not the schedule
        // file itself.
        EXPECT_EQ(out.find("power_sched.conf."), std::string::npos) << out;
    }
    // With no fault the same call works: one new entry plus the kept power-off one. The 0600 mode
    // of the old file carries over to the new one.
    EXPECT_EQ(ORVAPowerScheduleSet(0, 1, on), 2);
    EXPECT_EQ(FileMode(kFile), 0600u);
    EXPECT_EQ(ORVAPowerScheduleSet(0, -1, on), -1);
    EXPECT_EQ(ORVAPowerScheduleSet(0, 1, nullptr), -1);
}

// The new schedule is in place but its rename may not survive a power cut:
// the call says so.
TEST(PowerSchedule, FailedFolderSyncIsReported)
{
    POWER_SCHED_ENTRY on[1] = {{1, 1, 1, 1}};
    WriteFile(kFile, "[Power On schedule]\n1\n[Power Off schedule]\n2\n", 0600);
    int id = FaultAdd(FK_OP_FSYNC, "/etc/", 1, EIO);
    EXPECT_EQ(ORVAPowerScheduleSet(0, 1, on), -1);
    EXPECT_EQ(FaultHits(id), 1u);
    FaultClearAll();
    EXPECT_EQ(ReadFile(kFile), "[Power On schedule]\n16843009\n[Power Off schedule]\n2\n");
}

TEST(PowerEnvDaemon, Signal)
{
    EXPECT_EQ(ORVAEnvDaemonSignal(SIGHUP), 0);  // no pid file
    // Pid 0 must count as no daemon, since kill() with 0 would signal the caller's whole process
    // group, this test included.
    WriteFile("/var/run/envmond.pid", "0\n");
    EXPECT_EQ(ORVAEnvDaemonSignal(SIGHUP), 0);

    // The child stands in for the daemon. SIGTERM ends it whether or not it has reached pause()
    // yet.
    pid_t pid = fork();
    if (pid == 0) {
        pause();
        _exit(0);
    }
    WriteFile("/var/run/envmond.pid", std::to_string(pid) + "\n");
    EXPECT_EQ(ORVAEnvDaemonSignal(SIGTERM), 0);
    int ws = 0;
    // Reaping the child matters for the last check: a zombie still accepts signals, so the send
    // would succeed.
    ASSERT_EQ(waitpid(pid, &ws, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(ws) && WTERMSIG(ws) == SIGTERM);
    // The daemon is gone: the signal cannot be sent.
    EXPECT_EQ(ORVAEnvDaemonSignal(SIGTERM), -1);
}
