// The bonding driver's files as the stand-in kernel serves them
// (fakekernel/fk_bonding_files.cpp), and the interface configuration files
// a bonding change rewrites.
#ifndef ORVA_TEST_BOND_HARNESS_H
#define ORVA_TEST_BOND_HARNESS_H

#include <sys/types.h>

#include <map>
#include <string>

namespace bondtest {

// "/sys/class/net/<bond>/bonding/slaves", ".../mode" and
// "/proc/net/bonding/<bond>" read back this text.
void BondSlavesFile(const std::string &bond, const std::string &text);
void BondModeFile(const std::string &bond, const std::string &text);
void BondStatusFile(const std::string &bond, const std::string &text);
// While laid, "/proc/net/route" reads back this text instead of the
// kernel's table (in every process of the root).
void RouteTableFile(const std::string &text);
void RouteTableFileRemove();

// "/etc/sysconfig/network-scripts/ifcfg-<name>" (name may end in ".saved").
std::string IfcfgPath(const std::string &name);
void WriteIfcfg(const std::string &name, const std::string &content, mode_t mode = 0644);

// Every file of "/etc/sysconfig/network-scripts": name -> mode (octal
// text) and content, to show that a failed change left all as it was.
std::map<std::string, std::string> IfcfgFolder();

// The lines of a key-value file, sorted (keys a rewrite appends come in no
// fixed order).
std::string SortedLines(const std::string &text);

}  // namespace bondtest

#endif
