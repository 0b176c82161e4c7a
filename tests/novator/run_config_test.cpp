/*
 * Tests the table-driven configuration upgrade on three levels. The real tables are compared row
 * by row with the documented ones, through a list that turns step functions into names. The driver
 * is then run on short tables whose steps only record their number, which shows selection, order
 * and failure handling without touching settings. Last, the entry point runs with version files
 * and event names against the real tables, where the syslog shows which rows ran. The recording
 * steps share two globals, so a test must set the failing step before it walks and clear it
 * afterwards.
 */
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "../../novator/config/config_internal.h"
#include "doc_tables.h"
#include "novator/updt.h"
#include "sandbox/harness.h"
#include "step_passes.h"
#include "web_iscsi_fixture.h"

using namespace orvatest;
using novatortest::DocRow;
using novatortest::kDocConfig;
using novatortest::kDocConfigRows;
using novatortest::kDocMigration;
using novatortest::kDocMigrationRows;

namespace {

// Every step function, by name.
struct BuiltStep {
    // Matches the type of the step field in the tables, so pointers can be compared directly.
    int (*step)(void);
    const char *szName;
};
// The tables hold bare function pointers, so this list is the only way here to get a name from a
// row. A new step must be added with its exact name, and the count checked further down must grow
// with it.
const BuiltStep kBuiltSteps[] = {
    {UpdateEmptyStep, "UpdateEmptyStep"},
    {UpgradePHPUserSetting, "UpgradePHPUserSetting"},
    {UpdatePHPUserSettingDisplayErrors, "UpdatePHPUserSettingDisplayErrors"},
    {UpdateAddNewPathToOpenBaseDir, "UpdateAddNewPathToOpenBaseDir"},
    {UpdateForceEnablePdoPgsql, "UpdateForceEnablePdoPgsql"},
    {UpdatePHPUserSettingSafeModeExecDir, "UpdatePHPUserSettingSafeModeExecDir"},
    {UpdateAddEtcDefToOpenBaseDir, "UpdateAddEtcDefToOpenBaseDir"},
    {UpdateForceEnableMbstring, "UpdateForceEnableMbstring"},
    {UpdateUsrOrvaEtcPreference, "UpdateUsrOrvaEtcPreference"},
    {UpgradeCodePage, "UpgradeCodePage"},
    {UpdatePhotoEadirPrivilege, "UpdatePhotoEadirPrivilege"},
    {UpdateUnlinkOldPHPConf, "UpdateUnlinkOldPHPConf"},
    {UpdateRemoveMailTestKey, "UpdateRemoveMailTestKey"},
    {UpdateRemoveShadowWorldRead, "UpdateRemoveShadowWorldRead"},
    {UpdateAddRunTelnetInOrvainfo, "UpdateAddRunTelnetInOrvainfo"},
    {UpgradeEA, "UpgradeEA"},
    {UpdateForceEnableCurl, "UpdateForceEnableCurl"},
    {UpdateDisableZendGuardLoader, "UpdateDisableZendGuardLoader"},
    {UpdateDisableIntl, "UpdateDisableIntl"},
    {UpdateFTPPassivePortRange, "UpdateFTPPassivePortRange"},
    {UpdateFirewallConf, "UpdateFirewallConf"},
    {UpdateMTUKey, "UpdateMTUKey"},
    {UpgradeBondMTUKey, "UpgradeBondMTUKey"},
    {UpdateFirewallPPPoEConf, "UpdateFirewallPPPoEConf"},
    {UpdateTimezoneName, "UpdateTimezoneName"},
    {UpdateNtpToNtpd, "UpdateNtpToNtpd"},
    {UpdateNtpClientServerKeys, "UpdateNtpClientServerKeys"},
    {UpdateMoveDomainDNS, "UpdateMoveDomainDNS"},
    {UpdateDDNSHeartbeat, "UpdateDDNSHeartbeat"},
    {UpdateNTPServer, "UpdateNTPServer"},
    {UpdateZoneInfo, "UpdateZoneInfo"},
    {UpdateNtpConfLocalClock, "UpdateNtpConfLocalClock"},
    {UpdateUPnPRouterConf, "UpdateUPnPRouterConf"},
    {UpdateRemoveALB, "UpdateRemoveALB"},
    {UpdateConvertFTPWriteOnly, "UpdateConvertFTPWriteOnly"},
    {UpdateSnmpdConf, "UpdateSnmpdConf"},
    {UpdateIPsdenyforIPv6, "UpdateIPsdenyforIPv6"},
    {UpdateConvertFTPBlockIP, "UpdateConvertFTPBlockIP"},
    {UpgradeNetBackupDataFormat, "UpgradeNetBackupDataFormat"},
    {UpdateAddRsyncCharSetInfo, "UpdateAddRsyncCharSetInfo"},
    {UpdateEncryptConfPasswords, "UpdateEncryptConfPasswords"},
    {UpdateBkpSharesToFolders, "UpdateBkpSharesToFolders"},
    {UpdateNetbkpConfigServerName, "UpdateNetbkpConfigServerName"},
    {UpdateEventPassCrypted, "UpdateEventPassCrypted"},
    {UpdateReEncryptEventPass, "UpdateReEncryptEventPass"},
    {UpdateReEncryptSmsPass, "UpdateReEncryptSmsPass"},
    {UpdateRsyncdSecrets, "UpdateRsyncdSecrets"},
    {UpdateNetBkp, "UpdateNetBkp"},
    {UpdateLocalbkp, "UpdateLocalbkp"},
    {UpdateSchedPowerConfig, "UpdateSchedPowerConfig"},
    {MigrateSetConfigureToNo, "MigrateSetConfigureToNo"},
    {MigrateCheckOrvaLog, "MigrateCheckOrvaLog"},
    {MigrateCheckInfoMaxLanPort, "MigrateCheckInfoMaxLanPort"},
    {MigrateCheckDomainConf, "MigrateCheckDomainConf"},
    {MigrateRemoveWifiConf, "MigrateRemoveWifiConf"},
    {UpdateDropMediaDB, "UpdateDropMediaDB"},
    {UpdateBackupPgSqlDB, "UpdateBackupPgSqlDB"},
    {UpdateSqueezeCenter, "UpdateSqueezeCenter"},
    {UpdateMovePgSQL, "UpdateMovePgSQL"},
    {UpdateDefaultFanSpeedType, "UpdateDefaultFanSpeedType"},
    {UpdateGenerateNewThumbnails, "UpdateGenerateNewThumbnails"},
    {UpdateDelR2REntryFromCrontab, "UpdateDelR2REntryFromCrontab"},
    {UpdateUnlinkManUtil, "UpdateUnlinkManUtil"},
    {UpdateCrondConf, "UpdateCrondConf"},
    {UpdateAutoUpdateSchedule, "UpdateAutoUpdateSchedule"},
    {UpdateRemovePackageRcScripts, "UpdateRemovePackageRcScripts"},
    {UpdateBackupOldMailConf, "UpdateBackupOldMailConf"},
    {UpdateRecycleBinConf, "UpdateRecycleBinConf"},
    {UpdateSmmspGroup, "UpdateSmmspGroup"},
    {UpdateAddAdminGroup, "UpdateAddAdminGroup"},
    {UpdatePasswdUserHomePathSet, "UpdatePasswdUserHomePathSet"},
    {UpdateUserConfInit, "UpdateUserConfInit"},
    {UpdateOrvaUserAppPrivilegeInit, "UpdateOrvaUserAppPrivilegeInit"},
    {RemoveDocbayPriv, "RemoveDocbayPriv"},
    {UpdateCreatePostbayUsers, "UpdateCreatePostbayUsers"},
    {UpdateRenewUidGid, "UpdateRenewUidGid"},
    {UpdateAddAdminUsersToSmbConf, "UpdateAddAdminUsersToSmbConf"},
    {UpdateSmbpasswdRemoveSystemUsers, "UpdateSmbpasswdRemoveSystemUsers"},
    {UpdateHttpsSetting, "UpdateHttpsSetting"},
    {UpdateMigrateISCSIConf, "UpdateMigrateISCSIConf"},
    {UpdateWebAppExtraPorts, "UpdateWebAppExtraPorts"},
    {UpdateSSLInterCert, "UpdateSSLInterCert"},
    {UpdateApacheAltPortConf, "UpdateApacheAltPortConf"},
};

const char *StepName(int (*step)(void))
{
    for (const BuiltStep &b : kBuiltSteps) {
        if (b.step == step) {
            return b.szName;
        }
    }
    // A function that is not listed gives null. The string comparison in the caller reports that
    // as a mismatch and does not crash on it.
    return nullptr;
}

// The real table holds exactly the documented rows, in the documented order,
// and ends with the row of build 0, event 5.
void CheckAgainstDocument(const CONFIGUPDATE *pTable, const DocRow *pDoc, size_t nDoc)
{
    size_t n = 0;
    // The end row is known by its null step, not by its build, because ordinary rows may have
    // build 0 too.
    while (pTable[n].step != nullptr) {
        ++n;
    }
    EXPECT_EQ(n, nDoc) << "rows before the end row";
    // Bounded by both lengths, so a table with a row too many or too few still reports the first
    // rows that differ without reading past either end.
    for (size_t i = 0; i < n && i < nDoc; ++i) {
        const char *szName = StepName(pTable[i].step);
        EXPECT_STREQ(szName, pDoc[i].szStep) << "row " << i;
        EXPECT_EQ(pTable[i].build, pDoc[i].build) << "row " << i;
        EXPECT_EQ(pTable[i].event, pDoc[i].event) << "row " << i;
    }
    EXPECT_EQ(pTable[n].build, 0u);
    EXPECT_EQ(pTable[n].event, 5u);
}

// ---- tables of recording steps ----------------------------------------------
std::vector<int> gRan;
// The value -1 matches no step, so by default all of them succeed.
int gFailing = -1;  // the step number that fails

// Steps take no arguments, so the number is a template parameter: every N yields a function of its
// own that a table can point to. The number is recorded before the result is chosen, so a failing
// step still shows up in gRan.
template <int N>
int Step()
{
    gRan.push_back(N);
    return N == gFailing ? -1 : 0;
}

// A short table shaped like the documented one: build-0 rows, unsorted
// builds, all events.
const CONFIGUPDATE kTestConfig[] = {
    {1320, Step<0>, 4}, {547, Step<1>, 1},  {807, Step<2>, 4},  {0, Step<3>, 4},  {0, Step<4>, 1},
    {1311, Step<5>, 3}, {2615, Step<6>, 4}, {2636, Step<7>, 4}, {865, Step<8>, 1}, {0, nullptr, 5},
};
// Numbers start at 10 here, so a recorded list shows at once which of the two tables a step came
// from.
const CONFIGUPDATE kTestMigration[] = {
    {0, Step<10>, 2}, {0, Step<11>, 4}, {0, Step<12>, 1}, {0, Step<13>, 2}, {0, Step<14>, 1}, {0, nullptr, 5},
};

// Runs the driver on the two test tables and returns the steps in the order they ran. The record
// is cleared first, so calls do not add up, but gFailing is left as the caller set it.
std::vector<int> Walk(uint32_t prevBuild, uint32_t event, int fMigration, int *pRet = nullptr)
{
    gRan.clear();
    int ret = UPDTIUpdateConfigByTables(kTestConfig, kTestMigration, prevBuild, event, fMigration);
    if (pRet != nullptr) {
        *pRet = ret;
    }
    return gRan;
}

}  // namespace

