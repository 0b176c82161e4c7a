/*
 * Lists, as data, the services that service control can act on. RunTable in
 * service_net_service.cpp walks the rows from top to bottom, calls the work function of each row
 * whose bit is in the requested mask, and ORs the returned values together. The order of the rows
 * is therefore the order in which services are handled, and moving a row changes behaviour. A
 * row's service bit and result bit are separate numberings: 0x00000800 selects the "0x800" row as
 * a service bit, but is the result bit of printing. The three web server rows share result bit
 * 0x00000200.
 */
#include "service_control_internal.h"

namespace orva::service {

namespace {
// Also fills the restart column of rows with their own work, such as FTP, where it carries no
// choice.
constexpr Restart kW = Restart::kWord;
// Used by the cron, thumbnail, video conversion and surveillance rows.
constexpr Restart kSS = Restart::kStopThenStart;
constexpr Reload kNo = Reload::kNothing;
// The word itself stands in the row's extra column: "restart" for the media server and the
// indexer, "hup" for the relay daemon.
constexpr Reload kWd = Reload::kWord;
// Here the extra column holds the pid file's path instead of a word, so the reload and extra
// columns must be changed together.
constexpr Reload kPid = Reload::kPidFile;
}  // namespace

// In processing order. Rows with their own work read only the columns they
// need; the restart and reload columns belong to the plain script rows.
const ControlRow g_rgServiceControlTable[] = {
    // bit, service, aside, work, script, result bit, restart, reload, extra, exit 0
    {0x00000001, "AFP", false, WorkAfp, SERVICE_RC_D "S81atalk.sh", 0x00000001, kW, kNo, nullptr, true},
    {0x00000004, "SMB", false, WorkSmb, SERVICE_RC_D "S80samba.sh", 0x00000004, kW, kNo, nullptr, false},
    {0x00000010, "FTP", false, WorkFtp, ORVA_SERVICE_FTP_SCRIPT, 0x00000008, kW, kNo, nullptr, false},
    {0x04000000, "SFTP", false, WorkSftp, nullptr, 0x10000000, kW, kNo, nullptr, true},
    {0x00000002, "media server", true, WorkScript, SERVICE_RC_D "S86orvadms.sh", 0x00000100, kW, kWd, "restart",
     false},
    {0x00000800, "0x800", true, WorkAlways, nullptr, 0x00001000, kW, kNo, nullptr, false},
    {0x00001000, "indexer", true, WorkScript, SERVICE_RC_D "S66orvaindexd.sh", 0x00002000, kW, kWd, "restart",
     false},
    {0x00000020, "volume-bound services", false, WorkVolume, nullptr, 0, kW, kNo, nullptr, false},
    {0x00000100, "network backup", false, WorkNetBkp, "/usr/orva/bin/backup_taskcancel_all", 0x00000080, kW, kNo,
     nullptr, true},
    {0x80000000, "system web server", false, WorkScript, SERVICE_RC_D "S97apache-sys.sh", 0x00000200, kW, kPid,
     "/var/run/httpd-sys.pid", false},
    {0x00000040, "user web server", false, WorkScript, SERVICE_RC_D "S97apache-user.sh", 0x00000200, kW, kPid,
     "/var/run/httpd-user.pid", false},
    {0x00400000, "WebDAV server", false, WorkScript, SERVICE_RC_D "S97apache-webdav.sh", 0x00000200, kW, kPid,
     "/var/run/httpd-webdav.pid", false},
    {0x00000200, "0x200", true, WorkStopStartOnly, nullptr, 0x00000040, kW, kNo, nullptr, false},
    {0x00000400, "printing", false, WorkPrint, SERVICE_RC_D "S55cupsd.sh", 0x00000800, kW, kNo,
     SERVICE_RC_D "S56gcpd.sh", true},
    {0x00000008, "cron", false, WorkScript, SERVICE_RC_D "S04crond.sh", 0x00004000, kSS, kNo, nullptr, false},
    {0x00000080, "thumbnail daemon", false, WorkScript, SERVICE_RC_D "S77orvamkthumbd.sh", 0x00008000, kSS, kNo,
     nullptr, false},
    {0x00004000, "video conversion daemon", false, WorkScript, SERVICE_RC_D "S88orvamkflvd.sh", 0x00020000, kSS, kNo,
     nullptr, false},
    {0x00002000, "surveillance", true, WorkScript, SERVICE_RC_D "S82surveillance.sh", 0x00010000, kSS, kNo, nullptr,
     false},
    {0x00008000, "NFS", false, WorkNfs, SERVICE_RC_D "S83nfsd.sh", 0x00040000, kW, kNo, nullptr, false},
    {0x00010000, "recovery marks", false, WorkRecoverMarks, nullptr, 0, kW, kNo, nullptr, false},
    {0x00020000, "Avahi", false, WorkScript, SERVICE_RC_D "S99avahi.sh", 0x00080000, kW, kNo, nullptr, false},
    {0x00040000, "relay daemon", false, WorkScript, SERVICE_RC_D "S13orvarelayd.sh", 0x00100000, kW, kWd, "hup",
     false},
    {0x00080000, "log daemon", false, WorkScript, SERVICE_RC_D "S23orvalogd.sh", 0x00200000, kW, kNo, nullptr, true},
    {0x00100000, "iSCSI target", false, WorkScript, SERVICE_RC_D "S78iscsitrg.sh", 0x00400000, kW, kNo, nullptr,
     false},
    {0x00800000, "LDAP name service daemon", false, WorkScript, SERVICE_RC_D "S11nslcd.sh", 0x01000000, kW, kNo,
     nullptr, false},
    {0x02000000, "LDAP server", false, WorkScript, SERVICE_RC_D "S10slapd.sh", 0x08000000, kW, kNo, nullptr, false},
};

// Taken next to the initializer, where the array's size is known. RunTable loops up to this count,
// so an added row is picked up without another edit.
const size_t g_cServiceControlTable = sizeof(g_rgServiceControlTable) / sizeof(g_rgServiceControlTable[0]);

}  // namespace orva::service
