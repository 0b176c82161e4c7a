/*
 * Tests whether a host accepts a TCP connection on a port, with a time limit for each attempt.
 * ORVANetIsConnected tries the IPv4 addresses from getaddrinfo first, then those of a NetBIOS
 * lookup, and returns 1 at the first success. TryConnect makes each attempt on a new socket, but
 * all attempts share one descriptor variable, which the caller owns and its scope guard closes.
 */
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <syslog.h>
#include <unistd.h>

#include "net_internal.h"
#include "orva/errcheck.h"

namespace {

// One connection attempt on a fresh socket kept in *pfd (the caller's,
// closed before the next attempt). true when it connected in time.
bool TryConnect(int *pfd, int family, int type, int protocol, const struct sockaddr *pAddr, socklen_t cbAddr,
                int secTimeout)
{
    if (*pfd >= 0) {
        close(*pfd);
    }
    *pfd = socket(family, type | SOCK_CLOEXEC, protocol);
    // *pfd is now negative, so the descriptor closed above cannot be closed a second time by the
    // caller's guard.
    if (*pfd < 0) {
        return false;
    }
    const int fd = *pfd;
    const int fl = fcntl(fd, F_GETFL);
    // Non-blocking mode lets connect return at once, so that select can bound the wait by
    // secTimeout.
    if (fl < 0 || fcntl(fd, F_SETFL, fl | O_NONBLOCK) != 0) {
        return false;
    }
    // A connection that completes at once returns here, without the zero byte sent further down.
    if (connect(fd, pAddr, cbAddr) == 0) {
        return true;
    }
    // A descriptor beyond the select sets cannot be waited for.
    if (errno != EINPROGRESS || fd >= FD_SETSIZE) {
        return false;
    }
    fd_set rsRead, rsWrite, rsExcept;
    FD_ZERO(&rsRead);
    FD_SET(fd, &rsRead);
    rsWrite = rsRead;
    rsExcept = rsRead;
    struct timeval tv = {secTimeout, 0};
    // select gives 0 on a timeout. A ready descriptor is not yet a success, since a refused
    // connection also makes it ready, so NetConnectDone must return 1 as well.
    if (select(fd + 1, &rsRead, &rsWrite, &rsExcept, &tv) <= 0 || NetConnectDone(fd, &rsRead, &rsWrite, &rsExcept) != 1) {
        return false;
    }
    const char bZero = 0;
    (void)!write(fd, &bZero, 1);
    return true;
}

}  // namespace

extern "C" int ORVANetIsConnected(const char *szHost, int port, int secTimeout)
{
    if (szHost == nullptr) {
        ORVA_LOG("bad parameter, szHost is NULL");
        return 0;
    }
    // The guard captures this by reference and so closes whichever socket the last attempt left
    // open; -1 means there is nothing to close.
    int fd = -1;
    orva::ScopeExit closeSocket([&fd] {
        if (fd >= 0) {
            close(fd);
        }
    });
    struct addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    char szPort[16];
    snprintf(szPort, sizeof(szPort), "%d", port);
    struct addrinfo *pAnswers = nullptr;
    if (getaddrinfo(szHost, szPort, &hints, &pAnswers) == 0) {
        orva::ScopeExit freeAnswers([pAnswers] { freeaddrinfo(pAnswers); });
        // Answers of other families, such as IPv6, are skipped.
        for (const struct addrinfo *pAi = pAnswers; pAi != nullptr; pAi = pAi->ai_next) {
            if (pAi->ai_family == AF_INET && TryConnect(&fd, pAi->ai_family, pAi->ai_socktype, pAi->ai_protocol,
                                                         pAi->ai_addr, pAi->ai_addrlen, secTimeout)) {
                return 1;
            }
        }
    }
    std::string out;
    if (!orva::NetNmbRun(szHost, &out)) {
        return 0;
    }
    // Reached when the name did not resolve or none of its IPv4 addresses connected. SIZE_MAX puts
    // no practical limit on the number of answers tried.
    for (const std::string &addr : orva::NetNmbAnswers(out, szHost, SIZE_MAX)) {
        struct sockaddr_in sin = {};
        sin.sin_family = AF_INET;
        sin.sin_port = htons(static_cast<uint16_t>(port));
        // A word that is no address would send to the broadcast address.
        if (inet_aton(addr.c_str(), &sin.sin_addr) == 0) {
            continue;
        }
        if (TryConnect(&fd, AF_INET, SOCK_STREAM, 0, reinterpret_cast<const struct sockaddr *>(&sin), sizeof(sin),
                       secTimeout)) {
            return 1;
        }
    }
    return 0;
}