TEST(RunConfigTables, PresentRowsMatchTheDocumentedRows)
{
    // Every step function once, and every documented step among them.
    const size_t nBuilt = sizeof(kBuiltSteps) / sizeof(kBuiltSteps[0]);
    // Adding or removing a step function means changing this number as well; it makes a forgotten
    // list entry visible.
    EXPECT_EQ(nBuilt, 83u);
    std::set<std::string> names;
    std::set<int (*)(void)> steps;
    for (const BuiltStep &b : kBuiltSteps) {
        EXPECT_TRUE(names.insert(b.szName).second) << b.szName << " listed twice";
        // Two entries with one function would make StepName return the first name for both, and a
        // wrong row could then pass or fail under the wrong name.
        EXPECT_TRUE(steps.insert(b.step).second) << b.szName << " shares its function";
    }
    for (const DocRow &d : kDocConfig) {
        EXPECT_EQ(names.count(d.szStep), 1u) << d.szStep;
    }
    for (const DocRow &d : kDocMigration) {
        EXPECT_EQ(names.count(d.szStep), 1u) << d.szStep;
    }
    // The names are checked before this, so a mismatch here points to the order, build or event of
    // a row and not to a step that is missing from the list.
    CheckAgainstDocument(gConfigUpdateTable, kDocConfig, kDocConfigRows);
    CheckAgainstDocument(gMigrationUpdateTable, kDocMigration, kDocMigrationRows);
}

