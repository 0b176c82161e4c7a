// The fan default, the thumbnail queues, crontab lines of sync tasks and of
// old maintenance commands, the auto-update schedule, package start
// scripts, the mail settings backup and the recycle-bin switch.
#include <errno.h>
#include <signal.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "shareset/share_set_test_util.h"
#include "novator/steps.h"
#include "novator/updt.h"
#include "orva/crontab.h"
#include "sandbox/after_call_harness.h"
#include "sandbox/clock_harness.h"
#include "sandbox/disk_harness.h"
#include "sandbox/harness.h"
#include "sandbox/planted_harness.h"
#include "sandbox/service_harness.h"
#include "step_passes.h"
#include "sys_steps_fixture.h"

using namespace orvatest;
using namespace syssteps;

namespace {

// Runs the update steps one by one on old system files laid for each case, and checks the return
// value, the exact file bytes and the log. The mark is taken before the step, because SyslogHas()
// looks only at what was logged after it. Faults are armed just before a call and cleared before
// the next clean run. Many tests call a step twice, since a second run must neither convert again
// nor lose what the first one kept. Signals to daemons are read from a kill journal, and crontab
// text is also given to the real crontab program when it is installed.
const char kCrondPid[] = "/var/run/crond.pid";

bool CrontabAccepts(const std::string &content)
{
    WriteFile("/tmp/check.cron", content);
    // With -n the program only checks the syntax and installs nothing. It wants a line break at
    // the end of the last line, so callers pass text that has one.
    return RunProgram({"/usr/bin/crontab", "-n", "/tmp/check.cron"}) == 0;
}

// Asked before CrontabAccepts(), so that a system without the tool skips the check instead of
// blaming the crontab.
bool CrontabCheckerMissing()
{
    return access("/usr/bin/crontab", X_OK) != 0;
}

// The signals sent to the environment daemon stand-in during fn.
std::vector<int> EnvSignals(const std::function<void()> &fn)
{
    const pid_t pid = StartNamedProcess("envmond");
    WriteFile("/var/run/envmond.pid", std::to_string(pid) + "\n");
    KillJournalStart();
    fn();
    std::vector<int> v;
    for (const auto &[target, sig] : KillJournal()) {
        // Signals to other processes are left out, so an empty result means the daemon was not
        // signalled, not that nothing was.
        if (target == pid) {
            v.push_back(sig);
        }
    }
    kill(pid, SIGKILL);
    return v;
}

}  // namespace

TEST(StepFanDefault, TableTypesAndStoredSettings)
{
    const std::string dual = "support_fan_adjust_dual_mode=\"yes\"\n";
    // One row for each fan table, chosen by the dual-mode switch and the unit's unique name. The
    // number serves only to label a failure.
    struct Type {
        int type;
        std::string defaults;
        // The setting after the step for "", "low", "Low", "high"; "=" unchanged.
        const char *rgszAfter[4];
    } const types[] = {
        {1, "unique=\"orvatech_x86_m5\"\n", {"=", "=", "=", "="}},
        {2, "support_fan_adjust_dual_mode=\"no\"\n", {"low", "low", "low", "low"}},
        {3, dual + "unique=\"orvatech_powerpc_m1\"\n", {"high", "=", "=", "="}},
        {4, dual + "unique=\"orvatech_x86_m5\"\n", {"low", "low_stop", "low", "low"}},
    };
    // The order must match the columns of rgszAfter: type 4 with index 1 reads "low" before and
    // "low_stop" after.
    const char *const rgszBefore[4] = {"", "low", "Low", "high"};
    for (const Type &t : types) {
        for (int i = 0; i < 4; i++) {
            SCOPED_TRACE("type " + std::to_string(t.type) + " value \"" + rgszBefore[i] + "\"");
            WriteFile(kDefaults, t.defaults);
            const std::string head = "hostname=\"nas\"\n";
            // The empty value lays no line for the key at all, so this column covers a unit where
            // the setting was never stored.
            const std::string before =
                head + (rgszBefore[i][0] == '\0' ? "" : "fan_config_type_internal=\"" + std::string(rgszBefore[i]) + "\"\n");
            WriteFile(kInfo, before);
            size_t mark = SyslogMark();
            // Starts at a value no check expects, so the comparison with 0 also proves that the
            // step was called inside EnvSignals().
            int ret = 1;
            const std::vector<int> sigs = EnvSignals([&] { ret = UpdateDefaultFanSpeedType(); });
            EXPECT_EQ(ret, 0);
            EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> UpdateDefaultFanSpeedType, err: 0"));
            const std::string after = t.rgszAfter[i];
            // Unchanged means the whole file, so the mark novator_fan_default_set must be absent
            // too, and the daemon is left alone.
            if (after == "=") {
                EXPECT_EQ(ReadFile(kInfo), before);
                EXPECT_TRUE(sigs.empty());
                continue;
            }
            const std::string line = "fan_config_type_internal=\"" + after + "\"\n";
            EXPECT_EQ(ReadFile(kInfo), head + line + "novator_fan_default_set=\"yes\"\n");
            // Exactly one signal for a changed setting; a second one, or one of another number,
            // fails here.
            EXPECT_EQ(sigs, std::vector<int>{46});
        }
    }
}

