/*
 * Exercises the calls that add, replace, remove and read back command lines in /etc/crontab,
 * mostly by comparing the whole file afterwards. A test writes the starting crontab, builds a
 * record with Sched, makes the call, then checks the return value, the error code, the text and,
 * where it matters, the mode and the hang-ups counted by FakeCrond. CrontabAccepts and CronMeaning
 * judge the written lines independently of the calls under test. The ScheduleLock tests then
 * overlap several writers on the same file and put foreign objects in the lock file's place. The
 * real system paths are overwritten, so the tests need an environment where that is allowed.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "orva/base.h"
#include "orva/net.h"
#include "sandbox/after_call_harness.h"
#include "sandbox/harness.h"
#include "sandbox/planted_harness.h"

using namespace orvatest;

namespace {

// Shared by all the tests, which is why each writes its own starting content before its first call
// instead of relying on what an earlier test left.
const char kCrontab[] = "/etc/crontab";

// Debian's stock lines: never touched by a change of another command.
const char kStock[] =
    "# /etc/crontab: system-wide crontab\n"
    "SHELL=/bin/sh\n"
    "PATH=/usr/local/sbin:/usr/local/bin:/sbin:/bin:/usr/sbin:/usr/bin\n"
    "# m h dom mon dow user\tcommand\n"
    "17 *\t* * *\troot\tcd / && run-parts --report /etc/cron.hourly\n"
    "25 6\t* * *\troot\ttest -x /usr/sbin/anacron || { cd / && run-parts --report /etc/cron.daily; }\n";

// Bit n of mask is weekday n with Sunday as 0, so 0x41 is Sunday and Saturday and 0x7F is every
// day. A job that runs once a day has interval 0 and end equal to start. The values are not
// checked here, since some tests need records that are out of range.
ORVASCHEDULE Sched(uint32_t mask, int start, int interval, int end, int minute, const char *szCmd)
{
    ORVASCHEDULE s;
    // Fields that are not parameters, nTimes among them, start as zero rather than as stack
    // garbage.
    memset(&s, 0, sizeof(s));
    s.wdayMask = mask;
    s.hourStart = start;
    s.hourInterval = interval;
    s.hourEnd = end;
    s.minute = minute;
    snprintf(s.szCmd, sizeof(s.szCmd), "%s", szCmd);
    return s;
}

// A child standing in for cron: its pid in the pid file, one byte on the
// pipe per hang-up.
class FakeCrond {
public:
    // The order matters: the child blocks SIGHUP, then reports with one byte, and only after
    // reading that byte does the parent publish the pid. A hang-up sent earlier would kill the
    // child by its default action instead of being counted.
    FakeCrond()
    {
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGHUP);
        m_pid = fork();
        if (m_pid == 0) {
            close(fds[0]);
            // sigwait needs the signal blocked, and a SIGHUP arriving between two waits then stays
            // pending instead of ending the child. Pending ones of the same kind are not queued,
            // so two sent in quick succession may count as one.
            sigprocmask(SIG_BLOCK, &set, nullptr);
            char c = 'r';
            (void)!write(fds[1], &c, 1);
            for (;;) {
                int sig = 0;
                if (sigwait(&set, &sig) == 0) {
                    c = 'h';
                    (void)!write(fds[1], &c, 1);
                }
            }
        }
        // With the parent's copy of the write end closed, a dead child shows up as end of file,
        // and the reads here return instead of blocking for good.
        close(fds[1]);
        m_fd = fds[0];
        char c = 0;
        EXPECT_EQ(read(m_fd, &c, 1), 1);  // signals blocked in the child
        WriteFile(ORVA_CROND_PID_FILE, std::to_string(m_pid) + "\n");
    }
    // The child loops for ever, so it has to be killed, and the wait reaps it so that no zombie is
    // left behind.
    ~FakeCrond()
    {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        close(m_fd);
    }
    // Hang-ups seen since the last call (waits briefly for those in flight).
    int Hups()
    {
        // The first poll allows 300 ms for a signal to arrive, and later ones 50 ms for
        // stragglers. Expecting no hang-up therefore costs the full 300 ms. Counted bytes are
        // consumed, so the next call starts from zero.
        int n = 0;
        struct pollfd pfd = {m_fd, POLLIN, 0};
        while (poll(&pfd, 1, n == 0 ? 300 : 50) == 1) {
            char c;
            // At end of file poll keeps reporting the descriptor as ready; without this exit the
            // loop would never finish.
            if (read(m_fd, &c, 1) != 1) {
                break;
            }
            n++;
        }
        return n;
    }

private:
    pid_t m_pid = -1;
    int m_fd = -1;
};

// The verdict is the exit status of the crontab program itself, so the lines are judged by a
// parser other than the one being tested.
bool CrontabAccepts(const std::string &content)
{
    WriteFile("/tmp/check.cron", content);
    return RunProgram({"/usr/bin/crontab", "-n", "/tmp/check.cron"}) == 0;
}

}  // namespace

// Checks both directions, record to text and text to record. An hour range is written only when
// there is an interval and the end differs from the start: 0, 2, 22 gives "0-22/2", while 7, 3, 7
// gives "7" and 1, 0, 9 gives just "1". A full mask becomes "*".
TEST(Schedule, LinesOfThePart)
{
    struct Case {
        ORVASCHEDULE s;
        const char *szLine;
    } cases[] = {
        {Sched(0x7F, 3, 0, 3, 5, "x"), "5\t3\t*\t*\t*\troot\tx"},
        {Sched(0x41, 0, 2, 22, 30, "y"), "30\t0-22/2\t*\t*\t0,6\troot\ty"},
        {Sched(0x02, 7, 3, 7, 0, "z"), "0\t7\t*\t*\t1\troot\tz"},
        {Sched(0x7F, 1, 0, 9, 59, "w"), "59\t1\t*\t*\t*\troot\tw"},
    };
    for (const Case &c : cases) {
        WriteFile(kCrontab, "");
        ORVASCHEDULE s = c.s;
        ASSERT_EQ(ORVAScheduleSet(&s, 0), 0);
        EXPECT_EQ(ReadFile(kCrontab), std::string(c.szLine) + "\n");
    }
    WriteFile(kCrontab, "30\t0-22/2\t*\t*\t0,6\troot\ty\n0\t4\t*\t*\t1,7\troot\tq\n");
    ORVASCHEDULE s;
    ASSERT_EQ(ORVAScheduleGet("y", &s), 1);
    // Hours 0, 2, 4 and so on up to 22 make 12 runs a day; the count is derived from the range and
    // step when reading.
    EXPECT_EQ(s.nTimes, 12);
    EXPECT_EQ(s.wdayMask, 0x41u);
    EXPECT_EQ(s.hourStart, 0);
    EXPECT_EQ(s.hourEnd, 22);
    EXPECT_EQ(s.hourInterval, 2);
    EXPECT_EQ(s.minute, 30);
    ASSERT_EQ(ORVAScheduleGet("q", &s), 1);
    EXPECT_EQ(s.wdayMask, 0x02u);
    EXPECT_EQ(s.nTimes, 1);
    // Not found is 0 with its own error code, distinct from the -1 given for a line that can't be
    // read as a schedule or for a bad argument.
    EXPECT_EQ(ORVAScheduleGet("absent", &s), 0);
    EXPECT_EQ(OLIBCErrGet(), 0x2000u);
}

// Covers the 127 non-empty weekday masks with five hour rules each, 635 lines in all. Each is
// written, read back and written again, and the second text must equal the first.
TEST(Schedule, EveryRuleRoundTripsAndCronAcceptsIt)
{
    // Start, interval, end. The rule 2, 0, 9 has an end that an interval of 0 leaves out of the
    // line, which is why the round trip compares the text and not the hour fields.
    const int rules[][3] = {{5, 0, 5}, {0, 0, 23}, {2, 0, 9}, {0, 3, 21}, {23, 1, 23}};
    std::string all;
    for (uint32_t mask = 1; mask <= 0x7F; mask++) {
        for (const auto &r : rules) {
            // Emptied each time, so that the file read below is exactly the one line just written.
            WriteFile(kCrontab, "");
            ORVASCHEDULE s = Sched(mask, r[0], r[1], r[2], 7, "/bin/job -a \"set one\"");
            ASSERT_EQ(ORVAScheduleSetNoHup(&s, 0), 0);
            const std::string line = ReadFile(kCrontab);
            ORVASCHEDULE back;
            ASSERT_EQ(ORVAScheduleGet("/bin/job", &back), 1) << line;
            EXPECT_STREQ(back.szCmd, s.szCmd);
            ASSERT_EQ(ORVAScheduleSetNoHup(&back, 0), 0);
            ASSERT_EQ(ReadFile(kCrontab), line) << mask;
            all += line;
        }
    }
    // One run of the program over all the collected lines is enough. The hour 24 below is the
    // counter-check: it shows that the program really does refuse a bad line.
    EXPECT_TRUE(CrontabAccepts(all));
    EXPECT_FALSE(CrontabAccepts("5\t24\t*\t*\t*\troot\tx\n"));
}

// Each record breaks one rule: an empty mask or a bit above Saturday, an hour outside 0 to 23, an
// end before the start, an interval outside 0 to 23, a minute outside 0 to 59, a line break in the
// command, or no command. A newline let through would start a second crontab line of the caller's
// choosing.
TEST(Schedule, BadRecordsAreRefused)
{
    struct Case {
        ORVASCHEDULE s;
    } cases[] = {
        {Sched(0x00, 1, 0, 1, 0, "x")},  {Sched(0x80, 1, 0, 1, 0, "x")}, {Sched(0x7F, -1, 0, 1, 0, "x")},
        {Sched(0x7F, 24, 0, 24, 0, "x")}, {Sched(0x7F, 1, 0, 24, 0, "x")}, {Sched(0x7F, 5, 1, 4, 0, "x")},
        {Sched(0x7F, 1, 24, 5, 0, "x")}, {Sched(0x7F, 1, -1, 5, 0, "x")}, {Sched(0x7F, 1, 0, 1, 60, "x")},
        {Sched(0x7F, 1, 0, 1, -1, "x")}, {Sched(0x7F, 1, 0, 1, 0, "x\n* * * * * root evil")},
        {Sched(0x7F, 1, 0, 1, 0, "x\rz")}, {Sched(0x7F, 1, 0, 1, 0, "")},
    };
    FakeCrond crond;
    WriteFile(kCrontab, kStock);
    for (Case &c : cases) {
        // Cleared first, so the code checked below must come from this call and not from the
        // previous case.
        OLIBCErrSet(0);
        EXPECT_EQ(ORVAScheduleSet(&c.s, 0), -1) << c.s.szCmd;
        EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
        EXPECT_EQ(ORVAScheduleSet(&c.s, 1), -1);
    }
    EXPECT_EQ(ORVAScheduleSet(nullptr, 0), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    // A null line is a valid request to remove, so the null cases after this one fail because of
    // the command, not because of the line.
    EXPECT_EQ(ORVACrontabUpdate("x", "1\t1\t*\t*\t*\troot\tx\nevil", 1), -1);
    EXPECT_EQ(ORVACrontabUpdate("x\n", nullptr, 1), -1);
    EXPECT_EQ(ORVACrontabUpdate("", nullptr, 1), -1);
    EXPECT_EQ(ORVACrontabUpdate(nullptr, nullptr, 1), -1);
    EXPECT_EQ(ORVAScheduleRemove(""), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_EQ(ReadFile(kCrontab), kStock);
    // A refused change must not disturb cron either, so no signal may have been sent during the
    // whole test.
    EXPECT_EQ(crond.Hups(), 0);
}

// The file starts as 0600 so that the expected 0644 can only come from the call. Hups is read
// after each change, which ties every hang-up to one call.
TEST(Schedule, ChangesSetTheModeAndHangUpCron)
{
    FakeCrond crond;
    WriteFile(kCrontab, kStock, 0600);
    ORVASCHEDULE s = Sched(0x7F, 2, 0, 2, 0, "/usr/orva/bin/orvalocalbkp -a \"MyBackupSet\"");
    ASSERT_EQ(ORVAScheduleSet(&s, 0), 0);
    EXPECT_EQ(FileMode(kCrontab), 0644u);
    EXPECT_EQ(crond.Hups(), 1);
    s.minute = 45;
    ASSERT_EQ(ORVAScheduleSet(&s, 0), 0);
    EXPECT_EQ(crond.Hups(), 1);
    const std::string line = "45\t2\t*\t*\t*\troot\t/usr/orva/bin/orvalocalbkp -a \"MyBackupSet\"\n";
    EXPECT_EQ(ReadFile(kCrontab), std::string(kStock) + line);
    ORVASCHEDULE back;
    // The program name without its directory is enough to find the line, and the command comes
    // back whole, with its path and arguments.
    ASSERT_EQ(ORVAScheduleGet("orvalocalbkp", &back), 1);
    EXPECT_STREQ(back.szCmd, "/usr/orva/bin/orvalocalbkp -a \"MyBackupSet\"");

    // Tightened again, as the set above already left 0644 and the remove has to prove that it sets
    // the mode itself.
    chmod(kCrontab, 0600);
    ASSERT_EQ(ORVAScheduleRemove("orvalocalbkp"), 0);
    EXPECT_EQ(ReadFile(kCrontab), kStock);
    EXPECT_EQ(FileMode(kCrontab), 0644u);
    EXPECT_EQ(crond.Hups(), 1);
    // Nothing to remove: still 0, the mode and a hang-up.
    chmod(kCrontab, 0600);
    ASSERT_EQ(ORVAScheduleRemove("orvalocalbkp"), 0);
    EXPECT_EQ(FileMode(kCrontab), 0644u);
    EXPECT_EQ(crond.Hups(), 1);
    EXPECT_EQ(ReadFile(kCrontab), kStock);
    // No signal for the no-hang-up forms.
    ASSERT_EQ(ORVAScheduleSetNoHup(&s, 0), 0);
    // A null line removes the command's line, and the last argument of 0 suppresses the hang-up.
    ASSERT_EQ(ORVACrontabUpdate("orvalocalbkp", nullptr, 0), 0);
    EXPECT_EQ(crond.Hups(), 0);
}

// With the append flag an identical line is added again instead of replacing the first, so two
// equal calls leave two equal lines.
TEST(Schedule, AppendAddsEveryTime)
{
    WriteFile(kCrontab, kStock);
    ORVASCHEDULE s = Sched(0x7F, 1, 0, 1, 0, "/bin/a");
    ASSERT_EQ(ORVAScheduleSet(&s, 1), 0);  // no pid file: fine
    ASSERT_EQ(ORVAScheduleSet(&s, 1), 0);
    EXPECT_EQ(ReadFile(kCrontab), std::string(kStock) + "0\t1\t*\t*\t*\troot\t/bin/a\n0\t1\t*\t*\t*\troot\t/bin/a\n");
}

// A stale pid must not fail the change, as the crontab is already written by then; the failed
// signal is only reported in the system log.
TEST(Schedule, DeadCronIsLoggedNotFailed)
{
    WriteFile(kCrontab, kStock);
    pid_t pid = fork();
    if (pid == 0) {
        _exit(0);
    }
    // Reaping is what makes the pid dead: a zombie would still accept the signal, and the failure
    // under test would not happen.
    waitpid(pid, nullptr, 0);
    WriteFile(ORVA_CROND_PID_FILE, std::to_string(pid) + "\n");
    // Taken before the call, so a message logged by an earlier test can't satisfy the check.
    size_t mark = SyslogMark();
    ORVASCHEDULE s = Sched(0x7F, 1, 0, 1, 0, "/bin/a");
    EXPECT_EQ(ORVAScheduleSet(&s, 0), 0);
    bool fLogged = false;
    for (const std::string &t : SyslogTextsSince(mark)) {
        fLogged |= t.find("Failed to hup crond") != std::string::npos;
    }
    EXPECT_TRUE(fLogged);
}

// Pins the length limit from both sides. The head is 25 characters, so 103 letters bring the line
// to 128, which a replace refuses and a remove still handles; at 127 the replace works.
TEST(Schedule, LongLineCannotBeReplacedButCanBeRemoved)
{
    const std::string head = "0\t1\t*\t*\t*\troot\t/bin/long ";
    const std::string longLine = head + std::string(128 - head.size(), 'a');
    ASSERT_EQ(longLine.size(), 128u);
    WriteFile(kCrontab, std::string(kStock) + longLine + "\n");
    ORVASCHEDULE s = Sched(0x7F, 2, 0, 2, 0, "/bin/long");
    EXPECT_EQ(ORVAScheduleSet(&s, 0), -1);
    // The refusal must also leave the file alone: neither a cut line nor a second one for the same
    // command.
    EXPECT_EQ(ReadFile(kCrontab), std::string(kStock) + longLine + "\n");
    EXPECT_EQ(ORVAScheduleRemove("/bin/long"), 0);
    EXPECT_EQ(ReadFile(kCrontab), kStock);
    // One character less is still found and replaced.
    WriteFile(kCrontab, std::string(kStock) + longLine.substr(0, 127) + "\n");
    EXPECT_EQ(ORVAScheduleSet(&s, 0), 0);
    EXPECT_EQ(ReadFile(kCrontab), std::string(kStock) + "0\t2\t*\t*\t*\troot\t/bin/long\n");
}

// A line that belongs to the command but has a form the record can't hold gives -1, while a
// commented line is passed over. The last file holds only the comment and gives 0, so the -1 of
// the first file comes from its second line.
TEST(Schedule, CommentsAndOddLinesAreNotSchedules)
{
    WriteFile(kCrontab, "# 0\t1\t*\t*\t*\troot\t/bin/a\n0\t1\t1\t*\t*\troot\t/bin/a\n");
    ORVASCHEDULE s;
    EXPECT_EQ(ORVAScheduleGet("/bin/a", &s), -1);  // day of month set: fields after it empty
    WriteFile(kCrontab, "0\t1-5\t*\t*\t*\troot\t/bin/a\n");
    EXPECT_EQ(ORVAScheduleGet("/bin/a", &s), -1);  // hour range without interval
    // The interval is present this time, so it is the hour 25 that makes the line unreadable.
    WriteFile(kCrontab, "0\t1-25/2\t*\t*\t*\troot\t/bin/a\n");
    EXPECT_EQ(ORVAScheduleGet("/bin/a", &s), -1);
    WriteFile(kCrontab, "# 0\t1\t*\t*\t*\troot\t/bin/a\n");
    EXPECT_EQ(ORVAScheduleGet("/bin/a", &s), 0);
    EXPECT_EQ(ORVAScheduleGet(nullptr, &s), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
}

namespace {

// What cron makes of a line's command (crontab(5)): a '%' not escaped with a
// backslash ends the command, the rest (each further '%' a line break) goes
// to its standard input; "\%" is a '%' of the command.
struct CronJob {
    std::string command;
    std::string input;
};

// Expects a tab-separated line as the writers produce it, ending in a newline. Further '%' signs
// in the input are left as they are, since the caller only needs to know whether the input is
// empty.
CronJob CronMeaning(const std::string &line)
{
    size_t pos = 0;
    // Steps over six tabs, those after the five time fields and the user, to land on the first
    // character of the command.
    for (int i = 0; i < 6; i++) {
        pos = line.find('\t', pos) + 1;
    }
    std::string cmd = line.substr(pos, line.find('\n', pos) - pos);
    CronJob job;
    size_t i = 0;
    for (; i < cmd.size(); i++) {
        // Both characters are consumed for one, so "+\%Y" yields "+%Y" and the loop goes on; a
        // bare '%' in the next branch stops it.
        if (cmd[i] == '\\' && i + 1 < cmd.size() && cmd[i + 1] == '%') {
            job.command += '%';
            i++;
        } else if (cmd[i] == '%') {
            break;
        } else {
            job.command += cmd[i];
        }
    }
    if (i < cmd.size()) {
        job.input = cmd.substr(i + 1);
    }
    return job;
}

}  // namespace

// Setting or removing one command leaves the line of another whose name it
// begins with.
TEST(Schedule, CommandsAreMatchedAsWholeWords)
{
    const std::string other = "0\t3\t*\t*\t*\troot\t/usr/bin/backup_all --full\n";
    WriteFile(kCrontab, std::string(kStock) + other);
    ORVASCHEDULE s = Sched(0x7F, 1, 0, 1, 0, "/usr/bin/backup");
    ASSERT_EQ(ORVAScheduleSetNoHup(&s, 0), 0);
    const std::string mine = "0\t1\t*\t*\t*\troot\t/usr/bin/backup\n";
    // The longer name is left in place and the new line goes to the end, so a match on the
    // beginning of a name would show as a missing line.
    EXPECT_EQ(ReadFile(kCrontab), std::string(kStock) + other + mine);
    s.minute = 9;
    ASSERT_EQ(ORVAScheduleSetNoHup(&s, 0), 0);
    EXPECT_EQ(ReadFile(kCrontab), std::string(kStock) + other + "9\t1\t*\t*\t*\troot\t/usr/bin/backup\n");

    ORVASCHEDULE back;
    // Two spellings find a command: its full path and its last path component.
    for (const char *szCmd : {"/usr/bin/backup", "backup"}) {
        ASSERT_EQ(ORVAScheduleGet(szCmd, &back), 1) << szCmd;
        EXPECT_STREQ(back.szCmd, "/usr/bin/backup");
    }
    ASSERT_EQ(ORVAScheduleGet("backup_all", &back), 1);
    EXPECT_STREQ(back.szCmd, "/usr/bin/backup_all --full");
    // None of these is a whole match: a name cut short, a partial path, an argument, the tail of a
    // name, and a command whose last argument is cut.
    for (const char *szCmd : {"/usr/bin/back", "bin/backup_all", "--full", "ckup", "/usr/bin/backup_all --fu"}) {
        EXPECT_EQ(ORVAScheduleGet(szCmd, &back), 0) << szCmd;
    }
    ASSERT_EQ(ORVAScheduleRemove("/usr/bin/backup"), 0);
    EXPECT_EQ(ReadFile(kCrontab), std::string(kStock) + other);
    ASSERT_EQ(ORVAScheduleRemove("/usr/bin/backup"), 0);
    EXPECT_EQ(ReadFile(kCrontab), std::string(kStock) + other);
}

// A '%' of the command is written so that cron runs the command as given,
// with nothing on its input.
TEST(Schedule, PercentIsWrittenEscaped)
{
    WriteFile(kCrontab, kStock);
    const char *const kCommands[] = {"/usr/bin/report 50%done%rm -rf /volume1", "/bin/date +%Y-%m-%d", "/bin/x %"};
    std::string lines;
    for (const char *szCmd : kCommands) {
        SCOPED_TRACE(szCmd);
        ORVASCHEDULE s = Sched(0x7F, 4, 0, 4, 0, szCmd);
        // The second call must recognise the escaped line as the same command. Comparing the plain
        // command with the escaped text would miss it and leave two lines.
        ASSERT_EQ(ORVAScheduleSetNoHup(&s, 0), 0);
        ASSERT_EQ(ORVAScheduleSetNoHup(&s, 0), 0);  // found again: one line
        std::string all = ReadFile(kCrontab);
        ASSERT_EQ(all.compare(0, strlen(kStock), kStock), 0);
        // Lines of the earlier commands stay ahead of this one, so skipping the stock text and
        // what has been collected leaves only the new line.
        std::string line = all.substr(strlen(kStock) + lines.size());
        ASSERT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
        CronJob job = CronMeaning(line);
        // An unescaped '%' at the very end, as in "/bin/x %", would also leave the input empty;
        // there only this comparison of the command would catch it.
        EXPECT_EQ(job.command, szCmd) << line;
        EXPECT_EQ(job.input, "") << line;
        ORVASCHEDULE back;
        ASSERT_EQ(ORVAScheduleGet(szCmd, &back), 1);
        EXPECT_STREQ(back.szCmd, szCmd);
        lines += line;
    }
    EXPECT_EQ(lines, "0\t4\t*\t*\t*\troot\t/usr/bin/report 50\\%done\\%rm -rf /volume1\n"
                     "0\t4\t*\t*\t*\troot\t/bin/date +\\%Y-\\%m-\\%d\n"
                     "0\t4\t*\t*\t*\troot\t/bin/x \\%\n");
    EXPECT_TRUE(CrontabAccepts(ReadFile(kCrontab)));
}

// Commands cron would not run as given: no job at all, or another one.
TEST(Schedule, CommandsCronWouldNotRunAreRefused)
{
    WriteFile(kCrontab, kStock);
    for (const char *szCmd : {"#/bin/job", " /bin/job", "\t/bin/job", " #/bin/job", "/bin/job \\%x"}) {
        SCOPED_TRACE(szCmd);
        ORVASCHEDULE s = Sched(0x7F, 1, 0, 1, 0, szCmd);
        for (int fAppend : {0, 1}) {
            OLIBCErrSet(0);
            EXPECT_EQ(ORVAScheduleSetNoHup(&s, fAppend), -1);
            EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
        }
    }
    // No end inside the record.
    ORVASCHEDULE s = Sched(0x7F, 1, 0, 1, 0, "");
    // Overwrites the terminator that Sched put there, so the array holds no zero byte at all. The
    // call must notice this within the array's bounds instead of reading past it.
    memset(s.szCmd, 'x', sizeof(s.szCmd));
    EXPECT_EQ(ORVAScheduleSetNoHup(&s, 0), -1);
    EXPECT_EQ(ReadFile(kCrontab), kStock);
}

// Lines in the "@" forms, and others that are not five time fields, a user
// and a command, are nobody's timed line: the writers and the get leave
// them, whatever words they hold.
TEST(Schedule, OnlyTimedLinesAreACommandsLine)
{
    const std::string timed = "0\t3\t*\t*\t*\troot\t/usr/bin/backup\n";
    const std::string set = "2\t7\t*\t*\t*\troot\t/usr/bin/backup\n";
    // In the first, second and fourth lines the seventh word is /usr/bin/backup, just where a
    // timed line has its command. Counting words is therefore not enough; the time fields
    // themselves must be checked.
    const char *const kOthers[] = {
        "@hourly root test -x /usr/bin/backup && /usr/bin/backup --quick\n",
        "@reboot root nice -n 19 ionice /usr/bin/backup\n",
        "  @daily\troot /usr/bin/backup\n",
        "BACKUP=1 root x y z w /usr/bin/backup\n",
    };
    for (const char *szOther : kOthers) {
        SCOPED_TRACE(szOther);
        // The odd line stands before the timed one, so a search that accepted it would meet it
        // first.
        WriteFile(kCrontab, std::string(kStock) + szOther + timed);
        ORVASCHEDULE s;
        ASSERT_EQ(ORVAScheduleGet("/usr/bin/backup", &s), 1);
        EXPECT_EQ(s.hourStart, 3);
        EXPECT_EQ(s.minute, 0);
        EXPECT_STREQ(s.szCmd, "/usr/bin/backup");
        s = Sched(0x7F, 7, 0, 7, 2, "/usr/bin/backup");
        ASSERT_EQ(ORVAScheduleSet(&s, 0), 0);
        EXPECT_EQ(ReadFile(kCrontab), std::string(kStock) + szOther + set);
        EXPECT_TRUE(CrontabAccepts(ReadFile(kCrontab)));
        ASSERT_EQ(ORVAScheduleRemove("/usr/bin/backup"), 0);
        EXPECT_EQ(ReadFile(kCrontab), std::string(kStock) + szOther);
        EXPECT_EQ(ORVAScheduleGet("/usr/bin/backup", &s), 0);
        ASSERT_EQ(ORVAScheduleRemove("/usr/bin/backup"), 0);
        // The line is passed without its newline, since a line break inside it is refused. With no
        // timed line left to replace, it is added.
        ASSERT_EQ(ORVACrontabUpdate("/usr/bin/backup", set.substr(0, set.size() - 1).c_str(), 0), 0);
        EXPECT_EQ(ReadFile(kCrontab), std::string(kStock) + szOther + set);
    }

    // Timed lines as people write them (blanks, ranges, steps, lists, names)
    // are still found: the one changed, every other line kept.
    const std::string people = "# backups\n*/15 8-18 * * mon-fri root /usr/bin/report --short\n"
                               "30 2 1,15 jan,jul * root /usr/bin/cleanup\n";
    // Several blanks between fields and at the start must still parse, and weekday 0 must come
    // back as bit 0, mask 0x01.
    WriteFile(kCrontab, std::string(kStock) + people + "  5  1  *  *  0  root  /usr/bin/backup --full\n");
    ORVASCHEDULE s;
    ASSERT_EQ(ORVAScheduleGet("/usr/bin/backup", &s), 1);
    EXPECT_EQ(s.wdayMask, 0x01u);
    EXPECT_STREQ(s.szCmd, "/usr/bin/backup --full");
    s = Sched(0x7F, 7, 0, 7, 2, "/usr/bin/backup");
    ASSERT_EQ(ORVAScheduleSet(&s, 0), 0);
    EXPECT_EQ(ReadFile(kCrontab), std::string(kStock) + people + set);
    // These two lines use steps, ranges, lists and names that a record can't express, yet they can
    // be removed by command. The "# backups" comment above them stays.
    ASSERT_EQ(ORVAScheduleRemove("/usr/bin/report"), 0);
    ASSERT_EQ(ORVAScheduleRemove("/usr/bin/cleanup"), 0);
    EXPECT_EQ(ReadFile(kCrontab), std::string(kStock) + "# backups\n" + set);
    EXPECT_TRUE(CrontabAccepts(ReadFile(kCrontab)));
}

