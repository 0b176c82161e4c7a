// Set-up of the index tests: shares of a fixture smb.conf built into the
// share database by its own code, the index switches of the factory
// settings, the share folders, and a stand-in of the file-indexing daemon.
#ifndef ORVA_INDEX_TEST_UTIL_H
#define ORVA_INDEX_TEST_UTIL_H

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "orva/index.h"
#include "share_test_util.h"

namespace indextest {

// "docs" indexes files and media, "plain" nothing, "homes" media, "vault"
// (on a volume numbered from 10) files.
constexpr char kConf[] =
    "[global]\n"
    "\tworkgroup=WORK\n"
    "[docs]\n"
    "\tpath=/volume1/docs\n"
    "\tguest ok=yes\n"
    "\twriteable=yes\n"
    "\tfileindex=yes\n"
    "\tmediaindex=yes\n"
    "[plain]\n"
    "\tpath=/volume1/plain\n"
    "\tguest ok=yes\n"
    "\twriteable=yes\n"
    "[homes]\n"
    "\tpath=/volume1/homes\n"
    "\tguest ok=no\n"
    "\twriteable=yes\n"
    "\tmediaindex=yes\n"
    "[vault]\n"
    "\tpath=/volume10/vault\n"
    "\tguest ok=yes\n"
    "\twriteable=yes\n"
    "\tfileindex=yes\n";

constexpr char kDocsQueue[] = "/volume1/@eaDir/docs/ORVA@file_index_queue";
constexpr char kVaultQueue[] = "/volume10/@eaDir/vault/ORVA@file_index_queue";
constexpr char kAllSwitches[] =
    "supportfileindex=\"yes\"\nsupportphoto=\"yes\"\nsupportmediaservice=\"yes\"\n";

// The shares, their folders and attribute folders, and the switches (the
// defaults file's extra lines).
inline void SetUpIndex(const std::string &switches = kAllSwitches)
{
    sharetest::SetUpShares(kConf);
    sharetest::WriteDefaults(switches);
    for (const char *szDir : {"/volume1/docs", "/volume1/plain", "/volume1/homes/alice/photo",
                              "/volume1/homes/alice/music", "/volume10/vault"}) {
        orvatest::MkdirP(szDir, 0777);
    }
    orvatest::MkdirP("/volume1/@eaDir/docs", 0777);
    orvatest::MkdirP("/volume10/@eaDir/vault", 0777);
}

inline std::string QueueOf(const char *szQueue)
{
    return orvatest::FileExists(szQueue) ? orvatest::ReadFile(szQueue) : std::string("<none>");
}

// The stand-in daemon on "/tmp/fileindexd.sck" (or another root daemon's
// socket at the path given): reads each request (500 bytes or up to the
// end), keeps it, and answers as told.
class IndexDaemon {
public:
    enum Mode {
        kAnswer,      // the 4-byte status
        kCloseAfter,  // closes after reading the request, no answer
        kCloseAtOnce, // closes as soon as it accepts
        kSilent,      // reads, then keeps the connection open without answering
    };

    explicit IndexDaemon(Mode mode, int32_t status = 0, const std::string &path = ORVA_FINDEX_SOCKET)
        : m_mode(mode), m_status(status), m_path(path)
    {
        unlink(m_path.c_str());
        m_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        struct sockaddr_un addr = {};
        addr.sun_family = AF_UNIX;
        snprintf(addr.sun_path, sizeof(addr.sun_path), "%s", m_path.c_str());
        if (m_fd < 0 || pipe2(m_stop, O_CLOEXEC) != 0 ||
            bind(m_fd, reinterpret_cast<struct sockaddr *>(&addr), sizeof(addr)) != 0 || listen(m_fd, 64) != 0) {
            ADD_FAILURE() << "daemon socket: " << strerror(errno);
            return;
        }
        m_thread = std::thread([this] { Run(); });
    }
    ~IndexDaemon()
    {
        if (m_thread.joinable()) {
            char c = 0;
            EXPECT_EQ(write(m_stop[1], &c, 1), 1);
            m_thread.join();
        }
        for (int fd : m_held) {
            close(fd);
        }
        for (int fd : {m_fd, m_stop[0], m_stop[1]}) {
            if (fd >= 0) {
                close(fd);
            }
        }
        unlink(m_path.c_str());
    }
    IndexDaemon(const IndexDaemon &) = delete;
    IndexDaemon &operator=(const IndexDaemon &) = delete;

