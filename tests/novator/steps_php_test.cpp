// PHP user settings, the folder restriction, the extension list and the old
// settings file; PHP itself reads what the steps write.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "novator/steps.h"
#include "novator/updt.h"
#include "sandbox/harness.h"
#include "sandbox/planted_harness.h"

using namespace orvatest;

namespace {

// Checks the upgrade steps that move PHP settings from the old php.ini into a user settings file
// and switch lines in the extension list. Each test lays these files, runs steps, and compares
// results, whole file texts and logs. Where PHP is installed, it also reads the written files, to
// show that they mean what their text suggests. The steps share the user settings file and depend
// on order: php.ini may be deleted only after its values were copied, and steps that extend
// open_basedir need the key to be there. Injected faults break single writes to show that a later
// run completes the work.
const char kInfo[] = "/etc/orvainfo.conf";
const char kUser[] = "/usr/orva/etc/php/user-setting.ini";
const char kPhpIni[] = "/usr/orva/etc/php.ini";
const char kExt[] = "/usr/orva/etc/php/extension.ini";
const char kPhp[] = "/usr/bin/php";

// Puts a file into a known state, with nullptr meaning that it must not exist. The old name is
// removed first, so neither the mode nor a link left by an earlier case carries over to the new
// file.
void Lay(const char *szPath, const char *szContent)
{
    unlink(szPath);
    if (szContent != nullptr) {
        WriteFile(szPath, szContent, 0644);
    }
}

// Turns a missing file into text, so one comparison covers both outcomes and a failure message
// shows which of them occurred.
std::string ReadOrAbsent(const char *szPath)
{
    return FileExists(szPath) ? ReadFile(szPath) : "<absent>";
}

// Finds temporary files that a failed write left behind. Callers pass the file name with a dot at
// the end, such as "extension.ini.", so that the file itself is not counted. A folder that cannot
// be opened gives an empty list.
std::vector<std::string> Leftovers(const std::string &dir, const std::string &prefix)
{
    std::vector<std::string> v;
    if (DIR *pDir = opendir(dir.c_str())) {
        while (dirent *pEnt = readdir(pDir)) {
            // rfind with start position 0 can match only at the beginning of the name, which makes
            // it a prefix test.
            if (std::string(pEnt->d_name).rfind(prefix, 0) == 0) {
                v.push_back(pEnt->d_name);
            }
        }
        closedir(pDir);
    }
    return v;
}

// Standard output and error of a shell line.
std::string Shell(const std::string &line)
{
    std::string out;
    // The exit code is dropped on purpose of the callers' checks: they look at the text, and
    // errors are part of it because both streams are joined.
    RunProgram({"/bin/sh", "-c", line + " 2>&1"}, &out);
    return out;
}

// The extensions PHP tries to load from the list as its only ini file, with
// none to be found: it names each one.
std::set<std::string> PhpLoads()
{
    // The folder holds no extensions, so each load fails and PHP prints a warning with the name.
    // This way the list can be tested without having the real extensions installed.
    MkdirP("/tmp/noext");
    const std::string out =
        Shell(std::string("PHP_INI_SCAN_DIR= ") + kPhp + " -c " + kExt + " -d extension_dir=/tmp/noext -r ''");
    std::set<std::string> loaded;
    // A named object and not a temporary, because the regex iterator keeps a pointer to it during
    // the whole loop. The group captures the name between the quotes.
    const std::regex re("Unable to load dynamic library '([^']+)'");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), re); it != std::sregex_iterator(); ++it) {
        // Collected in a set, so neither the order of the lines nor an extension listed twice
        // affects the comparison.
        loaded.insert((*it)[1]);
    }
    return loaded;
}

// open_basedir as PHP reads the user settings.
std::string PhpBasedir()
{
    // With -n PHP skips its own ini files, so the value comes from parse_ini_file alone. The
    // single quotes are for the shell, the escaped double ones for the PHP code inside.
    return Shell(std::string(kPhp) + " -n -r 'echo parse_ini_file(\"" + kUser + "\")[\"open_basedir\"];'");
}

}  // namespace

