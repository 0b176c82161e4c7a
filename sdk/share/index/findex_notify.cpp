#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

#include "index_internal.h"
#include "orva/errcheck.h"

namespace {

// One limit for the connect and the reply together: neither a daemon that
// never answers nor a listener that never takes the connection (anyone may
// bind the name while the daemon is down) may hang share set and delete.
constexpr int kTimeoutMs = 10000;
// A full backlog refuses a connect that does not block at once (a Unix
// socket never reports a pending one): it is tried again this often.
constexpr useconds_t kConnectRetryUs = 50000;

struct Request {
    int32_t op;  // host byte order, as the daemon reads it
    char szName[ORVA_FINDEX_MSG_SIZE - sizeof(int32_t)];
};
static_assert(sizeof(Request) == ORVA_FINDEX_MSG_SIZE);
static_assert(offsetof(Request, szName) == 4);

int64_t NowMs()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// True once fd is ready for events, false on an error or when the time is up.
bool WaitFor(int fd, short events, int64_t deadline)
{
    for (;;) {
        const int64_t left = deadline - NowMs();
        if (left <= 0) {
            return false;
        }
        struct pollfd pfd = {fd, events, 0};
        const int r = poll(&pfd, 1, static_cast<int>(left));
        if (r > 0) {
            return true;
        }
        if (r < 0 && errno != EINTR) {
            return false;
        }
    }
}

// The socket at the daemon's name, held by an O_PATH descriptor: root's
// socket with that one name, not reached through a link, or -1. A link or a
// second name there may lead to another root daemon's socket, which would
// get the request and whose answer would pass for the indexer's.
int OpenDaemonSocket()
{
    const int fdPath = open(ORVA_FINDEX_SOCKET, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fdPath < 0) {
        return -1;
    }
    struct stat st;
    if (fstat(fdPath, &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != 0 || st.st_nlink != 1) {
        close(fdPath);
        return -1;
    }
    return fdPath;
}

// Connected to root's daemon by the deadline. Whoever else listens at the
// name gets nothing: his listener's owner is what the peer credentials give
// even before he accepts.
bool ConnectToRoot(int fd, const struct sockaddr_un &addr, socklen_t cbAddr, int64_t deadline)
{
    while (connect(fd, reinterpret_cast<const struct sockaddr *>(&addr), cbAddr) != 0) {
        if (errno == EINTR) {
            continue;
        }
        const int64_t left = deadline - NowMs();
        if (errno != EAGAIN || left <= 0) {
            return false;
        }
        usleep(static_cast<useconds_t>(std::min<int64_t>(left * 1000, kConnectRetryUs)));
    }
    struct ucred cred;
    socklen_t cb = sizeof(cred);
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &cb) == 0 && cb == sizeof(cred) && cred.uid == 0;
}

bool SendAll(int fd, const void *pBuf, size_t cb, int64_t deadline)
{
    size_t sent = 0;
    while (sent < cb) {
        // A daemon that has gone must not end the caller with SIGPIPE.
        const ssize_t n = send(fd, static_cast<const char *>(pBuf) + sent, cb - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EAGAIN && WaitFor(fd, POLLOUT, deadline)) {
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        sent += static_cast<size_t>(n);
    }
    return true;
}

// Exactly cb bytes, or false at the end of the stream, on an error or when
// the time is up.
bool ReadExactly(int fd, void *pBuf, size_t cb, int64_t deadline)
{
    size_t got = 0;
    while (got < cb) {
        if (!WaitFor(fd, POLLIN, deadline)) {
            return false;
        }
        const ssize_t n = recv(fd, static_cast<char *>(pBuf) + got, cb - got, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        got += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

extern "C" int ORVAFIndexNotify(const char *szName, int op)
{
    if (!ORVAIndexSupportLoad()) {
        ORVA_ERR_SET(ORVA_ERR_INDEX_UNSUPPORTED);
        return -1;
    }
    Request req;
    memset(&req, 0, sizeof(req));
    req.op = op;
    if (szName != nullptr) {
        snprintf(req.szName, ORVA_FINDEX_MSG_NAME_SIZE, "%s", szName);
    }
    const int64_t deadline = NowMs() + kTimeoutMs;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        return -1;
    }
    orva::ScopeExit closeFd([fd] { close(fd); });
    const int fdPath = OpenDaemonSocket();
    if (fdPath < 0) {
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        return -1;
    }
    orva::ScopeExit closePath([fdPath] { close(fdPath); });
    // Connected through the descriptor's own name, so that the socket
    // checked is the one connected, whatever is put at the name meanwhile.
    struct sockaddr_un addr;
    memset(&addr, 0, sizeof(addr));
    addr.sun_family = AF_UNIX;
    const int cchPath = snprintf(addr.sun_path, sizeof(addr.sun_path), "/proc/self/fd/%d", fdPath);
    // The family and the path without its NUL.
    const socklen_t cbAddr = static_cast<socklen_t>(offsetof(struct sockaddr_un, sun_path) +
                                                    static_cast<size_t>(cchPath));
    if (!ConnectToRoot(fd, addr, cbAddr, deadline)) {
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        return -1;
    }
    if (!SendAll(fd, &req, sizeof(req), deadline)) {
        ORVA_ERR_SET(ORVA_ERR_WRITE);
        return -1;
    }
    int32_t reply = 0;
    if (!ReadExactly(fd, &reply, sizeof(reply), deadline)) {
        ORVA_ERR_SET(ORVA_ERR_READ);
        return -1;
    }
    return reply < 0 ? -1 : 0;
}
