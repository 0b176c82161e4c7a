// A private network namespace for the test's process, with real interfaces
// made by "ip": the kernel's own requests are what the tests check.
#ifndef ORVA_TEST_NET_HARNESS_H
#define ORVA_TEST_NET_HARNESS_H

#include <string>

namespace nettest {

// Moves this process into a new, empty network namespace.
void PrivateNetwork();
// A veth pair "<name>" / "<name>p": ethtool reports 10000 Mb/s, full duplex.
void AddVeth(const std::string &name, int mtu);
// An ifb interface: its driver has no ethtool link settings (EOPNOTSUPP).
void AddNoEthtool(const std::string &name, int mtu);
// A bridge: ethtool reports an unknown speed and duplex.
void AddBridge(const std::string &name, int mtu);
// The interface's MTU as the kernel reports it.
int LinkMtu(const std::string &name);
// Brings the namespace's loopback interface up (127.0.0.1 for local daemons).
void LoopbackUp();

}  // namespace nettest

#endif