// The current table's conversion is not idempotent: it is made once.
TEST(StepFanDefault, ConvertedOnceAndUnknownTableFails)
{
    WriteFile(kDefaults, "support_fan_adjust_dual_mode=\"yes\"\nunique=\"orvatech_x86_m5\"\n");
    WriteFile(kInfo, "fan_config_type_internal=\"low\"\n");
    EXPECT_EQ(UpdateDefaultFanSpeedType(), 0);
    const std::string converted = "fan_config_type_internal=\"low_stop\"\nnovator_fan_default_set=\"yes\"\n";
    EXPECT_EQ(ReadFile(kInfo), converted);
    // By the table above, "low_stop" on this unit would turn into "low". The stored mark is what
    // stops the second run, which must not signal the daemon either.
    std::vector<int> sigs = EnvSignals([] { EXPECT_EQ(UpdateDefaultFanSpeedType(), 0); });
    EXPECT_EQ(ReadFile(kInfo), converted);
    EXPECT_TRUE(sigs.empty());

    // The daemon's signal failing still records the setting that stands.
    WriteFile(kInfo, "fan_config_type_internal=\"low\"\n");
    // The pid file names a process that should not exist, so the signal fails. The result is -1,
    // yet setting and mark are both written, so a later run does not convert again.
    WriteFile("/var/run/envmond.pid", "999999\n");
    EXPECT_EQ(UpdateDefaultFanSpeedType(), -1);
    EXPECT_EQ(ReadFile(kInfo), converted);

    // Without the defaults file neither the dual-mode switch nor the unique name can be read, so
    // no table can be chosen and the setting must stay as it is.
    unlink(kDefaults);
    unlink("/var/run/envmond.pid");
    WriteFile(kInfo, "fan_config_type_internal=\"low\"\n");
    size_t mark = SyslogMark();
    EXPECT_EQ(UpdateDefaultFanSpeedType(), -1);
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> Cannot get the correct type of fan table"));
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> UpdateDefaultFanSpeedType, err: -1"));
    EXPECT_EQ(ReadFile(kInfo), "fan_config_type_internal=\"low\"\n");
}

// A run cut after the setting and before its mark, then a whole run: not
// converted twice ("low_stop" would become "low").
TEST(StepFanDefault, RunCutThenRunAgain)
{
    WriteFile(kDefaults, "support_fan_adjust_dual_mode=\"yes\"\nunique=\"orvatech_x86_m5\"\n");
    const std::string before = "fan_config_type_internal=\"low\"\n";
    for (unsigned nth : {1u, 2u}) {
        SCOPED_TRACE(nth);
        WriteFile(kInfo, before);
        // Fails the first matching rename of the settings file in one round and the second in the
        // other, so that a cut before and a cut between two rewrites are both tried.
        FaultAdd(FK_OP_RENAME, "/etc/*orvainfo.conf*", nth, EIO, 1);
        // The result is not checked: what counts is that the whole run afterwards ends in
        // "low_stop" with its mark, wherever the first one stopped.
        UpdateDefaultFanSpeedType();
        FaultClearAll();
        EXPECT_EQ(UpdateDefaultFanSpeedType(), 0);
        EXPECT_EQ(ReadFile(kInfo), "fan_config_type_internal=\"low_stop\"\nnovator_fan_default_set=\"yes\"\n");
    }
}

