// Real lvm2 tools on the test's own loop-backed disks. This kernel has no
// device-mapper: groups and physical volumes are made with the real tools,
// and a logical volume is declared in the group's metadata (vgcfgbackup, a
// linear segment, vgcfgrestore), after which the listings show it and
// lvremove removes it.
#ifndef ORVA_TEST_LVM_HARNESS_H
#define ORVA_TEST_LVM_HARNESS_H

#include <stdint.h>

#include <string>
#include <vector>

namespace orvatest {

// Whether lvm2 is installed ("/sbin/lvm").
bool LvmToolsPresent();
// Writes "/etc/lvm/lvm.conf": only "/dev/hd*" and "/dev/sd*" are scanned
// and preferred as names (so the loop devices behind them are reported by
// those names), no udev, no device-mapper waits, no metadata archives.
void LvmConfWrite();
// A fresh image of cbSize bytes attached as devPath ("/dev/hdb").
void LvmDisk(const std::string &devPath, uint64_t cbSize = 64ull << 20);
// Runs a real lvm2 program; fails the test unless it exits 0. Its output.
std::string LvmRun(const std::vector<std::string> &argv);
// Declares a linear logical volume of `extents` extents at the start of the
// first physical volume of group vgName.
void LvmDeclareLv(const std::string &vgName, const std::string &lvName, const std::string &uuid, unsigned extents);
// The output lines of a real listing, each without its leading and
// trailing blanks.
std::vector<std::string> LvmListing(const std::vector<std::string> &argv);

}  // namespace orvatest

#endif
