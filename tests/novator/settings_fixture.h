// An old build's files of the settings-only and backup steps (code pages,
// switches, PHP settings, stored passwords, backup jobs), as one unit.
#ifndef NOVATOR_TEST_SETTINGS_FIXTURE_H
#define NOVATOR_TEST_SETTINGS_FIXTURE_H

#include <string>
#include <vector>

namespace novatortest {

// The files those rows read or write.
namespace settingsfiles {
inline constexpr const char kInfo[] = "/etc/orvainfo.conf";
inline constexpr const char kInetd[] = "/etc/inetd.conf";
inline constexpr const char kShadow[] = "/etc/shadow";
inline constexpr const char kSmbpasswd[] = "/usr/orva/etc/private/smbpasswd";
inline constexpr const char kUser[] = "/usr/orva/etc/php/user-setting.ini";
inline constexpr const char kPhpIni[] = "/usr/orva/etc/php.ini";
inline constexpr const char kExt[] = "/usr/orva/etc/php/extension.ini";
inline constexpr const char kEaMarker[] = "/var/spool/orvaeaupgrade.init";
inline constexpr const char kEaDir[] = "/var/services/photo/album/@eaDir";
inline constexpr const char kRsyncdConf[] = "/etc/rsyncd.conf";
inline constexpr const char kLocalJobs[] = "/etc/orvalocalbkp.conf";
inline constexpr const char kNetJobs[] = "/etc/orvanetbkp.conf";
inline constexpr const char kMount[] = "/usr/orva/etc/mount.conf";
inline constexpr const char kDataFormat[] = "/var/spool/update_data_format";
inline constexpr const char kSms[] = "/usr/orva/etc/orvasms.conf";
inline constexpr const char kRsyncdSecrets[] = "/etc/rsyncd.secrets";
inline constexpr const char kMysqlPass[] = "/etc/mysql.pass";
}  // namespace settingsfiles

// The plain event password of the old settings.
extern const char kOldEventPass[];

// A password in the text-Base64 form: its scrambled bytes and a 0.
std::string TextBase64(const std::string &plain);

// The files of an old build, before any of these rows ran. Writes the
// appliance and factory settings whole (call it before anything that
// appends to them). Needs bkpconftest::LayHost() for the backup rows.
void LayOldSettingsBuild();

// Every path those rows read or write, for snapshots.
const std::vector<std::string> &SettingsPaths();

}  // namespace novatortest

#endif
