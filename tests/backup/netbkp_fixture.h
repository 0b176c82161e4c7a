// Fixtures of the network-backup server's tests: the settings files, the
// start-script recorders and secrets made the way the user set makes them.
#ifndef ORVA_TEST_NETBKP_FIXTURE_H
#define ORVA_TEST_NETBKP_FIXTURE_H

#include <string>
#include <vector>

namespace netbkptest {

constexpr char kConf[] = "/etc/rsyncd.conf";
constexpr char kSecrets[] = "/etc/rsyncd.secrets";
constexpr char kInfo[] = "/etc/orvainfo.conf";
constexpr char kDefaults[] = "/etc.defaults/orvainfo.conf";
constexpr char kS84[] = "/usr/orva/etc/rc.d/S84rsyncd.sh";
constexpr char kS85[] = "/usr/orva/etc/rc.d/S85orvanetbkpd.sh";
constexpr char kS95[] = "/usr/orva/etc/rc.d/S95sshd.sh";
constexpr char kModule[] = "backup";
constexpr char kModulePath[] = "/volume1/backup";

// The daemon's settings without the two lines this code keeps: a global
// part, then the given lines, then one module.
std::string BaseConf(const std::string &globalTail = "");
// The secret of a password: its DES-crypt text, '|', the one-line Base64 of
// the scrambled password.
std::string MakeSecret(const std::string &password);
// "/etc/orvainfo.conf" with use_rsyncd_conf (not written when empty).
void WriteInfo(const std::string &useRsyncdConf);
// Stand-ins of the three start scripts recording their words and the
// variables that could carry a secret. With fRealDaemon the S84 one starts
// and stops Debian's rsync daemon by its pid file.
void InstallScripts(bool fRealDaemon = false);
// The words each recorder was called with, in order.
std::vector<std::string> Words(const std::string &script);

}  // namespace netbkptest

#endif
