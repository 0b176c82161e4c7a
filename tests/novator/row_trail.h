// The rows of a configuration-upgrade run as its syslog shows them, and as
// the documented tables' rule selects them, in one comparable form.
#ifndef NOVATOR_TEST_ROW_TRAIL_H
#define NOVATOR_TEST_ROW_TRAIL_H

#include <stdint.h>

#include <string>
#include <vector>

namespace novatortest {

// The rows the driver's rule selects from the documented tables for one
// run, as the syslog shows them: "V <build>" for the driver's line before a
// row of a build, then the step's name where its closing line names it.
// The migration table's rows follow with fMigration (a run from the command
// line), never without (the upgrade run's last stage).
std::vector<std::string> ExpectedTrail(uint32_t prevBuild, unsigned event, bool fMigration = true);

// The step named by a line of the steps' log, or "".
std::string StepNamed(const std::string &text);

// The trail of the syslog texts, in the form of ExpectedTrail.
std::vector<std::string> ObservedTrail(const std::vector<std::string> &texts);

}  // namespace novatortest

#endif