TEST(StepThumbnails, BothQueuesHoldThePhotoFolder)
{
    LayOldSystemFiles();
    size_t mark = SyslogMark();
    EXPECT_EQ(UpdateGenerateNewThumbnails(), 0);
    // The queue line carries the target of the photo link, not the link's own path. The old
    // entries are replaced, as the video folder that the skipped cases below still find in the
    // second queue shows.
    EXPECT_EQ(ReadFile(kThumbQueue), "R:/volume1/photo\n");
    EXPECT_EQ(ReadFile(kFlvQueue), "R:/volume1/photo\n");
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> Ready write [/var/spool/thumb_create.queue]"));
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> Ready write [/var/spool/flv_create.queue]"));
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> UpdateGenerateNewThumbnails, err: 0"));

    struct Case {
        const char *szWhat;
        std::function<void()> lay;
        int ret;
        const char *szLog;
    } const cases[] = {
        {"no link", [] { unlink(kPhotoLink); }, 0,
         "novator_lib:<digits> Not found /var/services/photo, skip Generate New Thumbnails"},
        {"a folder", [] { unlink(kPhotoLink); MkdirP(kPhotoLink); }, -1,
         "novator_lib:<digits> Fail to readlink, err=Invalid argument"},
        // A line break would queue a folder of the link's choosing.
        {"a line break", [] { unlink(kPhotoLink); symlink("/volume1/photo\nR:/", kPhotoLink); }, -1,
         "novator_lib:<digits> Bad target of /var/services/photo, skip Generate New Thumbnails"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.szWhat);
        // The folder case leaves a directory where the link belongs, and unlink cannot remove
        // that. On a link or a missing path this call just fails without effect.
        rmdir(kPhotoLink);
        LayOldSystemFiles();
        c.lay();
        mark = SyslogMark();
        EXPECT_EQ(UpdateGenerateNewThumbnails(), c.ret);
        EXPECT_TRUE(SyslogHas(mark, c.szLog));
        // The queue still holds its old entry, so a skipped or failed step must stop before it
        // touches the queues.
        EXPECT_EQ(ReadFile(kFlvQueue), "R:/volume1/video\n");
    }
}

TEST(StepThumbnails, PlantedQueuesAreReplacedNotWritten)
{
    for (Plant plant : AllPlants()) {
        if (plant == Plant::kHardLink) {
            continue;  // the victim lies on "/tmp", another file system than "/var/spool"
        }
        SCOPED_TRACE(PlantName(plant));
        LayOldSystemFiles();
        // The old queues have to go first, so that the planted object can take their names.
        unlink(kThumbQueue);
        unlink(kFlvQueue);
        Planted thumb(kThumbQueue, plant);
        Planted flv(kFlvQueue, plant);
        EXPECT_EQ(UpdateGenerateNewThumbnails(), 0);
        EXPECT_TRUE(thumb.Untouched());
        EXPECT_TRUE(flv.Untouched());
        for (const char *szQueue : {kThumbQueue, kFlvQueue}) {
            struct stat st = {};
            // lstat does not follow links, so a link left in place would show as a link and fail
            // the check for a regular file.
            ASSERT_EQ(lstat(szQueue, &st), 0);
            EXPECT_TRUE(S_ISREG(st.st_mode)) << szQueue;
            EXPECT_EQ(ReadFile(szQueue), "R:/volume1/photo\n");
        }
    }
}

