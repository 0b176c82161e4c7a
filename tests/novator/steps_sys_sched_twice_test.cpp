// The system and schedule steps run twice, alone and as their rows of the
// table: the second run changes nothing.
#include <unistd.h>

#include <set>
#include <string>

#include "novator/steps.h"
#include "novator/updt.h"
#include "sandbox/harness.h"
#include "sandbox/service_harness.h"
#include "step_passes.h"
#include "sys_steps_fixture.h"

using namespace orvatest;
using namespace novatortest;
using namespace syssteps;

// Lays a settings file and the old system files, makes two passes of the update steps over them
// and compares what the passes leave under the system paths. The first test calls each step by
// pointer and lays the old state anew for it, so no step can lean on another's output. The second
// lays that state once, sends the same nine steps through the table and then checks the resulting
// files one by one.
TEST(SysStepsTwice, EachStepLeavesItsOwnOutput)
{
    struct Row {
        int (*step)(void);
        const char *szName;
    } const rows[] = {
        {UpdateDefaultFanSpeedType, "UpdateDefaultFanSpeedType"},
        {UpdateGenerateNewThumbnails, "UpdateGenerateNewThumbnails"},
        {UpdateDelR2REntryFromCrontab, "UpdateDelR2REntryFromCrontab"},
        {UpdateUnlinkManUtil, "UpdateUnlinkManUtil"},
        {UpdateCrondConf, "UpdateCrondConf"},
        {UpdateAutoUpdateSchedule, "UpdateAutoUpdateSchedule"},
        {UpdateRemovePackageRcScripts, "UpdateRemovePackageRcScripts"},
        {UpdateRecycleBinConf, "UpdateRecycleBinConf"},
        {UpdateBackupOldMailConf, "UpdateBackupOldMailConf"},
    };
    for (const Row &row : rows) {
        WriteFile(kInfo, "hostname=\"nas\"\n");
        unlink(kDefaults);
        LayOldSystemFiles();
        // Two equal passes would also satisfy a step that does nothing, so the state before the
        // first pass is kept to show that it changed something.
        const Snapshot before = TakeSnapshot(SystemPaths());
        const TwoPasses r = RunStepTwice(row.step, SystemPaths());
        EXPECT_EQ(r.first, 0) << row.szName;
        EXPECT_EQ(r.second, 0) << row.szName;
        EXPECT_NE(SnapshotDiff(before, r.afterFirst), "") << row.szName << " changed nothing";
        EXPECT_EQ(r.Diff(), "") << row.szName;
        // The next step starts from the old build again.
        RunProgram({"/bin/rm", "-rf", kOldConf});
        // Queue entries left here would be part of the next row's starting state.
        unlink(kThumbQueue);
        unlink(kFlvQueue);
    }
}

TEST(SysStepsTwice, TableRowsTwiceOverAnOldBuild)
{
    WriteFile(kInfo, "hostname=\"nas\"\n");
    LayOldSystemFiles();
    StartHupRecorder("crond", "/var/run/crond.pid");
    const std::set<int (*)(void)> steps = {
        UpdateDelR2REntryFromCrontab, UpdateDefaultFanSpeedType,    UpdateGenerateNewThumbnails,
        UpdateUnlinkManUtil,          UpdateCrondConf,              UpdateAutoUpdateSchedule,
        UpdateRemovePackageRcScripts, UpdateRecycleBinConf,         UpdateBackupOldMailConf,
    };
    const TwoPasses r = RunTableTwice(1500, UPDT_EVENT_BEFORE_SERVICE_START, steps, SystemPaths());
    EXPECT_EQ(r.first, 0);
    EXPECT_EQ(r.second, 0);
    EXPECT_EQ(r.Diff(), "");

    const std::string crontab = ReadFile(kCrontab);
    // The schedule line is taken from the file and checked by its form, then put back into the
    // expected text, so a second schedule line or a stray one still fails the comparison of the
    // whole crontab.
    const std::string line = AutoUpdateLine(crontab);
    EXPECT_TRUE(IsAutoUpdateLine(line)) << line;
    EXPECT_EQ(crontab, std::string(kConvertedCrontab) + line + "\n");
    EXPECT_EQ(ReadFile(kInfo), "hostname=\"nas\"\n" + ConvertedInfoKeys());
    // One entry after two passes: the second pass must not queue the same folder again.
    EXPECT_EQ(ReadFile(kThumbQueue), "R:/volume1/photo\n");
    EXPECT_EQ(ReadFile(kFlvQueue), "R:/volume1/photo\n");
    EXPECT_FALSE(FileExists(kManUtil));
    // The removal is selective: this script goes while local.sh in the same folder stays.
    EXPECT_FALSE(FileExists(std::string(kRcDir) + "/mediaserver.sh"));
    EXPECT_TRUE(FileExists(std::string(kRcDir) + "/local.sh"));
    EXPECT_EQ(ReadFile(std::string(kOldConf) + "/dovecot.conf"), "old dovecot.conf\n");
}