TEST(StepPhpUserSetting, SwitchesAndRestrictionCopied)
{
    // The rows also fix the defaults: without their keys register_globals becomes Off but
    // apc.enabled becomes 1. A php.ini without open_basedir leaves an existing user value alone,
    // as in the last row, and leads to an empty one when the user file has none, as in the second.
    struct Case {
        const char *szInfo;
        const char *szPhpIni;  // nullptr: none
        const char *szUserBefore;  // nullptr: none
        const char *szUserAfter;
    } const cases[] = {
        {"hostname=\"nas\"\n", "open_basedir = /volume1/web:/tmp\n", nullptr,
         "register_globals= Off\napc.enabled= 1\nopen_basedir= /volume1/web:/tmp\n"},
        {"phpregisterglobal=\"yes\"\nphp_cache_enabled=\"yes\"\n", "safe_mode=Off\n", nullptr,
         "register_globals= On\napc.enabled= 1\nopen_basedir= \n"},
        // The comparison is exact.
        {"phpregisterglobal=\"Yes\"\nphp_cache_enabled=\"Yes\"\n", nullptr, nullptr,
         "register_globals= Off\napc.enabled= 0\nopen_basedir= \n"},
        // The old file is gone (a run after the one that deleted it): the
        // restriction copied before stays.
        {"phpregisterglobal=\"no\"\n", nullptr, "open_basedir= /usr/orva/etc/preference:/a\n",
         "open_basedir= /usr/orva/etc/preference:/a\nregister_globals= Off\napc.enabled= 1\n"},
        {"hostname=\"nas\"\n", "short_open_tag=On\n", "open_basedir= /a\napc.enabled= 0\n",
         "open_basedir= /a\napc.enabled= 1\nregister_globals= Off\n"},
    };
    for (const Case &c : cases) {
        WriteFile(kInfo, c.szInfo);
        Lay(kPhpIni, c.szPhpIni);
        // The file has to go before the folder, since rmdir removes only an empty one. In the rows
        // without user settings the step then has to cope with the missing folder too.
        unlink(kUser);
        rmdir("/usr/orva/etc/php");
        if (c.szUserBefore != nullptr) {
            WriteFile(kUser, c.szUserBefore);
        }
        size_t mark = SyslogMark();
        EXPECT_EQ(UpgradePHPUserSetting(), 0) << c.szInfo;
        EXPECT_EQ(ReadOrAbsent(kUser), c.szUserAfter) << c.szInfo;
        EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> UpgradePHPUserSetting, err: 0"));
    }
    size_t mark = SyslogMark();
    WriteFile(kInfo, "hostname=\"nas\"\n");
    Lay(kPhpIni, nullptr);
    // Neither switch is set and php.ini is absent. Each missing value is logged, but the step
    // falls back on defaults or on what the user file already has, and returns 0.
    EXPECT_EQ(UpgradePHPUserSetting(), 0);
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> OLIBCFileGetKeyValue() failed!! szFile=[/etc/orvainfo.conf], "
                                "szKey=[php_cache_enabled], orvaerr=[0x2000]"));
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> OLIBCFileGetKeyValue() failed!! "
                                "szFile=[/usr/orva/etc/php.ini], szKey=[open_basedir], orvaerr=[0x<any>]"));
}

// One key write failing: -1, and the next run leaves the file a run
// without the failure leaves, keys in the same order.
TEST(StepPhpUserSetting, AFailedKeyWriteIsFinishedByTheNextRun)
{
    const std::string whole = "register_globals= On\napc.enabled= 1\nopen_basedir= /volume1/web:/tmp\n";
    // Listed in the order in which the step writes them. That ties the nth flush to the nth key,
    // so the log line expected below can name the key that failed.
    const char *const rgszKey[] = {"register_globals", "apc.enabled", "open_basedir"};
    for (unsigned nth = 1; nth <= 3; nth++) {
        const char *szKey = rgszKey[nth - 1];
        SCOPED_TRACE(szKey);
        WriteFile(kInfo, "phpregisterglobal=\"yes\"\nphp_cache_enabled=\"yes\"\n");
        Lay(kPhpIni, "open_basedir = /volume1/web:/tmp\n");
        unlink(kUser);
        const size_t mark = SyslogMark();
        // The star also covers temporary files named after the settings file, which is where a
        // rewrite flushes before the file is replaced.
        const int id = FaultAdd(FK_OP_FLUSH, std::string(kUser) + "*", nth, EIO);
        EXPECT_EQ(UpgradePHPUserSetting(), -1);
        EXPECT_EQ(FaultHits(id), 1u);
        FaultClearAll();
        EXPECT_TRUE(SyslogHas(mark, std::string("novator_lib:<digits> Failed to set php configuration: [") + szKey +
                                        "], orvaerr=[0x<any>]"));
        EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> UpgradePHPUserSetting, err: -1"));
        EXPECT_EQ(UpgradePHPUserSetting(), 0);
        // The same key order needs a step that stops at its first failure. If register_globals
        // failed and the other two were still written, the next run would add it behind them and
        // the text would differ from an undisturbed run.
        EXPECT_EQ(ReadFile(kUser), whole);
        EXPECT_EQ(FileMode(kUser), 0644u);
        // The failed write must also have removed its temporary file; otherwise each broken run
        // would leave another one in the folder.
        EXPECT_EQ(Leftovers("/usr/orva/etc/php", "user-setting.ini."), std::vector<std::string>{});
    }
}

