// One appliance laid out as an older build left its settings, composed from
// the step groups' fixtures, for runs of the whole configuration upgrade.
#ifndef NOVATOR_TEST_OLD_BUILD_FIXTURE_H
#define NOVATOR_TEST_OLD_BUILD_FIXTURE_H

#include <stdint.h>

#include <string>
#include <vector>

namespace novatortest {

// Writes a version file as "/etc.defaults/VERSION" holds one: major 4,
// minor 1, phase 1 and buildnumber="<build>".
void WriteVersionFile(const std::string &path, uint32_t build);

// Lays out, inside the current appliance root, a unit whose installed build
// was `build`: every file of a row of the configuration table whose build is
// at or above `build` (those rows run on the upgrade) in its old form, the
// build-0 rows' and migration rows' files in their old form too, and the
// files of the rows below `build` as the upgrades to that build left them
// (those rows' own steps have run over the old forms, in table order).
// With the stand-ins the rows use: "/volume1" and "/var/database" as
// tmpfs mounts, the database programs, the service scripts and process
// list, a private network with eth0 and bond0, the zone folder, the board
// device. Every row of both tables succeeds on it. Call it once per root,
// before anything else is laid: it detaches whatever is mounted at
// "/volume1" and "/var/database" and mounts fresh tmpfs there, moves the
// process into a network namespace of its own, and writes
// "/etc/orvainfo.conf" anew (the factory settings keep their keys).
//
// Where two groups lay the same file, the settings-only group's extension
// list and PHP settings win over the appliance's, the backup host's static
// eth0 over the wireless model's bridged one, and the account files are
// laid again after the settings-only group's. Rows that find nothing of
// theirs to convert here, and leave their files as they find them: the bond
// MTU key (eth0 is up beside the bond), the adaptive bond (none laid), the
// uid/gid renewal (no reserved ids), the zone name (already a valid zone),
// the empty step, and the IPv6 deny list (the FTP row before it converts it).
void LayOldBuildSettings(uint32_t build);

// Every secret the fixture lays: the plain texts and the stored forms it
// writes (scrambled and Base64, text Base64, raw), none of which may reach
// the syslog.
std::vector<std::string> OldBuildSecrets();

// The folders whose whole trees the rows write (settings folders, the
// volume, the service links), for snapshots of everything below them.
const std::vector<std::string> &OldBuildFolders();

}  // namespace novatortest

#endif