TEST(StepSyncTaskCron, TaskLinesGoOnlyOnUnitsWithSyncTasks)
{
    LayOldSystemFiles();
    size_t mark = SyslogMark();
    EXPECT_EQ(UpdateDelR2REntryFromCrontab(), 0);
    // The task "photos to office" is removed while "photos to office 2" stays, so the whole quoted
    // name must match and not just its beginning. The vacuumdb and rm lines belong to another step
    // and are kept here.
    EXPECT_EQ(ReadFile(kCrontab),
              "SHELL=/bin/sh\n"
              "17 *\t* * *\troot\tcd / && run-parts --report /etc/cron.hourly\n"
              "0\t5\t*\t*\t*\troot\t/usr/orva/bin/r2r_syncer sync \"photos to office 2\"\n"
              "0\t2\t*\t*\t*\troot\t/usr/orva/pgsql/bin/vacuumdb -a -z -U admin\n"
              "0\t0\t*\t*\t*\troot\t/bin/rm -f /var/log/*.html\n"
              "0\t1\t*\t*\t*\troot\t/bin/rm -f /var/log/old.html\n");
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> UpdateDelR2REntryFromCrontab, err: 0"));

    // A task name holding a line break cannot be removed; the next follows.
    LayOldSystemFiles();
    WriteFile(kR2RTasks, "[a\rb]\n[photos to office]\n");
    mark = SyslogMark();
    // A name that cannot be removed is logged but does not fail the step, unlike the failed
    // rewrite further down, which gives -1.
    EXPECT_EQ(UpdateDelR2REntryFromCrontab(), 0);
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> ORVAScheduleRemove() failed!! szCmd=[<any>], "
                                "orvaerr=[0x0D00 <any>:<digits>]"));
    EXPECT_EQ(ReadFile(kCrontab).find("\"photos to office\""), std::string::npos);

    // A failed rewrite keeps the task's line; the run says so, and the next
    // one removes it.
    LayOldSystemFiles();
    // The pattern with a dot after the crontab's name hits the new file being written beside it,
    // so the crontab itself is never half written.
    FaultAdd(FK_OP_FLUSH, std::string(kCrontab) + ".*", 1, EIO);
    mark = SyslogMark();
    EXPECT_EQ(UpdateDelR2REntryFromCrontab(), -1);
    FaultClearAll();
    EXPECT_NE(ReadFile(kCrontab).find("r2r_syncer sync \"photos to office\"\n"), std::string::npos);
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> UpdateDelR2REntryFromCrontab, err: -1"));
    // The same call without the fault: the task list must still be there after a failure, or this
    // run would not know which line to remove.
    EXPECT_EQ(UpdateDelR2REntryFromCrontab(), 0);
    EXPECT_EQ(ReadFile(kCrontab).find("\"photos to office\""), std::string::npos);

    // Cases in which the step has nothing to do: each returns 0 and leaves the crontab byte for
    // byte.
    struct Case {
        const char *szWhat;
        std::function<void()> lay;
        const char *szLog;  // nullptr: the step logs nothing
    } const cases[] = {
        {"no support_r2r", [] { WriteFile(kDefaults, "support_r2r=\"no\"\n"); }, nullptr},
        {"no defaults", [] { unlink(kDefaults); }, nullptr},
        {"no tasks", [] { unlink(kR2RTasks); },
         "novator_lib:<digits> Not found R2R tasks!!, orvaerr=[0x<any> <any>:<digits>]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.szWhat);
        LayOldSystemFiles();
        c.lay();
        mark = SyslogMark();
        EXPECT_EQ(UpdateDelR2REntryFromCrontab(), 0);
        EXPECT_EQ(ReadFile(kCrontab), kOldCrontab);
        if (c.szLog != nullptr) {
            EXPECT_TRUE(SyslogHas(mark, c.szLog));
        } else {
            // The step does not even log its usual closing line, so it must leave before that when
            // the unit has no sync tasks.
            EXPECT_FALSE(SyslogHas(mark, "novator_lib:<any>"));
        }
    }
}

TEST(StepManUtil, FileDeleted)
{
    // A file that is already missing counts as success, so a repeated run returns 0. A folder
    // cannot be unlinked, which gives -1.
    struct Case {
        const char *szWhat;
        std::function<void()> lay;
        int ret;
        const char *szLog;
    } const cases[] = {
        {"present", [] { WriteFile(kManUtil, "x\n"); }, 0, nullptr},
        {"missing", [] {}, 0, nullptr},
        {"a folder", [] { MkdirP(kManUtil); }, -1,
         "novator_lib:<digits> Failed to update [/usr/orva/etc/manutil.conf], errno=Is a directory"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.szWhat);
        // Clears a file left by the case before. It would not remove a folder, which is why the
        // folder case stands last.
        unlink(kManUtil);
        c.lay();
        size_t mark = SyslogMark();
        EXPECT_EQ(UpdateUnlinkManUtil(), c.ret);
        EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> UpdateUnlinkManUtil, err: " + std::to_string(c.ret)));
        if (c.szLog != nullptr) {
            EXPECT_TRUE(SyslogHas(mark, c.szLog));
        } else {
            // Cases without a log text are the successful ones, so here the file must be gone.
            EXPECT_FALSE(FileExists(kManUtil));
        }
    }
}