namespace {

// Gives the exact text expected for a job that runs once a day, every day; SetLine below builds
// the matching record, so the two must be changed together.
std::string Line(int minute, int hour, const std::string &cmd)
{
    return std::to_string(minute) + "\t" + std::to_string(hour) + "\t*\t*\t*\troot\t" + cmd + "\n";
}

int SetLine(int minute, int hour, const std::string &cmd, int fAppend)
{
    ORVASCHEDULE s = Sched(0x7F, hour, 0, hour, minute, cmd.c_str());
    return ORVAScheduleSet(&s, fAppend);
}

// Counts whole lines only. The newline put in front lets the first line match and keeps "0\t1"
// from matching inside "10\t1". Searching on from pos + 1, not from the end of the match, matters
// because two adjacent equal lines share the newline between them.
size_t Count(const std::string &text, const std::string &line)
{
    size_t n = 0;
    for (size_t pos = ("\n" + text).find("\n" + line); pos != std::string::npos;
         pos = ("\n" + text).find("\n" + line, pos + 1)) {
        n++;
    }
    return n;
}

}  // namespace

// A second writer let go between one writer's read of the crontab and its
// rename waits for it, then makes its own change on the renamed file: both
// stand, whatever the machine's speed.
TEST(ScheduleLock, ChangeLandingBeforeAnothersRenameStands)
{
    // The expected text holds both changes. Had the second writer worked from the crontab as it
    // was before the first one's rename, its own rename would bring back the old line, such as "0
    // 1" for /bin/r.
    struct Case {
        const char *szName;
        std::string before;
        std::function<int()> first, second;
        std::string after;
    } const cases[] = {
        {"replace, add", Line(0, 1, "/bin/r"), [] { return SetLine(1, 5, "/bin/r", 0); },
         [] { return SetLine(0, 2, "/bin/a", 0); }, Line(1, 5, "/bin/r") + Line(0, 2, "/bin/a")},
        {"remove, append", Line(0, 1, "/bin/d"), [] { return ORVAScheduleRemove("/bin/d"); },
         [] { return SetLine(0, 3, "/bin/p", 1); }, Line(0, 3, "/bin/p")},
        {"update, update", Line(0, 1, "/bin/u") + Line(0, 1, "/bin/v"),
         [] { return ORVACrontabUpdate("/bin/u", "9\t9\t*\t*\t*\troot\t/bin/u", 0); },
         [] { return ORVACrontabUpdate("/bin/v", "8\t8\t*\t*\t*\troot\t/bin/v", 0); },
         Line(9, 9, "/bin/u") + Line(8, 8, "/bin/v")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.szName);
        WriteFile(kCrontab, std::string(kStock) + c.before);
        Gated second(c.second);
        // The first writer's new file is complete, not yet renamed in.
        ReleaseAfterCall("fsync", "/etc/crontab.orva-rewrite-*", 1, second);
        EXPECT_EQ(c.first(), 0);
        // Without this the case could pass with the two writers simply running one after the
        // other, never having overlapped.
        EXPECT_TRUE(AfterCallActed());
        EXPECT_EQ(second.Result(), 0);
        EXPECT_EQ(ReadFile(kCrontab), std::string(kStock) + c.after);
    }
}

