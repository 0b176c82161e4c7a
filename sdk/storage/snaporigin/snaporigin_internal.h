// Private pieces of the snapshot-origin devices.
#ifndef ORVA_SNAPORIGIN_INTERNAL_H
#define ORVA_SNAPORIGIN_INTERNAL_H

#include "orva/vspace.h"

namespace orva::snaporigin {

// The volume number of a "/volume<n>" reference (n of 1 or more), or -1.
int VolumeNumber(const char *szReference);
// Runs "/sbin/dmsetup <op> <name>", with the table line of the device
// (its current size) on standard input when szDevice is given; output
// discarded. The exit status, or -1 (also for a device path with blanks or
// control characters, which would split the line: nothing is run then).
int DmsetupRun(const char *szOp, const char *szName, const char *szDevice);

}  // namespace orva::snaporigin

#endif
