/*
 * Holds a flock in a forked child, so that the test meets it as another process's lock. The child
 * reports 'y' or 'n' through a pipe and the constructor waits for that byte; Release kills the
 * child, and the kernel drops the lock with its descriptor.
 */
#include "sandbox/lock_harness.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace orvatest {

LockHolder::LockHolder(const std::string &name, int op, uid_t uid)
{
    if (name[0] != '/') {
        mkdir("/tmp/lock", 0755);
    }
    const std::string path = name[0] == '/' ? name : "/tmp/lock/" + name;
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    m_pid = fork();
    if (m_pid == 0) {
        // The group goes first: after setuid the child could no longer change it.
        if (uid != 0 && (setgid(uid) != 0 || setuid(uid) != 0)) {
            (void)!write(fds[1], "n", 1);
            _exit(1);
        }
        const int fd = open(path.c_str(), name[0] == '/' ? O_RDONLY : O_RDWR | O_CREAT, 0644);
        char c = (fd >= 0 && flock(fd, op) == 0) ? 'y' : 'n';
        (void)!write(fds[1], &c, 1);
        pause();
        _exit(0);
    }
    char c = 0;
    EXPECT_EQ(read(fds[0], &c, 1), 1);
    EXPECT_EQ(c, 'y') << path;
    close(fds[0]);
    close(fds[1]);
}

void LockHolder::Release()
{
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        // Makes a second Release, such as the destructor's, do nothing.
        m_pid = -1;
    }
}

LockHolder::~LockHolder()
{
    Release();
}

}  // namespace orvatest
