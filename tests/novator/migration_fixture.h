// Old builds' forms of the files the migration steps and the power-schedule
// step convert, and the forms they convert them into.
#ifndef NOVATOR_TEST_MIGRATION_FIXTURE_H
#define NOVATOR_TEST_MIGRATION_FIXTURE_H

#include <string>
#include <vector>

namespace novatortest {

// The old system under "/.old_patch_info": its settings file with a
// `unique` of platform "x86", its ".system_info" with the byte order word
// ("little", "big") and database alignment; "" leaves that file out. The
// running database's alignment is what the stand-in
// "/usr/orva/pgsql/bin/pg_controldata" prints (runningAlign).
void LayOldSystem(const std::string &endianWord, const std::string &align, const std::string &runningAlign = "8");

// The event-log files of the classes 1, 2, 3, 5, 6, 7 and 8 at their
// built-in paths, each holding one line.
extern const std::vector<std::string> kEventLogFiles;
void LayEventLogs();

// A model with (or without) PCI wireless support: factory `support_pci_wifi`
// and `maxlanport` "2" appended to "/etc.defaults/orvainfo.conf"; the
// wireless, bridge, DHCP and access-point files of an old wireless model,
// "ifcfg-eth0" in the bridge.
extern const std::vector<std::string> kWifiFiles;  // deleted on a model without
extern const char kIfcfgEth0Old[];
extern const char kIfcfgEth0Converted[];
void LayWifiModel(bool fSupport);

// Auto power-on supported (factory key and the board's answer), the old
// power-on keys 1 and 2 and a crontab line running "/sbin/poweroff" at
// 22:30 on Monday, Wednesday and Friday.
void LayOldPowerSchedule();
// "/etc/power_sched.conf" after the step converted that schedule.
extern const char kPowerSchedConverted[];

// A domain member ("ads") on a model whose factory settings have no domain
// support, with SMB on, the service stand-ins and the domain tools.
void LayDomainMemberWithoutSupport();

// Everything above as one old appliance: every migration row and the
// power-schedule row succeed when the real tables run over it.
void LayMigrationOldBuild();
// The files those rows read or write.
std::vector<std::string> MigrationPaths();

}  // namespace novatortest

#endif