TEST(RunConfigDriver, RowsSelectedByEventAndBuildInTableOrder)
{
    // A failing step left over from another test would change the return value of the walk.
    gFailing = -1;
    struct Case {
        uint32_t prevBuild;
        uint32_t event;
        int fMigration;
        // For previous build 800 and event 4, the rows of 1320, 807, 0, 2615 and 2636 qualify,
        // giving 0, 2, 3, 6, 7. For 1312 and event 3 the only candidate has build 1311, so nothing
        // runs and the walk still succeeds.
        std::vector<int> ran;
    } const cases[] = {
        // All events: build-0 rows always, others from the previous build on.
        {2600, 5, 1, {3, 4, 6, 7, 10, 11, 12, 13, 14}},
        {2600, 5, 0, {3, 4, 6, 7}},
        // A row of the previous build itself runs.
        {2636, 5, 0, {3, 4, 7}},
        {500, 1, 1, {1, 4, 8, 12, 14}},
        {1311, 3, 1, {5}},
        {1312, 3, 1, {}},
        // Table order, not build order: 1320 runs before 807.
        {800, 4, 0, {0, 2, 3, 6, 7}},
        {1, 2, 1, {10, 13}},
    };
    for (const Case &c : cases) {
        // Starts at a value the driver is not expected to return, so the 0 below must come from
        // the walk.
        int ret = 1;
        EXPECT_EQ(Walk(c.prevBuild, c.event, c.fMigration, &ret), c.ran) << c.prevBuild << " event " << c.event;
        EXPECT_EQ(ret, 0);
    }
}