TEST(StepCrondConf, OldMaintenanceLinesGoOthersStayByteForByte)
{
    // Near misses that must stay: a named file instead of the star, "htm" without its l, and a
    // line with odd spacing, an escaped percent sign and a carriage return, which any reformatting
    // would change.
    const std::string keep = "SHELL=/bin/sh\n"
                             "0\t1\t*\t*\t*\troot\t/bin/rm -f /var/log/old.html\n"
                             "0\t1\t*\t*\t*\troot\t/bin/rm -f /var/log/*.htm\n"
                             " 5  6 * * *  root   /usr/bin/true \"a\\%b\"\r\n";
    // A line goes as soon as it contains the pattern, so the text after the file name in the third
    // line does not save it, nor does the comment sign in the last.
    const std::string dropped = "0\t2\t*\t*\t*\troot\t/usr/orva/pgsql/bin/vacuumdb -a -z -U admin\n"
                                "0\t0\t*\t*\t*\troot\t/bin/rm -f /var/log/*.html\n"
                                // The pattern's dot stands for any character.
                                "0\t0\t*\t*\t*\troot\t/bin/rm -f /var/log/*_html 2>/dev/null\n"
                                "#vacuumdb weekly\n";
    // The last line has no line break and must not gain one. The mode 0640 and group 42 are
    // unusual on purpose: a replaced file would lose them unless the step carries them over.
    WriteFile(kCrontab, dropped + keep + "9 9 * * * root /bin/last", 0640, 0, 42);
    // A link under a fixed temporary name; it stays untouched only if the step does not write
    // through that path.
    Planted planted("/tmp/crontab_tmp", Plant::kLink);
    size_t mark = SyslogMark();
    EXPECT_EQ(UpdateCrondConf(), 0);
    EXPECT_EQ(ReadFile(kCrontab), keep + "9 9 * * * root /bin/last");
    EXPECT_EQ(FileMode(kCrontab), 0640u);
    struct stat st = {};
    ASSERT_EQ(stat(kCrontab, &st), 0);
    EXPECT_EQ(st.st_gid, 42u);
    EXPECT_TRUE(planted.Untouched());
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> UpdateCrondConf"));
    EXPECT_FALSE(SyslogHas(mark, "<any>Failed to remove<any>"));
    if (CrontabCheckerMissing()) {
        GTEST_SKIP() << "crontab -n (package cron) is not installed";
    }
    // The line break is added for the checker, as the kept text ends without one.
    EXPECT_TRUE(CrontabAccepts(ReadFile(kCrontab) + "\n"));
}

// A schedule set while the step filters the crontab (let go once the
// step's new file is complete, before its rename) waits for the step and
// stands after it; the step's removal stands too.
TEST(StepCrondConf, ScheduleSetMeanwhileStands)
{
    const std::string keep = "SHELL=/bin/sh\n0\t1\t*\t*\t*\troot\t/usr/bin/keep\n";
    WriteFile(kCrontab, keep + "0\t2\t*\t*\t*\troot\t/usr/orva/pgsql/bin/vacuumdb -a -z\n", 0644);
    // All seven weekday bits are set and the time is 4:05, which comes out as minute 5, hour 4 and
    // a star for the weekdays.
    Gated second([] {
        ORVASCHEDULE sched = {};
        sched.wdayMask = 0x7F;
        sched.hourStart = 4;
        sched.hourEnd = 4;
        sched.minute = 5;
        strcpy(sched.szCmd, "/usr/bin/later");
        return ORVAScheduleSetNoHup(&sched, 1);
    });
    // At this fsync the new file holds the filtered text but is not yet in place. A schedule
    // written into the old crontab now, without waiting, would be lost when the rename replaces
    // it.
    ReleaseAfterCall("fsync", "/etc/crontab.orva-rewrite-*", 1, second);
    EXPECT_EQ(UpdateCrondConf(), 0);
    // Without this check the test would also pass if the hook never fired and the two writers
    // never met.
    EXPECT_TRUE(AfterCallActed());
    EXPECT_EQ(second.Result(), 0);
    EXPECT_EQ(ReadFile(kCrontab), keep + "5\t4\t*\t*\t*\troot\t/usr/bin/later\n");
}

