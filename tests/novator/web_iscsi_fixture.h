// An old build's web-server settings and old iSCSI file, and the forms the
// configuration steps turn them into.
#ifndef NOVATOR_TEST_WEB_ISCSI_FIXTURE_H
#define NOVATOR_TEST_WEB_ISCSI_FIXTURE_H

#include <string>
#include <vector>

namespace novatortest {

extern const char kWebFirewallFile[];      // "/etc/firewall/profile.conf"
extern const char kWebDefinition[];        // the installed service definition
extern const char kWebOldCert[];
extern const char kWebNewCert[];
extern const char kWebAltSite[];           // in "sites-available"
extern const char kWebAltSiteLink[];       // its link in "sites-enabled"
extern const char kIscsiOldConf[];         // "/etc/iscsitrg.conf"

// The appliance-settings lines of an old build these steps read (HTTPS on,
// file manager HTTP port 7100, HTTPS off, surveillance HTTP off, HTTPS on
// at 9951, 32 iSCSI targets allowed).
extern const char kWebOldInfoLines[];
// What is left of them once converted: the HTTPS switch of the web desktop
// and the target limit.
extern const char kWebConvertedInfoLines[];

extern const char kWebOldFirewall[];
extern const char kWebConvertedFirewall[];
extern const char kWebConvertedDefinition[];
extern const char kWebCertificate[];       // a PEM certificate openssl reads
extern const char kWebOldAltSite[];
extern const char kWebConvertedAltSite[];

// Two targets: tid 1 with CHAP, a file under "/volume1", LUN number 3;
// tid 2 without authentication on "/dev/sdb", no `lun` or `max_sessions`.
extern const char kIscsiOld[];

// Lays the old forms: the settings lines appended to "/etc/orvainfo.conf",
// the firewall file, the certificate at its old place, the site file and
// its link, the old iSCSI file; no service definition and no new iSCSI file.
// The unit's sed is laid with them (LayBusyboxSed).
void LayOldWebAndIscsi();

// The unit's "sed" is its busybox's, and busybox find runs "sed" from the
// PATH: "/bin/sed" becomes a link to "/bin/busybox" (when that is there), so
// that an edit cut short leaves what it leaves on the unit, its output
// beside the file under the file's name and six letters or digits.
void LayBusyboxSed();

// The old iSCSI file alone (and the target limit when the settings lack
// it), with the image its file-backed LUN names and no
// new iSCSI file: once converted, the step answers "already done" with -1,
// so a walk of the real table that must succeed lays it again first.
void LayOldIscsiConf();

// The paths these steps read or write, for snapshots.
std::vector<std::string> WebIscsiPaths();

}  // namespace novatortest

#endif