    std::vector<std::string> Requests()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }

private:
    void Run()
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
            const int fd = accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                continue;
            }
            if (m_mode == kCloseAtOnce) {
                close(fd);
                continue;
            }
            std::string bytes;
            char buf[1024];
            while (bytes.size() < ORVA_FINDEX_MSG_SIZE) {
                const ssize_t n = read(fd, buf, std::min(sizeof(buf), ORVA_FINDEX_MSG_SIZE - bytes.size()));
                if (n < 0 && errno == EINTR) {
                    continue;
                }
                if (n <= 0) {
                    break;
                }
                bytes.append(buf, static_cast<size_t>(n));
            }
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_requests.push_back(bytes);
            }
            if (m_mode == kAnswer) {
                EXPECT_EQ(send(fd, &m_status, sizeof(m_status), MSG_NOSIGNAL), 4);
            }
            if (m_mode == kSilent) {
                m_held.push_back(fd);
            } else {
                close(fd);
            }
        }
    }

    Mode m_mode;
    int32_t m_status;
    std::string m_path;
    int m_fd = -1;
    int m_stop[2] = {-1, -1};
    std::thread m_thread;
    std::mutex m_mutex;
    std::vector<std::string> m_requests;
    std::vector<int> m_held;
};

// What another user may leave at "/tmp/fileindexd.sck" while the daemon is
// down: a listener of uid 1000 (or of the uid given: 0 for root's daemon
// stuck) in a child process, which either fills its backlog (0) with
// connections of its own and never accepts, or accepts one connection and
// counts the bytes that come before its end.
class UserListener {
public:
    enum Mode { kNeverAccepts, kAccepts };

    explicit UserListener(Mode mode, uid_t uid = 1000)
    {
        unlink(ORVA_FINDEX_SOCKET);
        int ready[2];
        if (pipe2(ready, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "pipe: " << strerror(errno);
            return;
        }
        m_pid = fork();
        if (m_pid == 0) {
            close(ready[0]);
            _exit(Run(mode, uid, ready[1]));
        }
        close(ready[1]);
        m_fd = ready[0];
        char c = 0;
        if (m_pid < 0 || read(m_fd, &c, 1) != 1) {
            ADD_FAILURE() << "the user's listener did not start";
        }
    }
    ~UserListener()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_fd >= 0) {
            close(m_fd);
        }
        unlink(ORVA_FINDEX_SOCKET);
    }
    UserListener(const UserListener &) = delete;
    UserListener &operator=(const UserListener &) = delete;

    // kAccepts: the bytes of the first connection it accepted, once it has
    // ended. A connection of the test's own, closed at once, comes last, so
    // that the count ends also when no one else came.
    int BytesRead()
    {
        struct sockaddr_un addr = {};
        addr.sun_family = AF_UNIX;
        memcpy(addr.sun_path, ORVA_FINDEX_SOCKET, sizeof(ORVA_FINDEX_SOCKET));
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd >= 0) {
            (void)!connect(fd, reinterpret_cast<struct sockaddr *>(&addr), sizeof(addr));
            close(fd);
        }
        int cb = -1;
        return read(m_fd, &cb, sizeof(cb)) == static_cast<ssize_t>(sizeof(cb)) ? cb : -1;
    }

private:
    static int Run(Mode mode, uid_t uid, int fdReady)
    {
        struct sockaddr_un addr = {};
        addr.sun_family = AF_UNIX;
        memcpy(addr.sun_path, ORVA_FINDEX_SOCKET, sizeof(ORVA_FINDEX_SOCKET));
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        if ((uid != 0 && (setgid(100) != 0 || setuid(uid) != 0)) || fd < 0 ||
            bind(fd, reinterpret_cast<struct sockaddr *>(&addr), sizeof(addr)) != 0 || listen(fd, 0) != 0) {
            return 2;
        }
        if (mode == kNeverAccepts) {
            for (;;) {
                const int fdFill = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
                if (fdFill < 0) {
                    return 3;
                }
                if (connect(fdFill, reinterpret_cast<struct sockaddr *>(&addr), sizeof(addr)) != 0) {
                    if (errno != EAGAIN) {
                        return 3;
                    }
                    break;
                }
            }
            (void)!write(fdReady, "R", 1);
            for (;;) {
                pause();
            }
        }
        (void)!write(fdReady, "R", 1);
        const int fdConn = accept(fd, nullptr, nullptr);
        int cb = 0;
        char buf[1024];
        ssize_t n;
        while (fdConn >= 0 && (n = read(fdConn, buf, sizeof(buf))) > 0) {
            cb += static_cast<int>(n);
        }
        (void)!write(fdReady, &cb, sizeof(cb));
        return 0;
    }

    pid_t m_pid = -1;
    int m_fd = -1;
};

// Runs fn in a child process (the switches are cached per process) and
// gives its exit status, or -1 when it did not exit.
template <typename F>
int InChild(F fn)
{
    const pid_t pid = fork();
    if (pid == 0) {
        _exit(fn());
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

}  // namespace indextest

#endif