TEST(StepCrondConf, FailedRewriteKeepsTheFile)
{
    for (Plant plant : AllPlants()) {
        SCOPED_TRACE(PlantName(plant));
        WriteFile(kCrontab, kOldCrontab, 0644);
        Planted planted("/tmp/crontab_tmp", plant);
        size_t mark = SyslogMark();
        FaultAdd(FK_OP_RENAME, std::string(kCrontab) + ".*", 1, EIO);
        // The filtered text was ready but could not be put in place, so the crontab keeps all its
        // old lines, and both removals are reported as failed.
        EXPECT_EQ(UpdateCrondConf(), -1);
        FaultClearAll();
        EXPECT_EQ(ReadFile(kCrontab), kOldCrontab);
        EXPECT_TRUE(planted.Untouched());
        EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> Failed to remove vacuumdb from crontab."));
        EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> Failed to remove \"rm -f /var/log/\\*.html\" from crontab."));
        EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> UpdateCrondConf"));
    }
    // No crontab: nothing to do.
    unlink(kCrontab);
    // Success without a crontab must not create an empty one.
    EXPECT_EQ(UpdateCrondConf(), 0);
    EXPECT_FALSE(FileExists(kCrontab));
}

TEST(StepAutoUpdate, TwoWeekdaysAtOneRandomTime)
{
    if (CrontabCheckerMissing()) {
        GTEST_SKIP() << "crontab -n (package cron) is not installed";
    }
    const std::string stock = "SHELL=/bin/sh\n17 *\t* * *\troot\tcd / && run-parts --report /etc/cron.hourly\n";
    WriteFile(kInfo, "runAutoupdateQOR=\"yes\"\n");
    // The recorder and the journal run before the first round, so the hang-ups of all rounds are
    // counted.
    const pid_t crond = StartHupRecorder("crond", kCrondPid);
    KillJournalStart();
    std::set<std::string> masks;
    // Steps of 3607 seconds below 12 * 3607 give exactly 12 rounds, each at another clock time;
    // the count of hang-ups below relies on that number.
    for (time_t t = 1700000000; t < 1700000000 + 12 * 3607; t += 3607) {
        WriteFile(kCrontab, stock, 0644);
        SetWallClock(t);
        EXPECT_EQ(UpdateAutoUpdateSchedule(), 0);
        const std::string crontab = ReadFile(kCrontab);
        ASSERT_EQ(crontab.rfind(stock, 0), 0u);
        const std::string line = AutoUpdateLine(crontab);
        EXPECT_TRUE(IsAutoUpdateLine(line)) << line;
        // The old lines stay in front unchanged and exactly one line follows, so a second schedule
        // line or a lost line break would fail here.
        EXPECT_EQ(crontab, stock + line + "\n");
        EXPECT_TRUE(CrontabAccepts(crontab));
        // The three characters before the user column are the two weekdays: in a line with "2,5"
        // and then root, this picks "2,5".
        masks.insert(line.substr(line.find("\troot") - 3, 3));
    }
    SetWallClock(0);
    // Twelve rounds with the same pair of days would mean that the days are not drawn at all.
    EXPECT_GT(masks.size(), 1u);
    // Hang-ups sent close together may arrive as one: the kernel's journal
    // counts what was sent.
    size_t cHups = 0;
    for (const auto &[target, sig] : KillJournal()) {
        cHups += target == crond && sig == SIGHUP ? 1 : 0;
    }
    EXPECT_EQ(cHups, 12u);
    // The recorder may have seen fewer than 12, so this only asks that at least one really
    // arrived.
    EXPECT_FALSE(HupJournal(1).empty());

    // A line already there stays: each run would draw a new time.
    WriteFile(kCrontab, stock + "7\t22\t*\t*\t2,5\troot\t" + kAutoUpdateCmd + "\n", 0644);
    EXPECT_EQ(UpdateAutoUpdateSchedule(), 0);
    EXPECT_EQ(ReadFile(kCrontab), stock + "7\t22\t*\t*\t2,5\troot\t" + kAutoUpdateCmd + "\n");
}

TEST(StepAutoUpdate, OnlyExactYesSchedulesAndFailuresGiveMinusOne)
{
    const std::string stock = "SHELL=/bin/sh\n";
    // A capital letter, a plain no and a missing key all mean off: the result is 0 and the crontab
    // is not touched.
    for (const char *szInfo : {"runAutoupdateQOR=\"Yes\"\n", "runAutoupdateQOR=\"no\"\n", "hostname=\"nas\"\n"}) {
        WriteFile(kInfo, szInfo);
        WriteFile(kCrontab, stock, 0644);
        EXPECT_EQ(UpdateAutoUpdateSchedule(), 0) << szInfo;
        EXPECT_EQ(ReadFile(kCrontab), stock) << szInfo;
    }
    WriteFile(kInfo, "runAutoupdateQOR=\"yes\"\n");
    size_t mark = SyslogMark();
    // A settings file that cannot be read must not be taken for a missing key, which would return
    // 0 and hide the error.
    FaultAdd(FK_OP_OPEN, kInfo, 1, EIO);
    EXPECT_EQ(UpdateAutoUpdateSchedule(), -1);
    FaultClearAll();
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> Failed to get runAutoupdateQOR in orvainfo.conf."));

    mark = SyslogMark();
    FaultAdd(FK_OP_FSYNC, std::string(kCrontab) + ".*", 1, EIO, 0);  // the new crontab's
    EXPECT_EQ(UpdateAutoUpdateSchedule(), -1);
    FaultClearAll();
    EXPECT_EQ(ReadFile(kCrontab), stock);
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> Failed to set auto update schedule."));
}

