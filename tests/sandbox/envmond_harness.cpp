/*
 * Forks a child that turns every signal 47 it handles into a line of a shared file, so the parent
 * counts signals by counting newlines. The constructor waits for the child's handler before it
 * publishes the pid, and the destructor kills and reaps the child.
 */
#include "sandbox/envmond_harness.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "sandbox/harness.h"

namespace orvatest {

const char kEnvSignals[] = "/tmp/envmond.signals";

EnvDaemon::EnvDaemon()
{
    unlink(kEnvSignals);
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    m_pid = fork();
    if (m_pid == 0) {
        close(fds[0]);
        struct sigaction sa = {};
        // Calls only open, write and close, which are async-signal-safe; O_APPEND puts each line
        // after the earlier ones.
        sa.sa_handler = [](int) {
            const int fd = open(kEnvSignals, O_WRONLY | O_CREAT | O_APPEND, 0644);
            if (fd >= 0) {
                (void)!write(fd, "47\n", 3);
                close(fd);
            }
        };
        sigaction(47, &sa, nullptr);
        (void)!write(fds[1], "y", 1);
        for (;;) {
            pause();
        }
    }
    close(fds[1]);
    char c = 0;
    // Blocks until the handler is set, so nobody who reads the pid file can signal too early.
    EXPECT_EQ(read(fds[0], &c, 1), 1);
    close(fds[0]);
    WriteFile("/var/run/envmond.pid", std::to_string(m_pid) + "\n", 0644);
}

EnvDaemon::~EnvDaemon()
{
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
}

int EnvDaemon::Signals(int want) const
{
    int n = 0;
    for (int i = 0; i < 200; i++) {
        const std::string text = FileExists(kEnvSignals) ? ReadFile(kEnvSignals) : "";
        n = static_cast<int>(std::count(text.begin(), text.end(), '\n'));
        if (n >= want) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return n;
}

}  // namespace orvatest
