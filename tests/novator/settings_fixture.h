// An old build's files of the settings-only and backup steps (code pages,
// switches, PHP settings, stored passwords, backup jobs), as one unit.
#ifndef NOVATOR_TEST_SETTINGS_FIXTURE_H
#define NOVATOR_TEST_SETTINGS_FIXTURE_H

#include <string>
#include <vector>

namespace novatortest {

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
