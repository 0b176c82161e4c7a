/*
 * Builds two lists of strings that a test can compare directly: the rows a configuration upgrade
 * should run, and the rows its syslog shows. The expected list comes from filtering the documented
 * tables by event and build, the observed one from picking version lines and step names out of the
 * log texts. Both draw on one set of names, so a step that ends silently is left out of both.
 */
#include "novator/steps.h"
#include "row_trail.h"

#include <ctype.h>

#include <set>

#include "doc_tables.h"

namespace novatortest {

namespace {

// Steps whose closing line names them; the others end silently.
const std::set<std::string> kNamedEnd = {
    "UpdateFTPPassivePortRange", "UpdateRsyncdSecrets", "UpdateSmmspGroup", "UpdateLocalbkp",
    "UpgradePHPUserSetting", "UpdatePHPUserSettingDisplayErrors", "UpdateAddNewPathToOpenBaseDir",
    "UpdateHttpsSetting", "UpdateForceEnablePdoPgsql", "UpdatePHPUserSettingSafeModeExecDir",
    "UpdateAddEtcDefToOpenBaseDir", "UpdateForceEnableMbstring", "UpdateNTPServer", "UpdateUsrOrvaEtcPreference",
    "UpgradeCodePage", "UpgradeNetBackupDataFormat", "UpdateDefaultFanSpeedType", "UpdateGenerateNewThumbnails",
    "UpdatePhotoEadirPrivilege", "UpdateAddAdminGroup", "UpdateFirewallConf", "UpdateUnlinkManUtil",
    "UpdateUnlinkOldPHPConf", "UpdateCrondConf", "UpdateMTUKey", "UpdatePasswdUserHomePathSet", "UpdateUserConfInit",
    "UpdateOrvaUserAppPrivilegeInit", "RemoveDocbayPriv", "UpdateCreatePostbayUsers", "UpgradeBondMTUKey",
    "UpdateConvertFTPWriteOnly", "UpdateRemoveALB", "UpdateConvertFTPBlockIP", "UpdateSqueezeCenter",
    "UpdateRemoveMailTestKey", "UpdateRemoveShadowWorldRead", "UpdateAddRunTelnetInOrvainfo",
    "UpdateAddRsyncCharSetInfo", "UpgradeEA", "UpdateNetBkp", "UpdateNetbkpConfigServerName", "UpdateMovePgSQL",
    "UpdateMigrateISCSIConf", "UpdateSchedPowerConfig", "UpdateForceEnableCurl", "UpdateWebAppExtraPorts",
    "UpdateNtpToNtpd", "MigrateSetConfigureToNo", "MigrateCheckOrvaLog", "MigrateCheckInfoMaxLanPort",
    "MigrateCheckDomainConf",
};

}  // namespace

std::vector<std::string> ExpectedTrail(uint32_t prevBuild, unsigned event, bool fMigration)
{
    std::vector<std::string> trail;
    // The lambda appends to trail, so the order of the two walks below is the order of the result.
    auto walk = [&](const DocRow *pRows, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            const DocRow &row = pRows[i];
            const bool fEvent = row.event == event || event == 5;
            // Event 5 selects rows of every event. A row of the previous build still counts: with
            // prevBuild 1311, a row of 1311 stays and one of 1310 is skipped, while a row of build
            // 0 passes whatever prevBuild is.
            if (!fEvent || (row.build != 0 && prevBuild > row.build)) {
                continue;
            }
            if (row.build != 0) {
                trail.push_back("V " + std::to_string(row.build));
            }
            if (kNamedEnd.count(row.szStep) != 0) {
                trail.push_back(row.szStep);
            }
        }
    };
    walk(kDocConfig, kDocConfigRows);
    if (fMigration) {
        walk(kDocMigration, kDocMigrationRows);
    }
    return trail;
}

std::string StepNamed(const std::string &text)
{
    std::string found;
    // Names are tried in the set's sorted order and a later hit replaces an earlier one, so a text
    // with two names yields the one that sorts last, not the one that stands last.
    for (const std::string &name : kNamedEnd) {
        for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
            const size_t end = at + name.size();
            // A hit counts only as a whole word: a letter or digit on either side rejects it, so
            // UpdateMTUKey is not found in UpdateMTUKey2. The cast is needed because isalnum is
            // undefined for negative char values.
            const bool fWord = (at == 0 || !isalnum(static_cast<unsigned char>(text[at - 1]))) &&
                               (end == text.size() || !isalnum(static_cast<unsigned char>(text[end])));
            if (fWord) {
                found = name;
            }
        }
    }
    return found;
}

std::vector<std::string> ObservedTrail(const std::vector<std::string> &texts)
{
    std::vector<std::string> trail;
    for (const std::string &text : texts) {
        const std::string version = "update config for version: ";
        const size_t at = text.find(version);
        // The failure line contains the same version phrase, so it must be excluded or a failed
        // row would add a second entry. What follows the phrase is taken up to the end of the
        // text.
        if (text.rfind("updt_update_config_entry:", 0) == 0 && at != std::string::npos &&
            text.find("failed") == std::string::npos) {
            trail.push_back("V " + text.substr(at + version.size()));
        } else if (text.rfind("novator_lib:", 0) == 0) {
            const std::string name = StepNamed(text);
            // A step may log several lines in a row; they count once. Version entries are not
            // merged, as each row with a build has its own.
            if (!name.empty() && (trail.empty() || trail.back() != name)) {
                trail.push_back(name);
            }
        }
    }
    return trail;
}

}  // namespace novatortest
