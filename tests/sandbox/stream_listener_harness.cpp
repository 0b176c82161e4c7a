/*
 * Collects what clients send to a Unix stream socket. One thread polls the listening socket and a
 * stop pipe, reads each accepted connection to its end and stores its bytes under a mutex, where
 * the test thread picks them up. The destructor wakes the thread through the pipe and joins it.
 * Clients must have closed or shut down their end by then, since the pipe is not looked at while a
 * connection is being read.
 */
#include "stream_listener_harness.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>

#include <gtest/gtest.h>

namespace orvatest {

StreamListener::StreamListener(const std::string &path) : m_path(path)
{
    unlink(path.c_str());
    m_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    // On Linux sun_path has 108 bytes, so 107 characters is the longest path that fits with its
    // NUL.
    if (m_fd < 0 || path.size() >= sizeof(addr.sun_path) || pipe2(m_stop, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "listener socket for " << path << ": " << strerror(errno);
        return;
    }
    memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    if (bind(m_fd, reinterpret_cast<struct sockaddr *>(&addr), sizeof(addr)) != 0 || listen(m_fd, 16) != 0) {
        ADD_FAILURE() << "listen on " << path << ": " << strerror(errno);
        return;
    }
    // Started last: after an early return m_thread is not joinable, and the destructor skips the
    // stop byte and the join.
    m_thread = std::thread([this] { Run(); });
}

StreamListener::~StreamListener()
{
    if (m_thread.joinable()) {
        char c = 0;
        if (write(m_stop[1], &c, 1) != 1) {
            ADD_FAILURE() << "cannot stop the listener";
        }
        m_thread.join();
    }
    // Closed only after the join, as the thread polls two of these; those never opened are still
    // -1.
    for (int fd : {m_fd, m_stop[0], m_stop[1]}) {
        if (fd >= 0) {
            close(fd);
        }
    }
    unlink(m_path.c_str());
}

void StreamListener::Run()
{
    for (;;) {
        struct pollfd pfd[2] = {{m_fd, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
        if (poll(pfd, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (pfd[1].revents != 0) {
            return;
        }
        int fd = accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        {
            // Counted before the read, so Accepted() can run ahead of Connections() while a peer
            // keeps sending.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_accepted++;
        }
        std::string bytes;
        char buf[4096];
        for (;;) {
            ssize_t n = read(fd, buf, sizeof(buf));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            bytes.append(buf, static_cast<size_t>(n));
        }
        close(fd);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_done.push_back(std::move(bytes));
        m_cv.notify_all();
    }
}

std::vector<std::string> StreamListener::Connections(size_t n, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // A timeout is no failure here: the caller gets what has ended so far and must check the size
    // itself.
    m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_done.size() >= n; });
    return m_done;
}

size_t StreamListener::Accepted()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_accepted;
}

}  // namespace orvatest
