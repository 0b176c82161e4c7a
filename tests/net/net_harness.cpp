/*
 * Builds the network that the tests run in and offers TCP peers on the loopback address. Links and
 * addresses are made by running the ip program, and a command that fails also fails the test.
 * PrivateNetwork() has to come before the link helpers, as they act on whatever namespace the
 * process is in. LoopbackPeer accepts connections on its own thread and hands what it received to
 * the test through a list guarded by a mutex. Closing its stop pipe ends that thread.
 */
#include "net_harness.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "sandbox/harness.h"

namespace nettest {

namespace {

// Runs one ip command and waits for it. A failed ASSERT leaves only this function, so the calling
// helper and the test carry on. The message reads the first two arguments, so callers pass at
// least two.
void Ip(const std::vector<std::string> &args)
{
    std::vector<std::string> argv = {"/usr/sbin/ip"};
    argv.insert(argv.end(), args.begin(), args.end());
    int ws = orvatest::RunProgram(argv);
    ASSERT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == 0) << "ip " << args[0] << " " << args[1] << " failed";
}

}  // namespace

void PrivateNetworkBasics();  // lo, sysfs, tun: below

void PrivateNetwork()
{
    // Moves the calling thread into an empty namespace; programs started from it afterwards
    // inherit that. The call needs the right to create namespaces.
    ASSERT_EQ(unshare(CLONE_NEWNET), 0);
    PrivateNetworkBasics();
}

void AddVeth(const std::string &name, int mtu)
{
    // The other end is named after the link, "eth0p" for "eth0". Link names hold at most 15
    // characters, so the given name may have 14. Both ends get the same MTU.
    Ip({"link", "add", name, "mtu", std::to_string(mtu), "type", "veth", "peer", "name", name + "p", "mtu",
        std::to_string(mtu)});
}

void AddNoEthtool(const std::string &name, int mtu)
{
    Ip({"link", "add", name, "mtu", std::to_string(mtu), "type", "ifb"});
}

void AddBridge(const std::string &name, int mtu)
{
    Ip({"link", "add", name, "mtu", std::to_string(mtu), "type", "bridge"});
}

int LinkMtu(const std::string &name)
{
    std::string out;
    orvatest::RunProgram({"/usr/sbin/ip", "-o", "link", "show", "dev", name}, &out);
    // The search text is five characters long, so the number starts at pos + 5, and stoi stops at
    // the first character after the digits. For a link that does not exist there is no match and
    // the result is -1.
    size_t pos = out.find(" mtu ");
    return pos == std::string::npos ? -1 : std::stoi(out.substr(pos + 5));
}

void LoopbackUp()
{
    Ip({"link", "set", "lo", "up"});
}

}  // namespace nettest

// ---- interfaces, resolution and peers ------------------------------------