// The old file is the source of the folder restriction until it reached
// the user settings: a run whose copy failed keeps it, and the next run
// copies it instead of lifting the restriction with an empty value (the
// preference row, between the two, writes the key empty when missing).
TEST(StepPhpUserSetting, RestrictionOutlivesAFailedCopy)
{
    WriteFile(kInfo, "phpregisterglobal=\"yes\"\n");
    Lay(kPhpIni, "open_basedir = /volume1/web:/tmp\n");
    unlink(kUser);
    size_t mark = SyslogMark();
    // The first write fails, so none of the three keys reaches the user settings and php.ini
    // remains the one place that holds the restriction.
    FaultAdd(FK_OP_FLUSH, std::string(kUser) + "*", 1, EIO);
    EXPECT_EQ(UpgradePHPUserSetting(), -1);
    FaultClearAll();
    // Stands for the step that runs between the copy and the removal. It finds no open_basedir,
    // returns -1 and leaves an empty key behind, so the removal step must not take the mere
    // presence of the key as proof of a copy.
    EXPECT_EQ(UpdateUsrOrvaEtcPreference(), -1);
    EXPECT_EQ(UpdateUnlinkOldPHPConf(), -1);
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> Keep /usr/orva/etc/php.ini: its open_basedir is not yet in "
                                "/usr/orva/etc/php/user-setting.ini"));
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> UpdateUnlinkOldPHPConf, err: -1"));
    EXPECT_EQ(ReadFile(kPhpIni), "open_basedir = /volume1/web:/tmp\n");

    mark = SyslogMark();
    EXPECT_EQ(UpgradePHPUserSetting(), 0);
    EXPECT_EQ(UpdateUsrOrvaEtcPreference(), 0);
    EXPECT_EQ(UpdateUnlinkOldPHPConf(), 0);
    // open_basedir comes first because the failed round had already created its line. The second
    // round fills in the value there and adds the other two keys after it.
    EXPECT_EQ(ReadFile(kUser), "open_basedir= /volume1/web:/tmp\nregister_globals= On\napc.enabled= 1\n");
    EXPECT_FALSE(FileExists(kPhpIni));
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> UpdateUnlinkOldPHPConf, err: 0"));
}

// The same for the program folder: a failed copy keeps the old file, and
// the next run copies "/opt/bin" instead of writing the default.
TEST(StepPhpUserSetting, ProgramFolderOutlivesAFailedCopy)
{
    Lay(kPhpIni, "safe_mode_exec_dir = /opt/bin\n");
    WriteFile(kUser, "open_basedir= /a\n");
    size_t mark = SyslogMark();
    // safe_mode_exec_dir is the one key this step writes, so failing the first flush is enough to
    // keep it out of the user settings.
    FaultAdd(FK_OP_FLUSH, std::string(kUser) + "*", 1, EIO);
    EXPECT_EQ(UpdatePHPUserSettingSafeModeExecDir(), -1);
    FaultClearAll();
    EXPECT_EQ(UpdateUnlinkOldPHPConf(), -1);
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> Keep /usr/orva/etc/php.ini: its safe_mode_exec_dir is not yet "
                                "in /usr/orva/etc/php/user-setting.ini"));
    EXPECT_EQ(ReadFile(kPhpIni), "safe_mode_exec_dir = /opt/bin\n");

    EXPECT_EQ(UpdatePHPUserSettingSafeModeExecDir(), 0);
    // Removal succeeds now because the value in the user settings matches the one in php.ini.
    EXPECT_EQ(UpdateUnlinkOldPHPConf(), 0);
    EXPECT_EQ(ReadFile(kUser), "open_basedir= /a\nsafe_mode_exec_dir = /opt/bin\n");
    EXPECT_FALSE(FileExists(kPhpIni));
}

TEST(StepPhpUserSetting, DisplayErrors)
{
    // The rows cover a display_errors text that ended up inside the open_basedir value. As an
    // entry of its own after a colon it is case 1; with "= Off" stuck to the path it is case 2,
    // which also wins when both occur. A longer path such as /display_errors_x is a real folder
    // and must not cause a reset.
    struct Case {
        const char *szBefore;  // nullptr: no file
        const char *szAfter;
        const char *szLog;     // nullptr: no reset
    } const cases[] = {
        {"open_basedir= /a:display_errors\n", "open_basedir = \ndisplay_errors= Off\n",
         "novator_lib:<digits> Reset [open_basedir], errorCase: 1"},
        {"x=1\nopen_basedir= /a display_errors= Off\n", "x=1\nopen_basedir = \ndisplay_errors= Off\n",
         "novator_lib:<digits> Reset [open_basedir], errorCase: 2"},
        {"open_basedir= /a display_errors= Off:display_errors\n", "open_basedir = \ndisplay_errors= Off\n",
         "novator_lib:<digits> Reset [open_basedir], errorCase: 2"},
        {"open_basedir= /a:/display_errors_x\n", "open_basedir= /a:/display_errors_x\ndisplay_errors= Off\n",
         nullptr},
        // The last line gets its line feed before the key is added.
        {"open_basedir= /a:/b", "open_basedir= /a:/b\ndisplay_errors= Off\n", "novator_lib:<digits> No end of line, add it"},
        // An existing value is kept, whatever it is.
        {"display_errors = On\nopen_basedir= /a\n", "display_errors = On\nopen_basedir= /a\n", nullptr},
        {"display_errors=1\n", "display_errors=1\n", nullptr},
        {nullptr, "display_errors= Off\n", nullptr},
    };
    for (const Case &c : cases) {
        Lay(kUser, c.szBefore);
        // Under this mask a newly created file would lose its group and other bits and end as
        // 0600. Expecting 0644 shows that the step sets the mode itself, most clearly in the row
        // without a file.
        const mode_t oldMask = umask(077);
        size_t mark = SyslogMark();
        const int ret = UpdatePHPUserSettingDisplayErrors();
        // The old mask is restored before the checks, so that files written by later cases are not
        // affected.
        umask(oldMask);
        // A null pointer must not be streamed as a string, so the row without a file gets a
        // printable name.
        const std::string name = c.szBefore == nullptr ? "<none>" : c.szBefore;
        EXPECT_EQ(ret, 0) << name;
        EXPECT_EQ(ReadFile(kUser), c.szAfter) << name;
        EXPECT_EQ(FileMode(kUser), 0644u) << name;
        if (c.szLog != nullptr) {
            EXPECT_TRUE(SyslogHas(mark, c.szLog)) << name;
        } else {
            // Rows without an expected line must not have reset open_basedir, which would have
            // thrown away a valid restriction.
            EXPECT_FALSE(SyslogHas(mark, "novator_lib:<digits> Reset <any>")) << name;
        }
        EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> UpdatePHPUserSettingDisplayErrors, err: 0")) << name;
    }
}

