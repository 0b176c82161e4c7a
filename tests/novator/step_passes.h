// Runs a configuration step, or rows of the configuration table, twice:
// a local install runs every row, and the boot-time runs after the reboot
// repeat the rows of the same builds, so a second pass must change nothing.
#ifndef NOVATOR_TEST_STEP_PASSES_H
#define NOVATOR_TEST_STEP_PASSES_H

#include <stdint.h>

#include <set>
#include <string>
#include <vector>

#include "file_snapshot.h"

namespace novatortest {

struct TwoPasses {
    int first = 0;   // result of the first pass
    int second = 0;  // result of the second pass
    Snapshot afterFirst;
    Snapshot afterSecond;
    // "" when the second pass left every path as the first did.
    std::string Diff() const { return SnapshotDiff(afterFirst, afterSecond); }
};

// The step twice, a snapshot of the paths after each run.
TwoPasses RunStepTwice(int (*step)(void), const std::vector<std::string> &paths);

// The configuration table's rows whose steps are in `steps` (all rows when
// empty), in table order with the driver's row rule, for the previous build
// and event, twice; with fMigration the migration table's rows of those
// steps after them, as a run from the command line. Results: 0, or -1 when
// any row of that pass failed.
TwoPasses RunTableTwice(uint32_t prevBuild, uint32_t event, const std::set<int (*)(void)> &steps,
                        const std::vector<std::string> &paths, bool fMigration = false);

// Lays the files the built rows of the configuration table convert, as an
// appliance has them, so that every row succeeds when the real table runs:
// the PHP user settings and extension list, the inetd configuration, the photo share (a link to
// "/volume1/photo"), factory settings without a fan table, an
// `eventtest` key in the appliance settings, its time zone with the zone
// folder, the rsync daemon's secrets, the factory `maxlanport` with a
// board that switches itself on by schedule, the database server's
// programs, an old build's account files and its old iSCSI file (lay it
// again with LayOldIscsiConf before each further walk).
void LayApplianceSettings();

// Plain passwords whose raw stored form (the scrambled bytes themselves) can
// stand as a settings-file value: printable, without quotes, brackets, "=",
// comment marks or blanks, and of a length no Base64 text has. `n` of them,
// each with its raw form.
struct RawSecret {
    std::string plain;
    std::string raw;
};
std::vector<RawSecret> RawSecrets(size_t n);

}  // namespace novatortest

#endif
