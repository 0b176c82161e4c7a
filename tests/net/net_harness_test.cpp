// Self-tests of the loopback peer the network tests talk to.
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include <gtest/gtest.h>

#include "net_harness.h"

using namespace nettest;

// A client that hangs up while the peer still writes (curl refusing the
// peer's certificate in the middle of its handshake flight) makes those
// writes fail; it must not end the test program with SIGPIPE.
TEST(LoopbackPeerHangUp, WritesAfterTheClientLeftFailWithEpipe)
{
    PrivateNetwork();
    std::atomic<int> err{0};
    LoopbackPeer peer([&err](int fd, int) {
        char c;
        while (read(fd, &c, 1) > 0) {
        }
        // The first write after the close draws the client's reset, a
        // later one meets it.
        for (int i = 0; i < 200 && err == 0; i++) {
            if (write(fd, "x", 1) < 0) {
                err = errno;
            }
            usleep(1000);
        }
        return std::string();
    });
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    struct sockaddr_in sin = {};
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sin.sin_port = htons(static_cast<uint16_t>(peer.Port()));
    ASSERT_EQ(0, connect(fd, reinterpret_cast<struct sockaddr *>(&sin), sizeof(sin))) << strerror(errno);
    close(fd);
    EXPECT_EQ(1u, peer.Received(1, 10000).size());
    EXPECT_EQ(EPIPE, err.load());
}