TEST(RunConfigDriver, AFailedStepFailsTheWalkButNotTheRowsAfterIt)
{
    size_t mark = SyslogMark();
    gFailing = 6;  // build 2615
    int ret = 0;
    // Step 6 fails, yet step 7 and the whole migration table still run. The failure is remembered
    // and only shows in the final return value.
    EXPECT_EQ(Walk(2600, 5, 1, &ret), (std::vector<int>{3, 4, 6, 7, 10, 11, 12, 13, 14}));
    EXPECT_EQ(ret, -1);
    EXPECT_TRUE(SyslogHas(mark, "updt_update_config_entry:<digits> update config for version: 2615"));
    // For a row with a build, the line naming 2615 is the only one from the driver; the failure
    // line is not expected for it.
    EXPECT_FALSE(SyslogHas(mark, "updt_update_config_entry:<digits> failed to update config for version: <any>"));

    // A failed build-0 row is logged with the previous build.
    mark = SyslogMark();
    // Step 11 belongs to the migration table and has build 0, so there is no build of its own to
    // name in the log.
    gFailing = 11;
    EXPECT_EQ(Walk(2600, 4, 1, &ret), (std::vector<int>{3, 6, 7, 11}));
    EXPECT_EQ(ret, -1);
    EXPECT_TRUE(SyslogHas(mark, "updt_update_config_entry:<digits> failed to update config for version: 2600"));
    // Reset for the tests that run after this one in the same process.
    gFailing = -1;
}