// Eight writers at once, each its own command, ten rounds: every change
// that answered success stands once, every other line stays. One after
// another as the control.
TEST(ScheduleLock, EightWritersAtOnceAllStand)
{
    auto cmd = [](int i) { return "/usr/bin/job" + std::to_string(i); };
    for (bool fRemove : {false, true}) {
        // Round -1 makes the same eight calls in sequence, so a failure there points at the calls
        // themselves and one in rounds 0 to 9 at their overlap.
        for (int round = -1; round < 10; round++) {
            SCOPED_TRACE(std::string(fRemove ? "remove, append" : "replace, add") + " round " +
                         std::to_string(round));
            std::string before = kStock;
            for (int i = 0; i < 4; i++) {
                before += Line(0, i, cmd(i));
            }
            WriteFile(kCrontab, before);
            // Four change a line of theirs, four add one.
            auto call = [&](int i) {
                if (i < 4) {
                    return fRemove ? ORVAScheduleRemove(cmd(i).c_str()) : SetLine(30, i, cmd(i), 0);
                }
                // The adding writers use the append form when the others remove and the replacing
                // form when they replace, so both ways of adding meet concurrent changes.
                return SetLine(15, i, cmd(i), fRemove ? 1 : 0);
            };
            std::vector<int> results;
            if (round < 0) {
                for (int i = 0; i < 8; i++) {
                    results.push_back(call(i));
                }
            } else {
                results = AtOnce(8, call);
            }
            EXPECT_EQ(results, std::vector<int>(8, 0));
            const std::string after = ReadFile(kCrontab);
            EXPECT_EQ(after.compare(0, strlen(kStock), kStock), 0) << after;
            // Lines are counted, not compared in order, because the writers may finish in any
            // sequence.
            for (int i = 0; i < 8; i++) {
                const std::string mine = i < 4 ? Line(30, i, cmd(i)) : Line(15, i, cmd(i));
                EXPECT_EQ(Count(after, mine), i < 4 && fRemove ? 0u : 1u) << mine << after;
                if (i < 4) {
                    EXPECT_EQ(Count(after, Line(0, i, cmd(i))), 0u) << after;
                }
            }
            // The total catches what the single counts can't, such as a stray or half-written
            // line. With six stock lines it is 14 after replacing and adding four each, and 10
            // after removing four and adding four.
            EXPECT_EQ(std::count(after.begin(), after.end(), '\n'),
                      std::count(kStock, kStock + strlen(kStock), '\n') + (fRemove ? 4 : 8))
                << after;
        }
    }
    EXPECT_TRUE(CrontabAccepts(ReadFile(kCrontab)));
}