TEST(StepPackageRcScripts, ScriptsGoOnlyWithTheirPackageFolder)
{
    LayOldSystemFiles();
    // A script is matched to a package by its name without the ending, so photo.sh goes because of
    // an entry named photo.
    WriteFile(std::string(kRcDir) + "/photo.sh", "#!/bin/sh\n", 0755);
    WriteFile(std::string(kPackages) + "/photo", "not a folder\n");  // exists all the same
    // The package entry has the very same name, yet the file stays, because only names ending in
    // .sh are looked at.
    WriteFile(std::string(kRcDir) + "/notes.txt", "x\n");
    MkdirP(std::string(kPackages) + "/notes.txt");
    // The name compared for local.sh is "local", so a package folder called local.sh must not
    // remove the script.
    MkdirP(std::string(kPackages) + "/local.sh");
    EXPECT_EQ(UpdateRemovePackageRcScripts(), 0);
    EXPECT_FALSE(FileExists(std::string(kRcDir) + "/mediaserver.sh"));
    EXPECT_FALSE(FileExists(std::string(kRcDir) + "/photo.sh"));
    EXPECT_TRUE(FileExists(std::string(kRcDir) + "/local.sh"));
    EXPECT_TRUE(FileExists(std::string(kRcDir) + "/notes.txt"));
    // Only the start script is removed; the package folder itself stays.
    EXPECT_TRUE(FileExists(std::string(kPackages) + "/mediaserver"));

    // Nothing listed is no failure.
    unlink((std::string(kRcDir) + "/local.sh").c_str());
    unlink((std::string(kRcDir) + "/notes.txt").c_str());
    EXPECT_EQ(UpdateRemovePackageRcScripts(), 0) << "empty folder";
    ASSERT_EQ(rmdir(kRcDir), 0);
    EXPECT_EQ(UpdateRemovePackageRcScripts(), 0) << "no folder";

    // A folder that cannot be listed is a failure.
    ASSERT_EQ(symlink("rc.d", kRcDir), 0);
    size_t mark = SyslogMark();
    EXPECT_EQ(UpdateRemovePackageRcScripts(), -1);
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> Failed to list [/usr/local/etc/rc.d/*.sh]"));
}

TEST(StepMailBackup, OldSettingsCopiedExistingCopiesKept)
{
    LayOldSystemFiles();
    unlink((std::string(kMailEtc) + "/master.cf").c_str());
    // A copy from an earlier run with other content, to show that the step does not overwrite what
    // is already backed up.
    WriteFile(std::string(kOldConf) + "/main.cf", "older main.cf\n", 0600);
    // A link under the backup name counts as an existing copy: it is neither followed nor
    // replaced, and no failure is logged for it.
    Planted planted(std::string(kOldConf) + "/dovecot.conf", Plant::kLink);
    size_t mark = SyslogMark();
    // The missing master.cf is logged but does not fail the step, as there is nothing a later run
    // could copy.
    EXPECT_EQ(UpdateBackupOldMailConf(), 0);
    EXPECT_EQ(ReadFile(std::string(kOldConf) + "/aliases"), "old aliases\n");
    EXPECT_EQ(ReadFile(std::string(kOldConf) + "/main.cf"), "older main.cf\n");
    EXPECT_FALSE(FileExists(std::string(kOldConf) + "/master.cf"));
    EXPECT_TRUE(planted.Untouched());
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> backup master.cf failed."));
    for (const char *szName : {"aliases", "main.cf", "dovecot.conf"}) {
        EXPECT_FALSE(SyslogHas(mark, std::string("<any>backup ") + szName + " failed.")) << szName;
    }

    // The next run meets the new build's files: the backup stays the old one.
    WriteFile(std::string(kMailEtc) + "/aliases", "new aliases\n");
    EXPECT_EQ(UpdateBackupOldMailConf(), 0);
    EXPECT_EQ(ReadFile(std::string(kOldConf) + "/aliases"), "old aliases\n");
}

// A copy that fails on a full disk leaves no half backup, which a later run
// would keep for good, and fails the step: the next run with room makes it
// whole.
TEST(StepMailBackup, CopyCutShortIsMadeWholeByTheNextRun)
{
    LayOldSystemFiles();
    std::string mainCf;
    // At least 32768 bytes, twice what the 16k file system can hold, so the copy must run out of
    // room midway.
    for (int i = 0; mainCf.size() < 32768; i++) {
        mainCf += "# old setting " + std::to_string(i) + "\n";
    }
    WriteFile(std::string(kMailEtc) + "/main.cf", mainCf, 0644);
    MountTmpfs(kOldConf, 0, "size=16k");
    size_t mark = SyslogMark();
    EXPECT_EQ(UpdateBackupOldMailConf(), -1);
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> backup main.cf failed."));
    // The files of the failed run stay across the remount, so a half copy left behind would be
    // met, and kept, by the next run.
    ASSERT_EQ(mount("tmpfs", kOldConf, "tmpfs", MS_REMOUNT, "size=1m"), 0) << strerror(errno);
    // A fresh mark, so that the failure logged by the first run is not found again.
    mark = SyslogMark();
    EXPECT_EQ(UpdateBackupOldMailConf(), 0);
    EXPECT_FALSE(SyslogHas(mark, "<any>failed.<any>"));
    const std::string copied = ReadFile(std::string(kOldConf) + "/main.cf");
    EXPECT_TRUE(copied == mainCf) << copied.size() << " of " << mainCf.size() << " bytes";
    // The small files end up whole as well, whichever of the two runs copied them.
    for (const char *szName : {"aliases", "master.cf", "dovecot.conf"}) {
        EXPECT_EQ(ReadFile(std::string(kOldConf) + "/" + szName), std::string("old ") + szName + "\n") << szName;
    }
}

TEST(StepRecycleBin, OldSwitchTurnsOnEveryShareBin)
{
    sharesettest::LayWorld(sharesettest::Section("docs", "/volume1/docs") +
                               sharesettest::Section("music", "/volume2/music"),
                           "", "cifs_recycle_bin_enabled=\"yes\"\nhostname=\"nas\"\n");
    MkdirP("/volume1/docs");
    MkdirP("/volume2/music");
    EXPECT_EQ(UpdateRecycleBinConf(), 0);
    const std::string conf = ReadFile(sharetest::kSmbConf);
    for (const char *szShare : {"[docs]", "[music]"}) {
        const size_t at = conf.find(szShare);
        ASSERT_NE(at, std::string::npos) << szShare;
        // The section reaches to the next opening bracket. After the last share find gives npos,
        // and the length then simply covers the rest of the file.
        const size_t end = conf.find('[', at + 1);
        EXPECT_NE(conf.substr(at, end - at).find("\tenable recycle bin=yes\n"), std::string::npos) << szShare;
    }
    // The old switch is removed once it has been carried over, and the bins of the home shares get
    // a key of their own.
    EXPECT_EQ(ReadFile(sharesettest::kInfo), "hostname=\"nas\"\nenable_homeshare_recyclebin=\"yes\"\n");
    if (!sharetest::TestparmAvailable()) {
        GTEST_SKIP() << "testparm (package samba-common-bin) is not installed";
    }
    const auto shares = sharetest::Testparm(sharetest::kSmbConf);
    EXPECT_EQ(shares.count("docs"), 1u);
    EXPECT_EQ(shares.count("music"), 1u);
}

TEST(StepRecycleBin, FailedShareGivesMinusOne)
{
    // Unlike in the test above, no folder is made for this share.
    sharesettest::LayWorld(sharesettest::Section("aaa", "/volume7/aaa"), "", "cifs_recycle_bin_enabled=\"yes\"\n");
    size_t mark = SyslogMark();
    EXPECT_EQ(UpdateRecycleBinConf(), -1);
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> Upgrade recycle bin conf failed. [0x8400 <any>:<digits>]"));
    // The old switch stays after a failure, so a later run still knows that the bins are to be
    // turned on.
    EXPECT_NE(ReadFile(sharesettest::kInfo).find("cifs_recycle_bin_enabled"), std::string::npos);
}