TEST(RunConfigDriver, EntryRule)
{
    gFailing = -1;
    // A missing row and the end row are both errors for a single entry, so a walk has to stop
    // before it hands over the end row.
    EXPECT_EQ(UPDTUpdateConfigEntry(nullptr, 1, 5), -1);
    const CONFIGUPDATE endRow = {0, nullptr, 5};
    EXPECT_EQ(UPDTUpdateConfigEntry(&endRow, 1, 5), -1);
    gRan.clear();
    // Build numbers compare unsigned.
    EXPECT_EQ(UPDTUpdateConfigEntry(&kTestConfig[0], 0xFFFFFFFFu, 4), 0);
    EXPECT_TRUE(gRan.empty());
}

TEST(RunConfigUpgrade, BadArgumentsRunNothing)
{
    // One version file for each way the build can be unusable: zero, not a number, or missing.
    // V1000 is valid, so the cases that use it fail on the event alone.
    WriteFile("/tmp/V0", "buildnumber=\"0\"\n");
    WriteFile("/tmp/VX", "buildnumber=\"abc\"\n");
    WriteFile("/tmp/VN", "majorversion=\"4\"\n");
    WriteFile("/tmp/V1000", "buildnumber=\"1000\"\n");
    // Event names must match in full and in case: ALL and the shortened before_service are
    // refused. For a bad build the log repeats the text from the file, such as abc, not the number
    // made from it.
    struct Case {
        const char *szFile;
        const char *szEvent;
        const char *szLog;
    } const cases[] = {
        {nullptr, "all", "updt_config_upgrade:<digits> bad parameters"},
        {"", "all", "updt_config_upgrade:<digits> bad parameters"},
        {"/tmp/V1000", nullptr, "updt_config_upgrade:<digits> bad parameters"},
        {"/tmp/V1000", "ALL", "updt_config_upgrade:<digits> bad parameters: ALL"},
        {"/tmp/V1000", "before_service", "updt_config_upgrade:<digits> bad parameters: before_service"},
        {"/tmp/VN", "all", "updt_config_upgrade:<digits> failed to get buildnumber from /tmp/VN"},
        {"/tmp/none", "all", "updt_config_upgrade:<digits> failed to get buildnumber from /tmp/none"},
        {"/tmp/V0", "all", "updt_config_upgrade:<digits> bad original version number: 0, event: all"},
        {"/tmp/VX", "all", "updt_config_upgrade:<digits> bad original version number: abc, event: all"},
    };
    for (const Case &c : cases) {
        size_t mark = SyslogMark();
        EXPECT_EQ(UPDTConfigUpgrade(c.szFile, c.szEvent, 1), -1) << c.szLog;
        EXPECT_TRUE(SyslogHas(mark, c.szLog));
        // The driver logs this phrase for rows with a build, so its absence shows that the call
        // stopped before it reached such a row.
        EXPECT_FALSE(SyslogHas(mark, "<any>update config for version<any>"));
    }
}

TEST(RunConfigUpgrade, EventNamesSelectRowsOfTheRealTable)
{
    WriteFile("/tmp/V1000", "buildnumber=\"1000\"\n");
    // One above the watched row's build of 1239, so this file must keep that row from running even
    // for the right event.
    WriteFile("/tmp/V1240", "buildnumber=\"1240\"\n");
    novatortest::LayApplianceSettings();
    struct Case {
        const char *szFile;
        const char *szEvent;
        bool fRuns;  // the row of build 1239, event 4
    } const cases[] = {
        {"/tmp/V1000", "before_service_start", true}, {"/tmp/V1000", "all", true},
        {"/tmp/V1000", "before_network_start", false}, {"/tmp/V1000", "before_space_assemble", false},
        {"/tmp/V1000", "before_envmond_start", false}, {"/tmp/V1240", "before_service_start", false},
    };
    for (const Case &c : cases) {
        // Laid again for every case, so that each run starts from the same old configuration
        // whatever the case before it did.
        novatortest::LayOldIscsiConf();
        size_t mark = SyslogMark();
        EXPECT_EQ(UPDTConfigUpgrade(c.szFile, c.szEvent, 1), 0) << c.szEvent;
        // The first six characters of the path are "/tmp/V", so the pointer past them is the build
        // number as text, such as 1000.
        EXPECT_TRUE(SyslogHas(mark, std::string("updt_config_upgrade:<digits> Original version number before upgrade: ") +
                                        (c.szFile + 6) + ", event: " + c.szEvent));
        EXPECT_EQ(SyslogHas(mark, "updt_update_config_entry:<digits> update config for version: 1239"), c.fRuns)
            << c.szFile << " " << c.szEvent;
    }
}