// The lock file's name holds something else (a link, a foreign file, a
// FIFO): refused, never followed, the crontab as it was.
TEST(ScheduleLock, PlantedLockNameIsNeverFollowed)
{
    for (Plant plant : {Plant::kLink, Plant::kDanglingLink, Plant::kForeignFile, Plant::kFifo}) {
        SCOPED_TRACE(PlantName(plant));
        WriteFile(kCrontab, std::string(kStock) + Line(0, 1, "/bin/r"));
        Planted planted("/etc/crontab.lock", plant);
        int result = 0;
        // Opening a FIFO can block until the other end is opened, so the first attempt runs under
        // a limit and a hang becomes a failure. The result starts as 0 so that the -1 has to come
        // from the call.
        ASSERT_TRUE(ReturnsWithin(10, [] { return SetLine(5, 5, "/bin/r", 0); }, &result));
        EXPECT_EQ(result, -1);
        EXPECT_EQ(SetLine(5, 5, "/bin/a", 1), -1);
        EXPECT_EQ(ORVAScheduleRemove("/bin/r"), -1);
        EXPECT_EQ(ReadFile(kCrontab), std::string(kStock) + Line(0, 1, "/bin/r"));
        // The planted object itself must survive too: a refused writer may neither replace it nor
        // remove it to make room for a lock of its own.
        EXPECT_TRUE(planted.Kept());
    }
}