// A key that could not be written is a failure, and the next run writes
// it: the key read back is all that tells it what is left.
TEST(StepPhpUserSetting, DisplayErrorsFailedWriteIsFinishedByTheNextRun)
{
    const struct {
        const char *szBefore;
        // In the second row the write that fails is the reset of open_basedir. display_errors is
        // still added, so the file already has that key while the wrong entry remains, and the
        // next run has to look at both.
        const char *szFailed;  // the first write failed
        const char *szAfter;   // then a run to the end
    } cases[] = {
        {"x=1\n", "x=1\n", "x=1\ndisplay_errors= Off\n"},
        {"open_basedir= /a:display_errors\n", "open_basedir= /a:display_errors\ndisplay_errors= Off\n",
         "open_basedir = \ndisplay_errors= Off\n"},
    };
    for (const auto &c : cases) {
        Lay(kUser, c.szBefore);
        // Hits the first rename. In the first row that is the one write there is, so the file
        // stays as it was; in the second row the later write goes through.
        FaultAdd(FK_OP_RENAME, std::string(kUser) + "*", 1, EIO);
        const size_t mark = SyslogMark();
        EXPECT_EQ(UpdatePHPUserSettingDisplayErrors(), -1) << c.szBefore;
        FaultClearAll();
        EXPECT_EQ(ReadFile(kUser), c.szFailed);
        EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> Failed to set php configuration: <any>")) << c.szBefore;
        EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> UpdatePHPUserSettingDisplayErrors, err: -1")) << c.szBefore;
        EXPECT_EQ(UpdatePHPUserSettingDisplayErrors(), 0) << c.szBefore;
        EXPECT_EQ(ReadFile(kUser), c.szAfter);
    }
}

// The line feed goes into the settings file alone, never through a link
// planted at its name into the file it leads to.
TEST(StepPhpUserSetting, DisplayErrorsWritesNoPlantedFile)
{
    for (Plant plant : {Plant::kLink, Plant::kDanglingLink}) {
        // The missing line feed is the bait: it is what makes the step want to append to the file.
        // Following the link would change the victim, or create the target of the dangling one.
        Planted planted(kUser, plant, "victim");  // no line feed at its end
        const size_t mark = SyslogMark();
        EXPECT_EQ(UpdatePHPUserSettingDisplayErrors(), -1) << PlantName(plant);
        // Checked after the refusal: a step may return -1 and still have written first, so the
        // return code alone would not show that the planted files are intact.
        EXPECT_TRUE(planted.Kept()) << PlantName(plant);
        EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> Error message: <any>")) << PlantName(plant);
    }
}

