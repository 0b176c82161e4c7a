#include <errno.h>
#include <poll.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include "index_internal.h"
#include "orva/errcheck.h"

namespace {

// A daemon that never answers must not hang share set and delete.
constexpr int kReplyTimeoutMs = 10000;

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

// Exactly cb bytes, or false at the end of the stream, on an error or when
// the time is up.
bool ReadExactly(int fd, void *pBuf, size_t cb)
{
    const int64_t deadline = NowMs() + kReplyTimeoutMs;
    size_t got = 0;
    while (got < cb) {
        const int64_t left = deadline - NowMs();
        if (left <= 0) {
            return false;
        }
        struct pollfd pfd = {fd, POLLIN, 0};
        const int r = poll(&pfd, 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR) {
            continue;
        }
        if (r <= 0) {
            return false;
        }
        const ssize_t n = recv(fd, static_cast<char *>(pBuf) + got, cb - got, MSG_DONTWAIT);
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
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        return -1;
    }
    orva::ScopeExit closeFd([fd] { close(fd); });
    struct sockaddr_un addr;
    memset(&addr, 0, sizeof(addr));
    addr.sun_family = AF_UNIX;
    memcpy(addr.sun_path, ORVA_FINDEX_SOCKET, sizeof(ORVA_FINDEX_SOCKET) - 1);
    // The family and the path without its NUL: 21 bytes.
    const socklen_t cbAddr = static_cast<socklen_t>(offsetof(struct sockaddr_un, sun_path) + sizeof(ORVA_FINDEX_SOCKET) - 1);
    int r;
    while ((r = connect(fd, reinterpret_cast<struct sockaddr *>(&addr), cbAddr)) != 0 && errno == EINTR) {
    }
    if (r != 0) {
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        return -1;
    }
    // A daemon that has gone must not end the caller with SIGPIPE.
    ssize_t n;
    while ((n = send(fd, &req, sizeof(req), MSG_NOSIGNAL)) < 0 && errno == EINTR) {
    }
    if (n != static_cast<ssize_t>(sizeof(req))) {
        ORVA_ERR_SET(ORVA_ERR_WRITE);
        return -1;
    }
    int32_t reply = 0;
    if (!ReadExactly(fd, &reply, sizeof(reply))) {
        ORVA_ERR_SET(ORVA_ERR_READ);
        return -1;
    }
    return reply < 0 ? -1 : 0;
}
