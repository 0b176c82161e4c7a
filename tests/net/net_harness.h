// A private network namespace for the test's process, with real interfaces
// made by "ip": the kernel's own requests are what the tests check.
#ifndef ORVA_TEST_NET_HARNESS_H
#define ORVA_TEST_NET_HARNESS_H

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace nettest {

// Moves this process into a new, empty network namespace with "lo" up, a
// fresh sysfs at "/sys" (this namespace's interfaces) and "/dev/net/tun".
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

// ---- interfaces, resolution and peers ------------------------------------

// Runs "ip" with these arguments; the test fails when it does.
void IpRun(const std::vector<std::string> &args);
// Runs many "ip" commands (arguments without blanks) in one "ip -batch".
void IpBatch(const std::vector<std::vector<std::string>> &commands);
void LinkUp(const std::string &name);
// "10.1.0.5/24"
void AddAddress(const std::string &name, const std::string &cidr);
// "02:00:00:00:00:01"
void SetHwAddress(const std::string &name, const std::string &mac);
// A tun device: a real point-to-point link.
void AddTun(const std::string &name);
// Makes port a port of the bridge (its "brport" appears in sysfs).
void AddBridgePort(const std::string &bridge, const std::string &port);
// The stand-in kernel adds these flags to the interface's flags answer
// (this kernel has no bonding driver): IFF_MASTER, IFF_SLAVE, 0x8000.
void ExtraIfFlags(const std::string &name, unsigned flags);
// Name resolution by "/etc/hosts" alone (nothing leaves the namespace);
// gaiConf, when given, becomes "/etc/gai.conf" (answer order).
void HostsOnlyResolution(const std::string &hosts, const std::string &gaiConf = "");

// A TCP peer on 127.0.0.1 at an ephemeral port. Recording: every
// connection is accepted and its bytes kept until the other side closes.
// NeverComplete: the accept queue is filled and never served, so further
// SYNs are dropped and connections stay in progress.
class LoopbackPeer {
public:
    enum Mode { kRecord, kNeverComplete };
    explicit LoopbackPeer(Mode mode = kRecord);
    // A talking peer: dialogue serves each connection (fdStop turns
    // readable when the peer ends) and returns what is kept of it.
    using Dialogue = std::function<std::string(int fd, int fdStop)>;
    explicit LoopbackPeer(Dialogue dialogue);
    ~LoopbackPeer();
    int Port() const { return m_port; }
    // The bytes of each finished connection, once n have finished (or after
    // msWait milliseconds, with what there is).
    std::vector<std::string> Received(size_t n, int msWait = 3000);
    LoopbackPeer(const LoopbackPeer &) = delete;
    LoopbackPeer &operator=(const LoopbackPeer &) = delete;

private:
    void Serve();
    int m_fdListen = -1;
    int m_fdStop[2] = {-1, -1};
    int m_port = 0;
    std::vector<int> m_fillers;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<std::string> m_received;
    Dialogue m_dialogue;
};

// A loopback port with nothing listening.
int ClosedPort();

}  // namespace nettest

#endif