TEST(StepPhpOpenBasedir, FourStepsOneTable)
{
    // Settings that exist but have no open_basedir line, which the steps treat differently from a
    // line with an empty value.
    const char kMissing[] = "short_open_tag=On\n";
    // The value ends at a semicolon, so "/a;comment" means /a and ";x" means empty. New paths go
    // to the front, unless the same whole entry is already there. An empty value stays empty,
    // since adding one path would restrict PHP to that path. The steps differ on a missing key:
    // the two that add a path return -1 and write nothing, while the one that removes a path
    // returns -1 but adds an empty line.
    struct Case {
        int (*step)(void);
        // A short label for failure messages, needed because many rows call the same step.
        const char *szName;
        const char *szPhpIni;  // nullptr: none
        std::string before;    // the user settings
        std::string after;
        int ret;
        // A log line that must appear, or nullptr where the row checks only the result and the
        // file.
        const char *szLog;
    } const cases[] = {
        {UpdateAddNewPathToOpenBaseDir, "add /a;comment", nullptr, "open_basedir= /a;comment\n",
         "open_basedir= /usr/orva/etc/preference:/a\n", 0,
         "novator_lib:<digits> UpdateAddNewPathToOpenBaseDir, err: 0"},
        {UpdateAddNewPathToOpenBaseDir, "add empty", nullptr, "open_basedir= \n", "open_basedir= \n", 0, nullptr},
        {UpdateAddNewPathToOpenBaseDir, "add ;x", nullptr, "open_basedir= ;x\n", "open_basedir= \n", 0, nullptr},
        {UpdateAddNewPathToOpenBaseDir, "add again", nullptr, "open_basedir= /b:/usr/orva/etc/preference\n",
         "open_basedir= /b:/usr/orva/etc/preference\n", 0, nullptr},
        {UpdateAddNewPathToOpenBaseDir, "add longer path", nullptr, "open_basedir= /usr/orva/etc/preference2\n",
         "open_basedir= /usr/orva/etc/preference:/usr/orva/etc/preference2\n", 0, nullptr},
        {UpdateAddNewPathToOpenBaseDir, "add missing", nullptr, kMissing, kMissing, -1,
         "novator_lib:<digits> OLIBCFileGetKeyValue() failed!! szFile=[/usr/orva/etc/php/user-setting.ini], "
         "szKey=[open_basedir], orvaerr=[0x2000 <any>:<digits>]"},

        {UpdateUsrOrvaEtcPreference, "take from end", nullptr, "open_basedir= /a:/usr/orva/etc/preference\n",
         "open_basedir= /a\n", 0, "novator_lib:<digits> UpdateUsrOrvaEtcPreference, err: 0"},
        {UpdateUsrOrvaEtcPreference, "take from front", nullptr, "open_basedir= /usr/orva/etc/preference:/a:/b\n",
         "open_basedir= /a:/b\n", 0, nullptr},
        {UpdateUsrOrvaEtcPreference, "take alone", nullptr, "open_basedir= /usr/orva/etc/preference\n",
         "open_basedir= /usr/orva/etc/preference\n", 0, nullptr},
        // Whole entries only: a longer path is no match.
        {UpdateUsrOrvaEtcPreference, "take longer", nullptr, "open_basedir= /a:/usr/orva/etc/preferences\n",
         "open_basedir= /a:/usr/orva/etc/preferences\n", 0, nullptr},
        {UpdateUsrOrvaEtcPreference, "take empty", nullptr, "open_basedir= \n", "open_basedir= \n", -1,
         "novator_lib:<digits> UpdateUsrOrvaEtcPreference, err: -1"},
        {UpdateUsrOrvaEtcPreference, "take ;x", nullptr, "open_basedir= ;x\n", "open_basedir= ;x\n", -1, nullptr},
        {UpdateUsrOrvaEtcPreference, "take missing", nullptr, kMissing, std::string(kMissing) + "open_basedir= \n",
         -1, nullptr},

        {UpdateAddEtcDefToOpenBaseDir, "etc", nullptr, "open_basedir= /a:/b\n", "open_basedir= /etc.defaults:/a:/b\n",
         0, "novator_lib:<digits> UpdateAddEtcDefToOpenBaseDir, err=0"},
        {UpdateAddEtcDefToOpenBaseDir, "etc once", nullptr, "open_basedir= /a:/etc.defaults\n",
         "open_basedir= /a:/etc.defaults\n", 0, nullptr},
        {UpdateAddEtcDefToOpenBaseDir, "etc empty", nullptr, "open_basedir= \n", "open_basedir= \n", 0,
         "novator_lib:<digits> user set open_basedir to empty, skip adding /etc.defaults"},
        {UpdateAddEtcDefToOpenBaseDir, "etc ;x", nullptr, "open_basedir= ;x\n", "open_basedir= ;x\n", 0,
         "novator_lib:<digits> user set open_basedir to empty, skip adding /etc.defaults"},
        {UpdateAddEtcDefToOpenBaseDir, "etc missing", nullptr, kMissing, kMissing, -1,
         "novator_lib:<digits> UpdateAddEtcDefToOpenBaseDir, err=-1"},

        {UpdatePHPUserSettingSafeModeExecDir, "safe copied", "safe_mode_exec_dir = /opt/bin\n", "open_basedir= /a\n",
         "open_basedir= /a\nsafe_mode_exec_dir = /opt/bin\n", 0,
         "novator_lib:<digits> UpdatePHPUserSettingSafeModeExecDir, err: 0"},
        {UpdatePHPUserSettingSafeModeExecDir, "safe default", "x=1\n", "open_basedir= /a\n",
         "open_basedir= /a\nsafe_mode_exec_dir = /usr/orva/bin\n", 0,
         "novator_lib:<digits> OLIBCFileGetKeyValue() failed!! szKey=[safe_mode_exec_dir], orvaerr=[0x2000 "
         "<any>:<digits>]"},
        {UpdatePHPUserSettingSafeModeExecDir, "safe replaced", "safe_mode_exec_dir = /opt/bin\n",
         "safe_mode_exec_dir = /usr/bin\n", "safe_mode_exec_dir = /opt/bin\n", 0, nullptr},
        // The old file is gone: the value copied before stays.
        {UpdatePHPUserSettingSafeModeExecDir, "safe kept", nullptr, "safe_mode_exec_dir = /opt/bin\n",
         "safe_mode_exec_dir = /opt/bin\n", 0, nullptr},
    };
    for (const Case &c : cases) {
        // php.ini matters to the safe_mode_exec_dir rows. It is laid or removed for each row, so
        // that a value from the row before cannot be copied.
        Lay(kPhpIni, c.szPhpIni);
        WriteFile(kUser, c.before);
        size_t mark = SyslogMark();
        // The code alone does not tell whether something changed: "take alone" returns 0 and keeps
        // its path, because removing the last entry would leave an empty value and lift the
        // restriction.
        EXPECT_EQ(c.step(), c.ret) << c.szName;
        EXPECT_EQ(ReadFile(kUser), c.after) << c.szName;
        if (c.szLog != nullptr) {
            EXPECT_TRUE(SyslogHas(mark, c.szLog)) << c.szName;
        }
    }
    // No user settings at all.
    unlink(kUser);
    // Without the file both steps must fail and must not create one; a file holding nothing but
    // their own path would restrict PHP to that folder.
    EXPECT_EQ(UpdateAddNewPathToOpenBaseDir(), -1);
    EXPECT_EQ(UpdateAddEtcDefToOpenBaseDir(), -1);
    EXPECT_FALSE(FileExists(kUser));
}