TEST(RunConfigUpgrade, EachEventNameRunsItsOwnRows)
{
    // Above every row's build only the rows without one run; 1311 is the
    // build of the one row of the envmond event.
    WriteFile("/tmp/V2637", "buildnumber=\"2637\"\n");
    // A build equal to that of the row still selects it, which is why the envmond case uses this
    // file and not the higher one.
    WriteFile("/tmp/V1311", "buildnumber=\"1311\"\n");
    novatortest::LayApplianceSettings();
    // A row of each event that logs when it runs.
    const char *const szNetwork = "<any>[MigrateCheckInfoMaxLanPort] <any>";
    const char *const szSpace = "<any>[MigrateSetConfigureToNo] <any>";
    const char *const szEnvmond = "updt_update_config_entry:<digits> update config for version: 1311";
    const char *const szService = "<any>UpdateUnlinkManUtil, err: <any>";
    struct Case {
        const char *szFile;
        const char *szEvent;
        int ret;
        // The set holds pointers, not text. Lookups work because the cases and the loop below use
        // the same four variables; a literal with equal text might not be found.
        std::set<const char *> ran;
    } const cases[] = {
        {"/tmp/V2637", "before_network_start", 0, {szNetwork}},
        {"/tmp/V2637", "before_space_assemble", 0, {szSpace}},
        {"/tmp/V1311", "before_envmond_start", 0, {szEnvmond}},
        {"/tmp/V2637", "before_service_start", 0, {szService}},
        {"/tmp/V2637", "all", 0, {szNetwork, szSpace, szService}},
        {"/tmp/V1311", "", -1, {}},
        {"/tmp/V1311", "All", -1, {}},
        {"/tmp/V1311", "all ", -1, {}},
        {"/tmp/V1311", "before_envmond_start_", -1, {}},
        {"/tmp/V1311", "before_envmond", -1, {}},
        {"/tmp/V1311", "3", -1, {}},
        {"/tmp/V1311", "5", -1, {}},
    };
    for (const Case &c : cases) {
        const size_t mark = SyslogMark();
        EXPECT_EQ(UPDTConfigUpgrade(c.szFile, c.szEvent, 1), c.ret) << c.szEvent;
        // All four patterns are checked in each case, so a row that ran for the wrong event is
        // caught as well as one that did not run.
        for (const char *szRow : {szNetwork, szSpace, szEnvmond, szService}) {
            EXPECT_EQ(SyslogHas(mark, szRow), c.ran.count(szRow) == 1) << c.szEvent << ": " << szRow;
        }
        if (c.ret != 0) {
            EXPECT_TRUE(SyslogHas(mark, std::string("updt_config_upgrade:<digits> bad parameters: ") + c.szEvent))
                << c.szEvent;
        }
    }
}

