// Another process that holds a storage lock, for the space-lock and iSCSI
// tests.
#ifndef ORVA_TEST_SPACE_LOCK_HOLDER_H
#define ORVA_TEST_SPACE_LOCK_HOLDER_H

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include <gtest/gtest.h>

#include "orva/space.h"

namespace orvatest {

// Takes the lock of `type` in a forked child, which holds it for msHold
// milliseconds (-1: until Release) and then releases it and exits.
class SpaceLockHolder {
public:
    explicit SpaceLockHolder(uint32_t type, int msHold = -1)
    {
        int rgfdReady[2];
        int rgfdGo[2];
        EXPECT_EQ(pipe(rgfdReady), 0);
        EXPECT_EQ(pipe(rgfdGo), 0);
        m_pid = fork();
        if (m_pid == 0) {
            close(rgfdReady[0]);
            close(rgfdGo[1]);
            int semid = ORVASpaceLock(type, 0);
            char ch = semid >= 0 ? 'y' : 'n';
            ssize_t cb = write(rgfdReady[1], &ch, 1);
            struct pollfd pfd = {rgfdGo[0], POLLIN, 0};
            poll(&pfd, 1, msHold);
            ORVASpaceUnlock(semid);
            _exit(cb == 1 ? 0 : 1);
        }
        close(rgfdReady[1]);
        close(rgfdGo[0]);
        m_fdGo = rgfdGo[1];
        char ch = 0;
        EXPECT_EQ(read(rgfdReady[0], &ch, 1), 1);
        EXPECT_EQ(ch, 'y') << "the holder could not take the lock";
        close(rgfdReady[0]);
    }
    ~SpaceLockHolder() { Release(); }
    // Lets go of the lock and waits for the child's end.
    void Release()
    {
        if (m_pid > 0) {
            close(m_fdGo);
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }
    // Kills the holder while it holds the lock.
    void Kill()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
            close(m_fdGo);
            m_pid = -1;
        }
    }

private:
    pid_t m_pid = -1;
    int m_fdGo = -1;
};

inline double SecondsSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace orvatest

#endif
