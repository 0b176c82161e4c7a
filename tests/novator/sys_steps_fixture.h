// Files of the system and schedule steps in an old build's form, and what
// the steps make of them.
#ifndef NOVATOR_TEST_SYS_STEPS_FIXTURE_H
#define NOVATOR_TEST_SYS_STEPS_FIXTURE_H

#include <sys/types.h>

#include <string>
#include <vector>

namespace syssteps {

constexpr char kInfo[] = "/etc/orvainfo.conf";
constexpr char kDefaults[] = "/etc.defaults/orvainfo.conf";
constexpr char kCrontab[] = "/etc/crontab";
constexpr char kR2RTasks[] = "/usr/orva/etc/R2RTask.conf";
constexpr char kManUtil[] = "/usr/orva/etc/manutil.conf";
constexpr char kThumbQueue[] = "/var/spool/thumb_create.queue";
constexpr char kFlvQueue[] = "/var/spool/flv_create.queue";
constexpr char kPhotoLink[] = "/var/services/photo";
constexpr char kPhotoTarget[] = "/volume1/photo";
constexpr char kRcDir[] = "/usr/local/etc/rc.d";
constexpr char kPackages[] = "/var/packages";
constexpr char kMailEtc[] = "/usr/orva/postbay/etc";
constexpr char kOldConf[] = "/usr/orva/etc/packages/Letterbay/OldConf";
constexpr char kAutoUpdateCmd[] = "/usr/bin/php -n -d safe_mode_exec_dir='' /usr/orva/bin/autoupdate.php";

// The crontab lines the old build's tasks left: two sync tasks, the
// vacuumdb and HTML-log clean-up lines, around lines that stay.
extern const char kOldCrontab[];
// The same crontab once the sync-task, vacuumdb and clean-up lines are gone.
extern const char kConvertedCrontab[];

// Lays the old build's files of every system and schedule step, so that
// each of their rows succeeds when the real table runs: factory settings
// of a current-table model with sync tasks, the fan set "low", the
// automatic update and the old recycle-bin switch on, the crontab above,
// the sync tasks, "manutil.conf", the photo link with stale queue files,
// package start scripts (one package installed) and the mail server's
// settings. The factory and appliance settings keep what they held.
void LayOldSystemFiles();

// The appliance settings after the rows ran over LayOldSystemFiles' keys:
// the fan "low_stop" with its record, the other keys as they were.
std::string ConvertedInfoKeys();

// Every path the steps write, also link targets, for snapshots.
std::vector<std::string> SystemPaths();

// The auto-update line of a crontab, or "" when it has none.
std::string AutoUpdateLine(const std::string &crontab);
// Whether the line is a valid auto-update line: a mask of 18, 36 or 72
// (two weekdays three days apart), one hour 0-23, a minute 0-59.
bool IsAutoUpdateLine(const std::string &line);

}  // namespace syssteps

#endif