// A boot cut short left temporary files beside the files the rows write:
// the safe rewrite's, and busybox sed's beside the files the web rows edit.
// The next run removes them before any row, and nothing else: a user's
// file of a similar name, a link, a name no edit of those rows makes.
TEST(RunConfigUpgrade, RunStartRemovesWhatInterruptedWritersLeft)
{
    // A build past every row of the event: no row runs.
    WriteFile("/tmp/V99999", "buildnumber=\"99999\"\n");
    WriteFile("/tmp/victim", "victim\n");
    MkdirP("/etc/firewall");
    MkdirP("/usr/orva/etc/sites-available");
    // Temporary files of the second kind are removed only beside their finished file, so these
    // must exist. They also show that the cleanup leaves the real files alone.
    for (const char *szFile : {"/etc/orvainfo.conf", "/etc/firewall/eth0.conf", "/usr/orva/etc/smb.conf",
                               "/usr/orva/etc/sites-available/web.alt_port.conf",
                               "/usr/orva/etc/sites-available/web.conf"}) {
        WriteFile(szFile, "kept\n");
    }
    // Two name forms: a marker followed by six letters or digits, and a configuration file's name
    // with six characters added directly. The php entry has no finished file laid beside it here,
    // so the first form does not depend on one.
    const std::vector<std::string> leftovers = {
        "/etc/orvainfo.conf.orva-rewrite-Ab12Cd",
        "/usr/orva/etc/smb.conf.orva-rewrite-x9Y8z7",
        "/usr/orva/etc/php/user-setting.ini.orva-rewrite-000000",
        "/etc/firewall/eth0.confQw3rT9",
        "/usr/orva/etc/sites-available/web.alt_port.confZZZZZZ",
    };
    // Each name misses the rule by one detail: text after the six characters, no marker, a dot and
    // a longer ending, or one of the reasons noted beside the entries.
    const std::vector<std::string> kept = {
        "/etc/orvainfo.conf.orva-rewrite-Ab12Cd.old",
        "/etc/orvainfo.conf.Ab12Cd",
        "/etc/firewall/eth0.conf.backup",
        "/etc/firewall/pppoe.confAbCdEf",                // beside no file
        "/usr/orva/etc/sites-available/web.confZZZZZZ",  // not an edited name
        "/root/a.conf.orva-rewrite-Ab12Cd",              // a folder no row writes
    };
    for (const std::string &path : leftovers) {
        WriteFile(path, "half");
    }
    for (const std::string &path : kept) {
        WriteFile(path, "mine\n");
    }
    // Both links have names that would match if they were regular files. They show that the file
    // type is checked too, and that a link is neither removed nor followed.
    ASSERT_EQ(symlink("/tmp/victim", "/etc/l.conf.orva-rewrite-Ab12Cd"), 0);
    ASSERT_EQ(symlink("/tmp/victim", "/etc/firewall/eth0.confLnk000"), 0);

    const size_t mark = SyslogMark();
    // The rows are out of reach, so the changes to files checked below come from the cleanup
    // alone.
    EXPECT_EQ(UPDTConfigUpgrade("/tmp/V99999", "before_envmond_start", 1), 0);
    for (const std::string &path : leftovers) {
        EXPECT_FALSE(FileExists(path)) << path;
    }
    for (const std::string &path : kept) {
        EXPECT_EQ(ReadFile(path), "mine\n") << path;
    }
    for (const char *szLink : {"/etc/l.conf.orva-rewrite-Ab12Cd", "/etc/firewall/eth0.confLnk000"}) {
        char szTarget[64] = {};
        // readlink looks at the link itself, so a positive length proves that the link is still
        // there, whatever became of its target. The zeroed buffer and the size less one keep the
        // text terminated.
        EXPECT_GT(readlink(szLink, szTarget, sizeof(szTarget) - 1), 0) << szLink;
    }
    EXPECT_EQ(ReadFile("/tmp/victim"), "victim\n");
    EXPECT_EQ(ReadFile("/etc/firewall/eth0.conf"), "kept\n");
    EXPECT_TRUE(SyslogHas(mark, "file_rewrite_sweep:<digits> removed [/etc/orvainfo.conf.orva-rewrite-Ab12Cd], left by "
                                "a rewrite that did not end"));
    EXPECT_TRUE(SyslogHas(mark, "updti_config_leftovers_remove:<digits> removed [/etc/firewall/eth0.confQw3rT9], left "
                                "by an interrupted sed"));
    // No row with a build ran, so the cleanup does not depend on there being work to do.
    EXPECT_FALSE(SyslogHas(mark, "<any>update config for version<any>"));
}