namespace nettest {

void PrivateNetworkBasics()
{
    // The loopback link of a new namespace starts down, and without it nothing can connect to
    // 127.0.0.1.
    Ip({"link", "set", "lo", "up"});
    // The root's "/sys" is the host's: its interfaces are not this
    // namespace's.
    ASSERT_EQ(mount("sysfs", "/sys", "sysfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr), 0) << strerror(errno);
    orvatest::MkdirP("/dev/net");
    // The device node is made only when it is missing, since mknod fails on an existing path.
    if (access("/dev/net/tun", F_OK) != 0) {
        ASSERT_EQ(mknod("/dev/net/tun", S_IFCHR | 0666, makedev(10, 200)), 0) << strerror(errno);
    }
}

void IpRun(const std::vector<std::string> &args)
{
    Ip(args);
}

// Runs many commands with a single start of ip, one per line and in the given order, so a link
// must be added before it is used. Arguments are joined with blanks, so none may contain one.
void IpBatch(const std::vector<std::vector<std::string>> &commands)
{
    std::string text;
    for (const std::vector<std::string> &args : commands) {
        for (const std::string &arg : args) {
            text += arg + " ";
        }
        text += "\n";
    }
    orvatest::WriteFile("/tmp/ip.batch", text);
    Ip({"-batch", "/tmp/ip.batch"});
}

void LinkUp(const std::string &name)
{
    Ip({"link", "set", "dev", name, "up"});
}

void AddAddress(const std::string &name, const std::string &cidr)
{
    Ip({"addr", "add", cidr, "dev", name});
}

void SetHwAddress(const std::string &name, const std::string &mac)
{
    Ip({"link", "set", "dev", name, "address", mac});
}

void AddTun(const std::string &name)
{
    Ip({"tuntap", "add", "dev", name, "mode", "tun"});
}

void AddBridgePort(const std::string &bridge, const std::string &port)
{
    Ip({"link", "set", "dev", port, "master", bridge});
}

void ExtraIfFlags(const std::string &name, unsigned flags)
{
    // The flags are written in hex without a prefix, 0x1000 as "1000". A 32-bit value needs eight
    // digits, so the buffer is large enough.
    char szFlags[16];
    snprintf(szFlags, sizeof(szFlags), "%x", flags);
    orvatest::WriteFile("/.sandbox/fknet/" + name, szFlags);
}

void HostsOnlyResolution(const std::string &hosts, const std::string &gaiConf)
{
    orvatest::WriteFile("/etc/hosts", hosts);
    // Names are looked up in the hosts file alone, so no DNS server is asked.
    orvatest::WriteFile("/etc/nsswitch.conf", "hosts: files\n");
    if (!gaiConf.empty()) {
        orvatest::WriteFile("/etc/gai.conf", gaiConf);
    } else {
        // Removes a file left by an earlier call, so that an empty argument means the default
        // address order.
        unlink("/etc/gai.conf");
    }
}

LoopbackPeer::LoopbackPeer(Mode mode)
{
    m_fdListen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    EXPECT_GE(m_fdListen, 0);
    struct sockaddr_in sin = {};
    sin.sin_family = AF_INET;
    // The port is left at 0, so the kernel picks a free one, and getsockname() reads it back for
    // m_port.
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(bind(m_fdListen, reinterpret_cast<struct sockaddr *>(&sin), sizeof(sin)), 0) << strerror(errno);
    socklen_t cb = sizeof(sin);
    EXPECT_EQ(getsockname(m_fdListen, reinterpret_cast<struct sockaddr *>(&sin), &cb), 0);
    m_port = ntohs(sin.sin_port);
    // The backlog of 0 keeps the accept queue as short as possible, so that a few connections fill
    // it. The recording mode needs room for clients that wait their turn.
    EXPECT_EQ(listen(m_fdListen, mode == kRecord ? 16 : 0), 0);
    if (mode == kNeverComplete) {
        // Connect until one stays in progress: the queue is full from then.
        for (int i = 0; i < 8; ++i) {
            int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            // The descriptors are kept until the destructor, because the queue must stay full
            // while the test connects.
            m_fillers.push_back(fd);
            if (connect(fd, reinterpret_cast<struct sockaddr *>(&sin), sizeof(sin)) == 0) {
                continue;
            }
            struct pollfd pfd = {fd, POLLOUT, 0};
            // No event within 300 ms means that this connection hangs, as later ones will. The
            // constructor returns without a pipe or thread, since nobody is to accept here.
            if (poll(&pfd, 1, 300) == 0) {
                return;
            }
        }
        ADD_FAILURE() << "the accept queue never filled";
        return;
    }
    // The pipe must exist before the thread starts, because Serve() polls it from its first round.
    EXPECT_EQ(pipe2(m_fdStop, O_CLOEXEC), 0);
    m_thread = std::thread([this] {
        // A client that hangs up while this peer still writes (a TLS
        // handshake it refused, an answer it did not wait for) makes those
        // writes fail with EPIPE; SIGPIPE would end the whole test program.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        Serve();
    });
}

LoopbackPeer::LoopbackPeer(Dialogue dialogue) : LoopbackPeer(kRecord)
{
    // Nobody can connect yet: the port is not known outside.
    std::lock_guard<std::mutex> lock(m_mutex);
    // The thread is already running at this point, so the member may only be set under the lock.
    m_dialogue = std::move(dialogue);
}

LoopbackPeer::~LoopbackPeer()
{
    if (m_thread.joinable()) {
        // Nothing is ever written to the pipe: closing this end raises a hang-up on the other,
        // which wakes each poll in Serve(). The read end and the listener are closed after the
        // join, while no thread uses them any more.
        close(m_fdStop[1]);
        m_thread.join();
        close(m_fdStop[0]);
    }
    for (int fd : m_fillers) {
        close(fd);
    }
    close(m_fdListen);
}

// Serves one connection at a time, so a second client waits in the queue until the first is
// finished. Each accepted connection adds one entry to m_received, even when it sent nothing.
void LoopbackPeer::Serve()
{
    for (;;) {
        struct pollfd rgPfd[2] = {{m_fdListen, POLLIN, 0}, {m_fdStop[0], POLLIN, 0}};
        if (poll(rgPfd, 2, -1) < 0 || rgPfd[1].revents != 0) {
            return;
        }
        int fd = accept4(m_fdListen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        Dialogue dialogue;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // The function is copied so that it runs without the lock; otherwise Received() could
            // not time out during a long dialogue.
            dialogue = m_dialogue;
        }
        if (dialogue) {
            // The dialogue gets the stop descriptor so that it can end early when the peer is
            // destroyed. It must leave fd open, because it is closed here.
            std::string kept = dialogue(fd, m_fdStop[0]);
            close(fd);
            std::lock_guard<std::mutex> lock(m_mutex);
            m_received.push_back(kept);
            m_cv.notify_all();
            continue;
        }
        std::string bytes;
        for (;;) {
            struct pollfd rgConn[2] = {{fd, POLLIN, 0}, {m_fdStop[0], POLLIN, 0}};
            // On a stop, data that has already arrived is still read; the loop ends once the
            // connection has nothing to report.
            if (poll(rgConn, 2, -1) < 0 || (rgConn[0].revents == 0 && rgConn[1].revents != 0)) {
                break;
            }
            char buf[512];
            ssize_t cb = read(fd, buf, sizeof(buf));
            // Zero means that the client closed its side. Only then, or on an error or a stop, are
            // the bytes added to the list, so a client that stays connected is not seen by
            // Received().
            if (cb <= 0) {
                break;
            }
            bytes.append(buf, static_cast<size_t>(cb));
        }
        close(fd);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_received.push_back(bytes);
        m_cv.notify_all();
    }
}

std::vector<std::string> LoopbackPeer::Received(size_t n, int msWait)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Waits until n connections have finished or the time is over. The list is returned in both
    // cases, so it can be shorter than n, and also longer.
    m_cv.wait_for(lock, std::chrono::milliseconds(msWait), [&] { return m_received.size() >= n; });
    return m_received;
}

int ClosedPort()
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_in sin = {};
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(bind(fd, reinterpret_cast<struct sockaddr *>(&sin), sizeof(sin)), 0);
    socklen_t cb = sizeof(sin);
    EXPECT_EQ(getsockname(fd, reinterpret_cast<struct sockaddr *>(&sin), &cb), 0);
    // The socket was bound but never listened, and it is closed before the port is returned, so a
    // connection to that port is refused.
    close(fd);
    return ntohs(sin.sin_port);
}

}  // namespace nettest