TEST(StepPhpExtensions, PdoPgsqlEnabledThroughASafeRewrite)
{
    // The last argument sets group 33, which a file newly created by the test would not have by
    // default. It is checked again after the rewrite.
    WriteFile(kExt,
              "; pdo\n;extension = pdo_pgsql.so\nextension = curl.so\n  ;extension = pdo_pgsql.so\n", 0644, 0, 33);
    size_t mark = SyslogMark();
    EXPECT_EQ(UpdateForceEnablePdoPgsql(), 0);
    // Both commented-out lines are switched on, the indented one as well, and it loses its indent.
    // The plain "; pdo" comment does not name the extension file and stays.
    EXPECT_EQ(ReadFile(kExt), "; pdo\nextension = pdo_pgsql.so\nextension = curl.so\nextension = pdo_pgsql.so\n");
    struct stat st;
    ASSERT_EQ(stat(kExt, &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    // A rewrite that replaces the file creates a new one, so group and mode have to be carried
    // over; otherwise programs that read the list through the group could lose access.
    EXPECT_EQ(st.st_gid, 33u);
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> UpdateForceEnablePdoPgsql, err: 0"));

    // Nothing to enable: the list stays the very same file.
    const ino_t inode = st.st_ino;
    const std::string enabled = ReadFile(kExt);
    EXPECT_EQ(UpdateForceEnablePdoPgsql(), 0);
    ASSERT_EQ(stat(kExt, &st), 0);
    // Replacing a file by a rename gives it a new inode. The same number therefore proves that the
    // list was not rewritten, which equal text could not show.
    EXPECT_EQ(st.st_ino, inode);
    EXPECT_EQ(ReadFile(kExt), enabled);

    // A failed write leaves the list as it was and no temporary file.
    const std::string before = ";extension = pdo_pgsql.so\n";
    WriteFile(kExt, before, 0644);
    FaultAdd(FK_OP_FLUSH, std::string(kExt) + "*");
    // The result is kept in a variable so that the fault can be cleared before the checks read
    // files again.
    const int ret = UpdateForceEnablePdoPgsql();
    FaultClearAll();
    EXPECT_EQ(ret, -1);
    EXPECT_EQ(ReadFile(kExt), before);
    EXPECT_EQ(Leftovers("/usr/orva/etc/php", "extension.ini."), std::vector<std::string>{});

    unlink(kExt);
    mark = SyslogMark();
    // A missing list is no error for this step, which returns 0 and does not create one. The steps
    // in the next test return -1 in the same situation.
    EXPECT_EQ(UpdateForceEnablePdoPgsql(), 0);
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> Not found /usr/orva/etc/php/extension.ini "));
    EXPECT_FALSE(FileExists(kExt));
}

TEST(StepPhpExtensions, SwitchedOnAndOff)
{
    // gd.so is named by none of the four steps and shows that they leave other lines alone.
    WriteFile(kExt,
              ";extension = mbstring.so\n;extension = curl.so\nextension = ZendGuardLoader.so\nextension = intl.so\n"
              "extension = gd.so\n",
              0644);
    size_t mark = SyslogMark();
    EXPECT_EQ(UpdateForceEnableMbstring(), 0);
    EXPECT_EQ(UpdateForceEnableCurl(), 0);
    EXPECT_EQ(UpdateDisableZendGuardLoader(), 0);
    EXPECT_EQ(UpdateDisableIntl(), 0);
    // The four steps work on the same file one after the other, so this text also shows that none
    // of them undoes the work of another.
    EXPECT_EQ(ReadFile(kExt),
              "extension = mbstring.so\nextension = curl.so\n;extension = ZendGuardLoader.so\n;extension = intl.so\n"
              "extension = gd.so\n");
    for (const char *szLine :
         {"UpdateForceEnableMbstring, err=0", "UpdateForceEnableCurl, err=0",
          "Disable php extension [ZendGuardLoader.so]", "Disable php extension [intl.so]"}) {
        EXPECT_TRUE(SyslogHas(mark, std::string("novator_lib:<digits> ") + szLine));
    }

    // With the list gone, each of the four has to report the failure itself; none may create a new
    // list with a single line in it.
    unlink(kExt);
    mark = SyslogMark();
    EXPECT_EQ(UpdateForceEnableMbstring(), -1);
    EXPECT_EQ(UpdateForceEnableCurl(), -1);
    EXPECT_EQ(UpdateDisableZendGuardLoader(), -1);
    EXPECT_EQ(UpdateDisableIntl(), -1);
    for (const char *szLine : {"Failed to enable php extension [mbstring.so], orvaerr=[0x0900 <any>:<digits>]",
                               "Failed to enable php extension [curl.so], orvaerr=[0x0900 <any>:<digits>]",
                               "UpdateForceEnableCurl, err=-1",
                               "Failed to disable php extension [ZendGuardLoader.so], orvaerr=[0x0900 <any>:<digits>]",
                               "Failed to disable php extension [intl.so][0x0900 <any>:<digits>]"}) {
        EXPECT_TRUE(SyslogHas(mark, std::string("novator_lib:<digits> ") + szLine));
    }
}

TEST(StepPhpExtensions, PhpReadsTheWrittenFiles)
{
    // Everything in this test depends on PHP reading the files, so there is nothing to check
    // without it.
    if (access(kPhp, X_OK) != 0) {
        GTEST_SKIP() << "php (Debian's php-cli) is not installed";
    }
    WriteFile(kExt,
              "; list\n;extension = mbstring.so\n;extension = pdo_pgsql.so\n;extension = curl.so\n"
              "extension = ZendGuardLoader.so\nextension = intl.so\n;extension = gd.so\n",
              0644);
    for (int (*step)(void) : {UpdateForceEnablePdoPgsql, UpdateForceEnableMbstring, UpdateForceEnableCurl,
                              UpdateDisableZendGuardLoader, UpdateDisableIntl}) {
        EXPECT_EQ(step(), 0);
    }
    // gd.so is commented out in the list and no step enables it, so it must not appear.
    // ZendGuardLoader.so and intl.so were active before and must have dropped out.
    EXPECT_EQ(PhpLoads(), (std::set<std::string>{"mbstring.so", "pdo_pgsql.so", "curl.so"}));

    WriteFile(kInfo, "phpregisterglobal=\"yes\"\n");
    WriteFile(kPhpIni, "open_basedir = /volume1/web:/tmp\n");
    Lay(kUser, nullptr);
    // Has to run first of the four, because UpdateAddNewPathToOpenBaseDir fails when the user
    // settings have no open_basedir line.
    EXPECT_EQ(UpgradePHPUserSetting(), 0);
    EXPECT_EQ(UpdatePHPUserSettingDisplayErrors(), 0);
    EXPECT_EQ(UpdatePHPUserSettingSafeModeExecDir(), 0);
    EXPECT_EQ(UpdateAddNewPathToOpenBaseDir(), 0);
    // parse_ini_file turns On into '1' and Off into an empty string, which explains the values of
    // register_globals and display_errors. php.ini names no safe_mode_exec_dir, so the default
    // /usr/orva/bin appears.
    EXPECT_EQ(Shell(std::string(kPhp) + " -n -r 'var_export(parse_ini_file(\"" + kUser + "\"));'"),
              "array (\n"
              "  'register_globals' => '1',\n"
              "  'apc.enabled' => '1',\n"
              "  'open_basedir' => '/usr/orva/etc/preference:/volume1/web:/tmp',\n"
              "  'display_errors' => '',\n"
              "  'safe_mode_exec_dir' => '/usr/orva/bin',\n"
              ")");
}

TEST(StepPhpOldConf, Removed)
{
    // The file holds neither open_basedir nor safe_mode_exec_dir, so there is no value to wait for
    // and it can go at once.
    WriteFile(kPhpIni, "x=1\n");
    size_t mark = SyslogMark();
    EXPECT_EQ(UpdateUnlinkOldPHPConf(), 0);
    EXPECT_FALSE(FileExists(kPhpIni));
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> UpdateUnlinkOldPHPConf, err: 0"));
    // The file is already gone, and that counts as success, so repeating the step does no harm.
    EXPECT_EQ(UpdateUnlinkOldPHPConf(), 0);

    // A folder under the file's name cannot be removed by unlink, which gives a real failure
    // without an injected fault.
    MkdirP(kPhpIni);
    mark = SyslogMark();
    EXPECT_EQ(UpdateUnlinkOldPHPConf(), -1);
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> Failed to remove /usr/orva/etc/php.ini, errno=(<any>)"));
}

// Lines as people write them: quoted, with a trailing comment, commented out
// with quotes. PHP then loads the row's extension, or not, as the row means;
// the other lines stay as they were.
TEST(StepPhpExtensions, QuotedAndCommentedLinesAreSwitched)
{
    if (access(kPhp, X_OK) != 0) {
        GTEST_SKIP() << "php (Debian's php-cli) is not installed";
    }
    // Lines that no step in the table names: one active and quoted with a comment, one switched
    // off. They must come through unchanged, quotes and comment included.
    const char kOthers[] = "; list\nextension = \"gd.so\" ; images\n;extension = zip.so\n";
    // A matching line is rewritten in one plain form, without quotes or trailing comment, even if
    // it was already on or off as wanted: a quoted active curl.so line just loses its quotes.
    const struct {
        int (*step)(void);
        const char *szName;
        const char *szLine;
        const char *szAfter;
        // Whether PHP should try to load the extension afterwards: true for the steps that enable,
        // false for those that disable.
        bool fLoaded;
    } cases[] = {
        {UpdateDisableIntl, "intl", "extension = \"intl.so\"\n", ";extension = intl.so\n", false},
        {UpdateDisableIntl, "intl", "extension = intl.so ; for the photo app\n", ";extension = intl.so\n", false},
        {UpdateDisableZendGuardLoader, "zend", "extension=\"ZendGuardLoader.so\" ;x\n",
         ";extension = ZendGuardLoader.so\n", false},
        {UpdateDisableZendGuardLoader, "zend", ";extension = \"ZendGuardLoader.so\"\n",
         ";extension = ZendGuardLoader.so\n", false},
        {UpdateForceEnableMbstring, "mbstring", ";extension = \"mbstring.so\"\n", "extension = mbstring.so\n", true},
        {UpdateForceEnableMbstring, "mbstring", ";extension = mbstring.so ; off for now\n",
         "extension = mbstring.so\n", true},
        {UpdateForceEnableCurl, "curl", ";  extension = \"curl.so\"\n", "extension = curl.so\n", true},
        {UpdateForceEnableCurl, "curl", "extension = \"curl.so\"\n", "extension = curl.so\n", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.szLine);
        WriteFile(kExt, kOthers + std::string(c.szLine), 0644);
        EXPECT_EQ(c.step(), 0);
        EXPECT_EQ(ReadFile(kExt), kOthers + std::string(c.szAfter));
        // The second run meets the plain form written by the first and must leave it as it is,
        // without adding another semicolon or line.
        EXPECT_EQ(c.step(), 0);
        EXPECT_EQ(ReadFile(kExt), kOthers + std::string(c.szAfter));
        // gd.so is active in the fixed lines, so PHP tries to load it in each case. The row's
        // extension joins it only when it was enabled; szName is used for the file name just
        // there.
        std::set<std::string> loads = {"gd.so"};
        if (c.fLoaded) {
            loads.insert(std::string(c.szName) + ".so");
        }
        EXPECT_EQ(PhpLoads(), loads);
    }
}

// PHP takes the last line of a key: the rows keep every path of that value
// and leave one line.
TEST(StepPhpOpenBasedir, KeyOnTwoLinesKeepsTheValuePhpUses)
{
    // The two lines disagree, and the second has one folder more. A step that worked on the first
    // line would lose /volume2/web when it drops the duplicate.
    const std::string kBefore = "open_basedir = /volume1/web\n"
                                "memory_limit = 128M\n"
                                "open_basedir = /volume1/web:/volume2/web\n";
    // In each row the value comes from the last line but is written at the place of the first,
    // which is why open_basedir ends up before memory_limit.
    const struct {
        int (*step)(void);
        std::string before;
        const char *szAfter;
        const char *szValue;
    } cases[] = {
        {UpdateAddNewPathToOpenBaseDir, kBefore,
         "open_basedir = /usr/orva/etc/preference:/volume1/web:/volume2/web\nmemory_limit = 128M\n",
         "/usr/orva/etc/preference:/volume1/web:/volume2/web"},
        {UpdateAddEtcDefToOpenBaseDir, kBefore,
         "open_basedir = /etc.defaults:/volume1/web:/volume2/web\nmemory_limit = 128M\n",
         "/etc.defaults:/volume1/web:/volume2/web"},
        {UpdateUsrOrvaEtcPreference,
         "open_basedir = /usr/orva/etc/preference:/volume1/web\nmemory_limit = 128M\n"
         "open_basedir = /usr/orva/etc/preference:/volume1/web:/volume2/web\n",
         "open_basedir = /volume1/web:/volume2/web\nmemory_limit = 128M\n", "/volume1/web:/volume2/web"},
    };
    // Looked up once and not used to leave early, so the file texts are still checked on a machine
    // without PHP.
    const bool fPhp = access(kPhp, X_OK) == 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.szAfter);
        WriteFile(kUser, c.before, 0644);
        EXPECT_EQ(c.step(), 0);
        EXPECT_EQ(ReadFile(kUser), c.szAfter);
        // After the first run there is one line that already has the wanted entries, so the second
        // must neither add the path again nor take another one away.
        EXPECT_EQ(c.step(), 0);
        EXPECT_EQ(ReadFile(kUser), c.szAfter);
        if (fPhp) {
            // Compares with what PHP itself gets from the file, so the result does not rest on the
            // test's own idea of which line counts.
            EXPECT_EQ(PhpBasedir(), c.szValue);
        }
    }
    if (!fPhp) {
        GTEST_SKIP() << "php (Debian's php-cli) is not installed: the file texts were checked, not PHP's reading";
    }
}
